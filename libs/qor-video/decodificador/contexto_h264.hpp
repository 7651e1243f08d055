#pragma once
// libavcodec's h264 decoder behind our error values, with the options the
// decoder and its self-test choose among. Not thread-safe: one user at a
// time.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qor-video/dimensoes.hpp"
#include "qor-video/erro_video.hpp"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace qor::video {

struct OpcoesDoDecoder {
  bool atraso_baixo = true;
  bool threads_de_quadro = false;  // else slice threads
  bool saida_corrompida = false;   // hand out pictures with errors in them too
  int threads = 0;                 // 0: as many as the library picks
};

class ContextoH264 {
 public:
  static std::expected<ContextoH264, ErroVideo> abrir(const OpcoesDoDecoder& opcoes, Dimensoes dica);

  ContextoH264(ContextoH264&&) noexcept;
  ContextoH264& operator=(ContextoH264&&) noexcept;
  ~ContextoH264();

  // Sends the unit and hands every picture it completed to `imagem`, which
  // may refuse it with an error. An empty unit is refused (libavcodec takes
  // it for the end of the stream).
  std::expected<void, ErroVideo> decodificar(std::span<const std::uint8_t> unidade,
                                             const std::function<std::expected<void, ErroVideo>(const AVFrame&)>& imagem);
  // Ends the stream and hands out the pictures still held (frame threads).
  std::expected<void, ErroVideo> esvaziar(const std::function<std::expected<void, ErroVideo>(const AVFrame&)>& imagem);

 private:
  ContextoH264() = default;
  std::expected<void, ErroVideo> receber(const std::function<std::expected<void, ErroVideo>(const AVFrame&)>& imagem);

  AVCodecContext* contexto_ = nullptr;
  AVFrame* quadro_ = nullptr;
  AVPacket* pacote_ = nullptr;
  std::vector<std::uint8_t> buffer_;
};

// libavcodec's error text for a return code.
std::string texto_do_libav(int codigo);

}  // namespace qor::video
