#pragma once
// The one error of every audio operation: a bad block or device format, a
// codec failure, or a device or thread failure (of playback as well as of
// capture).
#include <string>

namespace qor::audio {

struct ErroAudio {
  enum class Tipo { Configuracao, Codec, Captura } tipo;
  std::string detalhe;

  static ErroAudio configuracao(std::string detalhe) { return {Tipo::Configuracao, std::move(detalhe)}; }
  static ErroAudio codec(std::string detalhe) { return {Tipo::Codec, std::move(detalhe)}; }
  static ErroAudio captura(std::string detalhe) { return {Tipo::Captura, std::move(detalhe)}; }

  std::string texto() const;
  friend bool operator==(const ErroAudio&, const ErroAudio&) = default;
};

}  // namespace qor::audio
