#include "qor-host/sessao/enviar_quadros.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;

// Keeps what it is asked to send; the sends whose index it is told fail.
class EnvioGravado final : public transport::EnvioDeVideo {
 public:
  explicit EnvioGravado(std::set<std::size_t> falhas) : falhas_(std::move(falhas)) {}
  boost::asio::awaitable<std::expected<void, transport::ErroDeTransporte>> enviar_quadro(
      transport::BytesCompartilhados quadro, bool chave, std::chrono::nanoseconds carimbo) override {
    const auto i = enviados.size();
    enviados.push_back({carimbo, quadro, chave});
    if (falhas_.contains(i)) co_return std::unexpected(transport::ErroDeTransporte(transport::erro::Quic{"fila cheia"}));
    co_return std::expected<void, transport::ErroDeTransporte>{};
  }
  std::size_t reenviar(std::uint32_t, std::span<const std::uint16_t>) override { return 0; }

  std::vector<QuadroDaCaptura> enviados;

 private:
  std::set<std::size_t> falhas_;
};

TEST(EnviarQuadros, EnviaTudoEmOrdemUmaFalhaPerdeSoAqueleEAcabaQuandoOsRemetentesSomem) {
  teste::LinhasDeLog log;
  boost::asio::io_context io;
  auto [tx, rx] = criar_canal<QuadroDaCaptura>(io.get_executor(), {.mensagens = 2});
  auto envio = std::make_shared<EnvioGravado>(std::set<std::size_t>{1});
  boost::asio::co_spawn(io, enviar_quadros(envio, std::move(rx)), boost::asio::detached);
  // The capture side fills the channel from its own thread, waiting for room.
  std::thread produtor([tx = std::move(tx)]() mutable {
    for (std::uint8_t i = 0; i < 5; ++i)
      ASSERT_TRUE(tx.enviar_bloqueando(QuadroDaCaptura{.carimbo = std::chrono::milliseconds(i),
                                                       .dados = transport::BytesCompartilhados({i}),
                                                       .chave = i == 0}));
  });
  io.run();  // returns once the task has ended
  produtor.join();
  ASSERT_EQ(envio->enviados.size(), 5u);
  for (std::uint8_t i = 0; i < 5; ++i) {
    EXPECT_EQ(envio->enviados[i].carimbo, std::chrono::milliseconds(i));
    ASSERT_EQ(envio->enviados[i].dados.size(), 1u);
    EXPECT_EQ(envio->enviados[i].dados.data()[0], i);
    EXPECT_EQ(envio->enviados[i].chave, i == 0);
  }
  EXPECT_EQ(log.com("WARN qor_host::sessao: falha ao enviar quadro erro=").size(), 1u);
}

}  // namespace
}  // namespace qor::host
