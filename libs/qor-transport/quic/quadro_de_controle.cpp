#include "qor-transport/quic/quadro_de_controle.hpp"

#include <fmt/format.h>

namespace qor::transport {

namespace asio = boost::asio;

std::array<std::uint8_t, 4> prefixo_do_quadro(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n)};
}

std::uint32_t tamanho_do_prefixo(std::span<const std::uint8_t, 4> p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

asio::awaitable<std::expected<void, ErroDeTransporte>> escrever_frame(EnvioQuic& envio,
                                                                    std::span<const std::uint8_t> mensagem) {
  if (mensagem.size() > kTetoDaMensagem)
    co_return std::unexpected(
        erro_quic(fmt::format("mensagem de {} bytes acima do teto {}", mensagem.size(), kTetoDaMensagem)));
  auto prefixo = prefixo_do_quadro(static_cast<std::uint32_t>(mensagem.size()));
  if (auto r = co_await envio.escrever_tudo(prefixo); !r)
    co_return std::unexpected(erro_quic("escrever prefixo: " + r.error().texto()));
  if (auto r = co_await envio.escrever_tudo(mensagem); !r)
    co_return std::unexpected(erro_quic("escrever payload: " + r.error().texto()));
  co_return std::expected<void, ErroDeTransporte>{};
}

asio::awaitable<std::expected<std::vector<std::uint8_t>, TransporteDeHandshake::Fim>> ler_frame(
    RecepcaoQuic& recepcao, std::chrono::steady_clock::time_point prazo, std::size_t teto) {
  using Fim = TransporteDeHandshake::Fim;
  std::array<std::uint8_t, 4> prefixo;
  auto r = co_await recepcao.ler_exato(prefixo, prazo);
  if (!r) co_return std::unexpected(r.error().tipo == ErroDeStream::Tipo::PrazoEsgotado ? Fim::Expirou : Fim::Encerrado);
  auto n = tamanho_do_prefixo(prefixo);
  if (n > teto) co_return std::unexpected(Fim::Encerrado);
  std::vector<std::uint8_t> mensagem(n);
  r = co_await recepcao.ler_exato(mensagem, prazo);
  if (!r) co_return std::unexpected(r.error().tipo == ErroDeStream::Tipo::PrazoEsgotado ? Fim::Expirou : Fim::Encerrado);
  co_return mensagem;
}

asio::awaitable<std::expected<void, ErroDeTransporte>> TransporteQuicDeHandshake::enviar(
    std::vector<std::uint8_t> mensagem) {
  co_return co_await escrever_frame(stream_.envio, mensagem);
}

asio::awaitable<std::expected<std::vector<std::uint8_t>, TransporteDeHandshake::Fim>> TransporteQuicDeHandshake::receber(
    std::chrono::steady_clock::time_point prazo) {
  co_return co_await ler_frame(stream_.recepcao, prazo);
}

}  // namespace qor::transport
