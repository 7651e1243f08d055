#pragma once
// The framing of the control stream: a 4-byte big-endian length, then that
// many bytes of one message, at most 8 MiB.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-transport/autenticacao_do_canal.hpp"
#include "qor-transport/canal_de_controle.hpp"
#include "qor-transport/quic/endpoint_quic.hpp"

namespace qor::transport {

// Before authentication only small frames are accepted: the handshake's
// messages are well under 1 KiB, and an unauthenticated peer must not make
// us hold megabytes.
inline constexpr std::size_t kTetoAntesDaAutenticacao = 8192;

std::array<std::uint8_t, 4> prefixo_do_quadro(std::uint32_t tamanho);
std::uint32_t tamanho_do_prefixo(std::span<const std::uint8_t, 4> prefixo);

// Writes one whole frame ("escrever prefixo: ..." / "escrever payload: ...").
boost::asio::awaitable<std::expected<void, ErroDeTransporte>> escrever_frame(EnvioQuic& envio,
                                                                           std::span<const std::uint8_t> mensagem);

// The next frame during the exchange; Encerrado for a stream that ended,
// failed or announced more than `teto`.
boost::asio::awaitable<std::expected<std::vector<std::uint8_t>, TransporteDeHandshake::Fim>> ler_frame(
    RecepcaoQuic& recepcao, std::chrono::steady_clock::time_point prazo, std::size_t teto = kTetoAntesDaAutenticacao);

// The control stream as the exchange's transport; it owns both halves.
class TransporteQuicDeHandshake final : public TransporteDeHandshake {
 public:
  explicit TransporteQuicDeHandshake(StreamBidi stream) : stream_(std::move(stream)) {}
  boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(std::vector<std::uint8_t> mensagem) override;
  boost::asio::awaitable<std::expected<std::vector<std::uint8_t>, Fim>> receber(
      std::chrono::steady_clock::time_point prazo) override;
  StreamBidi liberar() && { return std::move(stream_); }

 private:
  StreamBidi stream_;
};

}  // namespace qor::transport
