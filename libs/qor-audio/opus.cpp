/*
 * Wraps libopus so that a block of samples becomes one packet and a packet becomes a block again.
 * Both classes are created through novo(), which hands back an object once libopus has accepted
 * its settings. Encoding checks the channel count, resamples to 48 kHz, checks the length and then
 * stamps the packet with a running frame position. Decoding returns samples without a position.
 */
#include "qor-audio/opus.hpp"

#include <climits>

#include <fmt/format.h>
#include <opus/opus.h>

#include "qor-audio/resample.hpp"
#include "qor-base/log.hpp"

namespace qor::audio {
namespace {

constexpr auto kAlvo = "qor_audio::opus";
constexpr std::size_t kLimiteDoPacote = 4000;
// 20 ms at 48 kHz: 48,000 * 0.02 = 960 frames, or 1,920 samples in stereo.
constexpr int kQuadrosPorBloco = 960;
constexpr int kQuadrosMaximos = 5760;  // 120 ms, the longest Opus packet

std::string descrever(int codigo) { return fmt::format("{} ({})", opus_strerror(codigo), codigo); }

}  // namespace

void EncoderOpus::Destruir::operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
void DecoderOpus::Destruir::operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }

EncoderOpus::EncoderOpus(std::unique_ptr<OpusEncoder, Destruir> e, std::uint32_t bitrate)
    : codificador_(std::move(e)), saida_(kLimiteDoPacote, 0), bitrate_(bitrate) {}

std::expected<EncoderOpus, ErroAudio> EncoderOpus::novo(std::uint32_t bitrate) {
  int erro = OPUS_OK;
  std::unique_ptr<OpusEncoder, Destruir> e(
      opus_encoder_create(kTaxaDoBloco, kCanaisDoBloco, OPUS_APPLICATION_AUDIO, &erro));
  if (!e || erro != OPUS_OK) {
    if (e) e.reset();
    return std::unexpected(ErroAudio::codec(fmt::format("criar encoder Opus falhou: {}", descrever(erro))));
  }
  // Above INT_MAX libopus would see a negative value; it refuses those.
  const int pedido = bitrate > INT_MAX ? -1 : static_cast<int>(bitrate);
  if (int r = opus_encoder_ctl(e.get(), OPUS_SET_BITRATE(pedido)); r < 0)
    return std::unexpected(ErroAudio::codec(fmt::format("set_bitrate inicial falhou: {}", descrever(r))));
  QOR_LOG_DEBUG(kAlvo, "encoder Opus iniciado (NÃO COMPILADO)", log::campo("bps", bitrate));
  return EncoderOpus(std::move(e), bitrate);
}

std::expected<PacoteOpus, ErroAudio> EncoderOpus::codificar(const BlocoAudio& bloco) {
  if (bloco.canais != 2)
    return std::unexpected(
        ErroAudio::configuracao(fmt::format("esperado estéreo (2 canais), recebido {}", bloco.canais)));
  const auto amostras = reamostrar(bloco.amostras, 2, bloco.taxa, kTaxaDoBloco);
  // opus_encode is told 960 frames and reads 1,920 samples whatever the vector holds, so a shorter
  // one must stop here.
  if (amostras.size() != kAmostrasDoBloco)
    return std::unexpected(ErroAudio::configuracao(fmt::format(
        "frame de {} amostras não é um bloco de 20 ms a 48 kHz estéreo ({} esperado)", amostras.size(),
        kAmostrasDoBloco)));
  const opus_int32 n = opus_encode(codificador_.get(), amostras.data(), kQuadrosPorBloco, saida_.data(),
                                   static_cast<opus_int32>(saida_.size()));
  if (n < 0) return std::unexpected(ErroAudio::codec(fmt::format("opus_encode falhou: {}", descrever(n))));
  // n is the packet length in bytes. posicao_ is read before it grows, so the first packet carries
  // 0 and the second 960.
  PacoteOpus p{{saida_.begin(), saida_.begin() + n}, posicao_};
  posicao_ += kQuadrosPorBloco;
  return p;
}

DecoderOpus::DecoderOpus(std::unique_ptr<OpusDecoder, Destruir> d)
    : decodificador_(std::move(d)), saida_(static_cast<std::size_t>(kQuadrosMaximos) * 2, 0) {}

std::expected<DecoderOpus, ErroAudio> DecoderOpus::novo() {
  int erro = OPUS_OK;
  std::unique_ptr<OpusDecoder, Destruir> d(opus_decoder_create(kTaxaDoBloco, kCanaisDoBloco, &erro));
  if (!d || erro != OPUS_OK)
    return std::unexpected(ErroAudio::codec(fmt::format("criar decoder Opus falhou: {}", descrever(erro))));
  return DecoderOpus(std::move(d));
}

std::expected<BlocoAudio, ErroAudio> DecoderOpus::decodificar(std::span<const std::uint8_t> pacote) {
  // libopus takes a packet without data as a lost one and makes up sound for it, so an empty
  // packet has to be refused before the call.
  if (pacote.empty()) return std::unexpected(ErroAudio::codec("pacote Opus inválido: pacote vazio"));
  if (pacote.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(ErroAudio::codec("pacote Opus inválido: pacote longo demais"));
  // The capacity is counted per channel: 5,760 frames fill the 11,520 samples of saida_. The final
  // 0 asks for no forward error correction.
  const int n = opus_decode(decodificador_.get(), pacote.data(), static_cast<opus_int32>(pacote.size()),
                            saida_.data(), kQuadrosMaximos, 0);
  if (n < 0) return std::unexpected(ErroAudio::codec(fmt::format("opus_decode falhou: {}", descrever(n))));
  // n also counts frames per channel, so a 20 ms packet gives n = 960 and 2 * 960 = 1,920 samples
  // are copied.
  return BlocoAudio{{saida_.begin(), saida_.begin() + 2 * n}, kTaxaDoBloco, kCanaisDoBloco};
}

}  // namespace qor::audio
