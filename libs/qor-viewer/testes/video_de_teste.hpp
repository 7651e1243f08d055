#pragma once
// What the video tests share: real H.264 from our encoder, a decoder that
// follows a script, the log lines of a test, and a body run in a child
// process (for the switches the process reads once).
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor-video/codificador/codificador.hpp"
#include "qor-video/decodificador/decodificador.hpp"

namespace qor::viewer::teste {

// `quadros` frames of the synthetic desktop; keyframes at the given indices.
std::vector<video::QuadroCodificado> codificar_h264(std::uint32_t largura, std::uint32_t altura,
                                                    std::uint32_t quadros, const std::set<std::uint32_t>& chaves);

// A decoder whose pictures come from `roteiro` (called with the index of the
// unit handed to it); it keeps `sem_imagem` as a real one does: true until a
// picture, and again after an error or an empty result before the first.
class DecodificadorRoteirizado : public video::Decodificador {
 public:
  using Roteiro = std::function<std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo>(std::uint64_t)>;
  explicit DecodificadorRoteirizado(Roteiro roteiro) : roteiro_(std::move(roteiro)) {}

  std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo> decodificar(
      std::span<const std::uint8_t>) override;
  std::optional<video::Dimensoes> dimensoes() const override { return dimensoes_; }
  bool sem_imagem() const override { return !dimensoes_; }
  proto::CodecKind codec() const override { return proto::CodecKind::H264; }

 private:
  Roteiro roteiro_;
  std::uint64_t indice_ = 0;
  std::optional<video::Dimensoes> dimensoes_;
};

// A 4:2:0 picture of one colour.
video::QuadroDecodificado quadro_liso(std::uint32_t largura, std::uint32_t altura, std::uint8_t y, std::uint8_t u,
                                      std::uint8_t v);

// The lines logged while it lives (filter as qor::log reads it).
class LinhasDeLog {
 public:
  explicit LinhasDeLog(std::string_view filtro = "qor_viewer=debug,qor_video=info");
  ~LinhasDeLog();
  std::vector<std::string> todas() const;
  std::vector<std::string> com(std::string_view trecho) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> linhas_;
};

// Runs `corpo` in a fresh run of this test binary (this test alone) with
// `ambiente` set from its start; the answer is
// "" on success or what went wrong. A child that crashes, exits without
// answering or outlives `prazo` gives a text saying so.
std::string em_processo_filho(const std::vector<std::pair<std::string, std::string>>& ambiente,
                              const std::function<std::string()>& corpo,
                              std::chrono::seconds prazo = std::chrono::seconds(120));

}  // namespace qor::viewer::teste
