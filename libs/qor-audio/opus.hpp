#pragma once
// Opus at 48 kHz stereo, one packet per 20 ms block. Each object owns its
// libopus state and one output buffer allocated at creation; per call only
// the returned copy is allocated. Neither is shared between threads; each
// may be moved to the thread that uses it. A failed call changes nothing in
// the object, so the caller may go on with the next block or packet.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "qor-audio/bloco.hpp"
#include "qor-audio/erro_audio.hpp"

struct OpusEncoder;
struct OpusDecoder;

namespace qor::audio {

struct PacoteOpus {
  std::vector<std::uint8_t> dados;
  std::uint64_t posicao = 0;  // of the first frame, in frames at 48 kHz
};

class EncoderOpus {
 public:
  static std::expected<EncoderOpus, ErroAudio> novo(std::uint32_t bitrate);

  // A 20 ms stereo block at any rate (resampled to 48 kHz); `posicao` grows
  // by 960 on success only.
  std::expected<PacoteOpus, ErroAudio> codificar(const BlocoAudio& bloco);

  std::uint64_t posicao() const { return posicao_; }
  std::uint32_t bitrate() const { return bitrate_; }

 private:
  struct Destruir {
    void operator()(OpusEncoder* e) const;
  };
  EncoderOpus(std::unique_ptr<OpusEncoder, Destruir> e, std::uint32_t bitrate);

  std::unique_ptr<OpusEncoder, Destruir> codificador_;
  std::vector<std::uint8_t> saida_;
  std::uint64_t posicao_ = 0;
  std::uint32_t bitrate_ = 0;
};

class DecoderOpus {
 public:
  static std::expected<DecoderOpus, ErroAudio> novo();

  // A 48 kHz stereo block as long as the packet says (up to 120 ms).
  std::expected<BlocoAudio, ErroAudio> decodificar(std::span<const std::uint8_t> pacote);

 private:
  struct Destruir {
    void operator()(OpusDecoder* d) const;
  };
  explicit DecoderOpus(std::unique_ptr<OpusDecoder, Destruir> d);

  std::unique_ptr<OpusDecoder, Destruir> decodificador_;
  std::vector<std::int16_t> saida_;
};

}  // namespace qor::audio
