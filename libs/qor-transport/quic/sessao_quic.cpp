#include "qor-transport/quic/sessao_quic.hpp"

#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {

constexpr const char* kAlvo = "qor_transport::sessao_quic";

asio::awaitable<void> vigiar(ConexaoQuic conexao, std::string lado,
                             std::optional<EmissorDaVigia<EstadoDaConexao>> estado) {
  auto motivo = co_await conexao.fechamento();
  if (!motivo) co_return;
  auto e = conexao.estatisticas();
  QOR_LOG_WARN(kAlvo, "QUIC FECHOU — este é o MOTIVO da queda e o estado do caminho no instante",
               log::campo("lado", lado), log::campo("motivo", motivo->texto()),
               log::campo("rtt_ms", std::chrono::duration_cast<std::chrono::milliseconds>(e.rtt).count()),
               log::campo("pacotes_perdidos", e.pacotes_perdidos), log::campo("pacotes_enviados", e.pacotes_enviados),
               log::campo("cwnd", e.cwnd));
  if (estado && estado->tem_leitores()) estado->definir(EstadoDaConexao::Closed);
}

}  // namespace

void vigiar_fechamento_quic(ConexaoQuic conexao, std::string_view lado,
                            std::optional<EmissorDaVigia<EstadoDaConexao>> estado) {
  auto ex = conexao.executor();
  iniciar_destacada(ex, vigiar(std::move(conexao), std::string(lado), std::move(estado)), "vigia do fechamento QUIC");
}

SessaoQuic SessaoQuic::nova(std::unique_ptr<EndpointQuic> endpoint, ConexaoQuic conexao) {
  auto [emissor, leitor] = criar_vigia(conexao.executor(), EstadoDaConexao::Connected);
  vigiar_fechamento_quic(conexao, "viewer", std::move(emissor));
  return SessaoQuic(std::move(endpoint), std::move(conexao), std::move(leitor));
}

}  // namespace qor::transport
