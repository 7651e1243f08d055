#pragma once
// The one error of video coding: a bad encoder configuration, a codec's
// refusal (libx264 or libavcodec, or a peer's unit they cannot read), or a
// picture that cannot be converted for the encoder.
#include <string>

namespace qor::video {

struct ErroVideo {
  enum class Tipo { ConfiguracaoInvalida, Codec, ConversaoDeQuadro } tipo;
  std::string causa;

  static ErroVideo configuracao_invalida(std::string causa) { return {Tipo::ConfiguracaoInvalida, std::move(causa)}; }
  static ErroVideo codec(std::string causa) { return {Tipo::Codec, std::move(causa)}; }
  static ErroVideo conversao_de_quadro(std::string causa) { return {Tipo::ConversaoDeQuadro, std::move(causa)}; }

  std::string texto() const;
  friend bool operator==(const ErroVideo&, const ErroVideo&) = default;
};

}  // namespace qor::video
