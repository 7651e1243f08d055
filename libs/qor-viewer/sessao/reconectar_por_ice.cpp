#include "qor-viewer/sessao/reconectar_por_ice.hpp"

#include <algorithm>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "qor-base/log.hpp"

namespace qor::viewer {

namespace net = boost::asio;
using transport::EstadoDaConexao;
using Duracao = std::chrono::steady_clock::duration;

PedidoDeConexao clonar_pedido(const PedidoDeConexao& p) {
  PedidoDeConexao c;
  c.espera = p.espera;
  c.url = p.url;
  c.senha = p.senha.clonar();
  if (p.segredo) c.segredo = p.segredo->clonar();
  c.certificado = p.certificado;
  c.token = p.token;
  c.conta = p.conta;
  c.host = p.host;
  c.frase_sem_senha = p.frase_sem_senha;
  return c;
}

namespace {

net::awaitable<void> dormir_de_verdade(Duracao d) {
  net::steady_timer t(co_await net::this_coro::executor, d);
  co_await t.async_wait(net::as_tuple(net::use_awaitable));
}

// What a retry cannot mend.
bool sem_remedio(const ErroDoViewer& e) {
  if (e.eh<erro_do_viewer::Recusada>()) return true;
  const auto* t = e.como<transport::ErroDeTransporte>();
  if (!t) return false;
  if (t->eh<transport::erro::SenhaIncorreta>() || t->eh<transport::erro::Recusada>()) return true;
  const auto* s = std::get_if<transport::erro::ErroDoServidor>(&t->variante());
  return s && s->code == "unknown_session";
}

void situacao(std::optional<RemetenteDeEventos>& eventos, std::string texto) {
  if (eventos) oferecer(*eventos, evento_da_sessao::Situacao{std::move(texto)});
}

net::awaitable<void> conexao_ativa(std::optional<RemetenteDeEventos>& eventos, bool ativa) {
  if (!eventos) co_return;
  EventoDaSessao e{evento_da_sessao::ConexaoAtiva{ativa}};
  co_await eventos->enviar(std::move(e));
}

net::awaitable<void> reconectado(std::optional<RemetenteDeEventos>& eventos, int tentativa) {
  QOR_LOG_INFO(kAlvoSessao, "reconectado por ICE restart", log::campo("tentativa", tentativa));
  situacao(eventos, "reconectado");
  co_await conexao_ativa(eventos, true);
}

}  // namespace

net::awaitable<ResultadoDaReconexao> reconectar_por_ice(const TransporteDaSessao& transporte,
                                                        LeitorDaVigia<EstadoDaConexao>& estado,
                                                        std::optional<RemetenteDeEventos>& eventos,
                                                        const PedidoDeConexao& pedido,
                                                        const std::optional<Retomada>& retomada,
                                                        const AjustesDaReconexao& ajustes) {
  const Dormir dormir = ajustes.dormir ? ajustes.dormir : Dormir(dormir_de_verdade);
  const EstabelecerConexao estabelecer = ajustes.estabelecer ? ajustes.estabelecer : EstabelecerConexao(estabelecer_conexao);
  auto pedido_da_tentativa = clonar_pedido(pedido);
  pedido_da_tentativa.espera = kEsperaDaReconexao;
  const auto* peer = std::get_if<std::shared_ptr<transport::PeerWebRtc>>(&transporte);

  Duracao espera = kPrimeiraPausa;
  for (int tentativa = 1; tentativa <= kTentativasDeReconexao; ++tentativa) {
    QOR_LOG_INFO(kAlvoSessao, "conexão caiu; aguardando para reiniciar o ICE", log::campo("tentativa", tentativa),
                 log::campo_bruto("espera", texto_da_duracao(espera)));
    situacao(eventos, fmt::format("conexão perdida; reconectando… ({}/{})", tentativa, kTentativasDeReconexao));
    co_await conexao_ativa(eventos, false);
    co_await dormir(espera);

    std::optional<ErroDoViewer> falha;
    if (!peer) {
      falha = ErroDoViewer(transport::erro_quic("QUIC não tem ICE restart; queda é terminal"));
    } else {
      const EstadoDaConexao agora = estado.ver();
      if (agora == EstadoDaConexao::Connected) {
        co_await reconectado(eventos, tentativa);
        co_return reconexao::Voltou{};
      }
      if (agora == EstadoDaConexao::Closed || !estado.emissor_vivo()) {
        QOR_LOG_INFO(kAlvoSessao, "conexão fechou durante a reconexão; desisto");
        co_return reconexao::Desistiu{};
      }
      if (!retomada) {
        ErroDoViewer sem_token(erro_do_viewer::Outro{"sem token de retomada; a sessão não pode ser refeita"});
        QOR_LOG_WARN(kAlvoSessao, "falha ao enviar o ICE restart", log::campo("tentativa", tentativa),
                     log::campo("erro", sem_token));
        co_return reconexao::Desistiu{std::move(sem_token)};
      }
      QOR_LOG_INFO(kAlvoSessao, "ICE restart enviado; aguardando reconexão", log::campo("tentativa", tentativa));
      auto nova = co_await estabelecer(pedido_da_tentativa, retomada, ajustes.conexao);
      if (nova) {
        // The new connection took the session over at the server; the old
        // one would otherwise stay open with nobody reading it.
        (*peer)->sinalizacao.encerrar();
        co_await reconectado(eventos, tentativa);
        co_return reconexao::Refeita{std::move(*nova)};
      }
      falha = std::move(nova.error());
      if (sem_remedio(*falha)) {
        QOR_LOG_WARN(kAlvoSessao, "falha ao enviar o ICE restart", log::campo("tentativa", tentativa),
                     log::campo("erro", *falha));
        co_return reconexao::Desistiu{std::move(falha)};
      }
    }
    QOR_LOG_WARN(kAlvoSessao, "falha ao enviar o ICE restart", log::campo("tentativa", tentativa),
                 log::campo("erro", *falha));
    espera = std::min<Duracao>(2 * espera, kPausaMaxima);
  }
  QOR_LOG_WARN(kAlvoSessao, "esgotei as tentativas de reconexão; encerrando a sessão",
               log::campo("tentativas", kTentativasDeReconexao));
  situacao(eventos, "reconexão falhou; encerrando a sessão");
  co_return reconexao::Desistiu{};
}

}  // namespace qor::viewer
