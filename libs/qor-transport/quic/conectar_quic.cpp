#include "qor-transport/quic/conectar_quic.hpp"

#include <variant>

#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/log.hpp"
#include "qor-base/sinal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-proto/rendezvous.hpp"
#include "qor-transport/quic/candidatos_quic.hpp"
#include "qor-transport/quic/furo_udp.hpp"
#include "qor-transport/quic/relayed_socket.hpp"
#include "qor-transport/quic/rendezvous_cliente.hpp"
#include "qor-transport/quic/socket_udp.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {

struct PayloadDoPeer {
  proto::RelayPayload p;
};
struct PayloadsEncerrados {};
struct FimDoRepasse {};
struct CandidatosChegaram {};
enum class Fase { Candidatos, Corrida, Relay };
struct Prazo {
  Fase fase;
};
struct Srflx {
  bool v6;
  std::optional<EnderecoSocket> endereco;
};
struct FimDoFuro {
  ResultadoDoFuro r;
};
struct FimDaTentativa {
  Fase fase;
  std::expected<ConexaoQuicEstabelecida, ErroDeTransporte> r;
};
using Evento = std::variant<PayloadDoPeer, PayloadsEncerrados, FimDoRepasse, CandidatosChegaram, Prazo, Srflx,
                            FimDoFuro, FimDaTentativa>;

// Takes one payload each time `pedido` is notified, so that none is taken
// that the set-up will not look at. Always ends with FimDoRepasse.
asio::awaitable<void> repassar_payloads(Receptor<proto::RelayPayload>& payloads, std::shared_ptr<Sinal> pedido,
                                        Remetente<Evento> destino) {
  for (;;) {
    auto d = co_await pedido->esperar();  // never inside a condition (g++ 12)
    if (d == Despertar::Cancelado) break;
    auto p = co_await payloads.receber();
    if (p) {
      destino.tentar_enviar(Evento{PayloadDoPeer{std::move(*p)}});
      continue;
    }
    auto estado = co_await asio::this_coro::cancellation_state;
    if (estado.cancelled() == asio::cancellation_type::none) destino.tentar_enviar(Evento{PayloadsEncerrados{}});
    break;
  }
  destino.tentar_enviar(Evento{FimDoRepasse{}});
}

asio::awaitable<void> consultar_e_avisar(bool v6, std::shared_ptr<SocketDoFuro> socket,
                                         std::optional<EnderecoSocket> rendezvous, TemposDaConexaoQuic tempos,
                                         RelogioDeEspera& relogio, Remetente<Evento> destino) {
  std::optional<EnderecoSocket> e;
  if (v6)
    e = co_await consultar_rendezvous_v6(socket, rendezvous, tempos, relogio);
  else
    e = co_await consultar_rendezvous_v4(socket, rendezvous, tempos, relogio);
  destino.tentar_enviar(Evento{Srflx{v6, e}});
}

asio::awaitable<void> furar_e_avisar(std::shared_ptr<SocketDoFuro> socket, std::vector<EnderecoSocket> candidatos,
                                     OpcoesDoFuro opcoes, RelogioDeEspera& relogio, Remetente<Evento> destino) {
  auto r = co_await furar(socket, std::move(candidatos), opcoes, relogio);
  destino.tentar_enviar(Evento{FimDoFuro{std::move(r)}});
}

asio::awaitable<void> correr_e_avisar(std::shared_ptr<SocketUdp> socket, bool lado, std::vector<EnderecoSocket> alvos,
                                      TemposDaConexaoQuic tempos, RelogioDeEspera& relogio, Remetente<Evento> destino) {
  auto r = co_await correr_candidatos(socket, lado, std::move(alvos), tempos, relogio);
  destino.tentar_enviar(Evento{FimDaTentativa{Fase::Corrida, std::move(r)}});
}

asio::awaitable<void> relay_e_avisar(std::shared_ptr<SocketUdp> socket, bool lado, EnderecoSocket relay,
                                     std::shared_ptr<proto::TokenDeRelay> token, TemposDaConexaoQuic tempos,
                                     RelogioDeEspera& relogio, Remetente<Evento> destino) {
  auto r = co_await conectar_pelo_relay(socket, lado, relay, token->clonar(), tempos, relogio);
  destino.tentar_enviar(Evento{FimDaTentativa{Fase::Relay, std::move(r)}});
}

std::string texto_opcional(const std::optional<EnderecoSocket>& e) { return e ? e->para_texto() : "nenhum"; }

std::int64_t ms_desde(const RelogioDeEspera& relogio, RelogioDeEspera::Instante inicio) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(relogio.agora() - inicio).count();
}

// The state of one set-up: its event channel and the peer's payloads.
class Montagem {
 public:
  Montagem(const asio::any_io_executor& ex, Receptor<proto::RelayPayload>& payloads)
      : ex_(ex), pedido_(std::make_shared<Sinal>(ex)) {
    auto [entrada, eventos] = criar_canal<Evento>(ex);
    entrada_ = std::move(entrada);
    eventos_ = std::move(eventos);
    repasse_ = Tarefa::iniciar(ex, repassar_payloads(payloads, pedido_, entrada_), "quic-payloads-do-peer");
    pedido_->notificar();
  }

  const asio::any_io_executor& ex() const { return ex_; }
  Remetente<Evento>& entrada() { return entrada_; }
  std::optional<std::vector<proto::EnderecoSocket>>& candidatos_do_peer() { return candidatos_do_peer_; }

  // The next event of the set-up itself. The peer giving up or the session
  // ending is an error; the peer's candidates, kept for the exchange, come
  // as CandidatosChegaram.
  asio::awaitable<std::expected<Evento, ErroDeTransporte>> proximo() {
    for (;;) {
      auto e = co_await eventos_.receber();
      if (!e) co_return std::unexpected(erro_quic("operação cancelada"));
      if (std::holds_alternative<FimDoRepasse>(*e)) {
        repasse_terminou_ = true;
        continue;
      }
      if (std::holds_alternative<PayloadsEncerrados>(*e)) co_return std::unexpected(erro::SessaoEncerrada{});
      auto* p = std::get_if<PayloadDoPeer>(&*e);
      if (!p) co_return std::move(*e);
      if (std::holds_alternative<proto::RelayPayload::QuicDesistiu>(p->p.v)) {
        QOR_LOG_INFO(kAlvoQuic, "o peer desistiu do QUIC; indo para o WebRTC");
        co_return std::unexpected(erro::OutroLadoDesistiuDoQuic{});
      }
      pedido_->notificar();
      auto* q = std::get_if<proto::RelayPayload::QuicEndpoint>(&p->p.v);
      if (q && !candidatos_do_peer_) {
        candidatos_do_peer_ = std::move(q->candidatos);
        co_return Evento{CandidatosChegaram{}};
      }
    }
  }

  // Stops taking payloads and waits until the forwarder is gone, so the
  // caller's channel is its own again.
  asio::awaitable<void> encerrar() {
    repasse_.cancelar();
    while (!repasse_terminou_) {
      auto e = co_await eventos_.receber();
      if (!e || std::holds_alternative<FimDoRepasse>(*e)) break;
    }
  }

 private:
  asio::any_io_executor ex_;
  std::shared_ptr<Sinal> pedido_;
  Remetente<Evento> entrada_;
  Receptor<Evento> eventos_;
  Tarefa repasse_;
  bool repasse_terminou_ = false;
  std::optional<std::vector<proto::EnderecoSocket>> candidatos_do_peer_;
};

Tarefa prazo_da_fase(Montagem& m, RelogioDeEspera& relogio, RelogioDeEspera::Duracao d, Fase fase) {
  std::function<void()> vencer = [entrada = m.entrada(), fase]() mutable { entrada.tentar_enviar(Evento{Prazo{fase}}); };
  return Tarefa::iniciar(m.ex(), avisar_apos(&relogio, d, std::move(vencer)), "quic-prazo");
}

// Waits for the outcome of `fase`: its result, or its deadline (nothing).
asio::awaitable<std::expected<std::optional<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>>,
                              ErroDeTransporte>>
esperar_fase(Montagem& m, Fase fase) {
  for (;;) {
    auto e = co_await m.proximo();
    if (!e) co_return std::unexpected(e.error());
    if (auto* p = std::get_if<Prazo>(&*e); p && p->fase == fase)
      co_return std::optional<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>>{};
    if (auto* f = std::get_if<FimDaTentativa>(&*e); f && f->fase == fase) co_return std::move(f->r);
  }
}

struct Relay {
  EnderecoSocket endereco;
  std::shared_ptr<proto::TokenDeRelay> token;
};

asio::awaitable<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>> montar(
    Montagem& m, const PedidoDeConexaoQuic& pedido, const SinalizacaoDaConexaoQuic& sinalizacao,
    const AjustesDaConexaoQuic& ajustes, RelogioDeEspera& relogio) {
  const auto inicio = relogio.agora();
  const auto& tempos = ajustes.tempos;
  const auto& ex = m.ex();

  std::optional<Relay> relay;
  if (pedido.relay) {
    if (auto token = sinalizacao.token_de_relay(pedido.sessao))
      relay = Relay{endereco_do_proto(*pedido.relay), std::make_shared<proto::TokenDeRelay>(std::move(*token))};
    else
      QOR_LOG_WARN(kAlvoQuic, "o servidor não emitiu token de relay; esta sessão segue sem o relay",
                   log::campo("sessao", pedido.sessao.valor));
  }

  // 1-2. The punch socket.
  auto criado = criar_socket_udp(ex);
  if (!criado) co_return std::unexpected(criado.error());
  std::shared_ptr<SocketUdp> udp = std::move(*criado);
  auto socket = std::make_shared<SocketDoFuroUdp>(udp);
  const auto local = udp->endereco_local();
  if (local) QOR_LOG_DEBUG(kAlvoQuic, "socket do furo (v6 = dual-stack)", log::campo("local", local->para_texto()));

  // 3-4. Both rendezvous at once.
  std::optional<EnderecoSocket> rdv4, rdv6, srflx_v4, srflx_v6;
  if (pedido.rendezvous) rdv4 = endereco_do_proto(*pedido.rendezvous);
  if (pedido.rendezvous_v6) rdv6 = endereco_do_proto(*pedido.rendezvous_v6);
  {
    // One task reads the punch socket for both queries.
    auto leitura = std::make_shared<LeituraDividida>(socket, ex);
    auto leitor = Tarefa::iniciar(ex, leitura->ler(proto::kTamanhoMaximoDaResposta), "quic-rendezvous-leitor");
    // Named first: g++ 12 destroys a temporary handed by value to a coroutine twice.
    auto vista_v4 = leitura->vista();
    auto vista_v6 = leitura->vista();
    auto v4 = Tarefa::iniciar(ex, consultar_e_avisar(false, vista_v4, rdv4, tempos, relogio, m.entrada()),
                              "quic-rendezvous-v4");
    auto v6 = Tarefa::iniciar(ex, consultar_e_avisar(true, vista_v6, rdv6, tempos, relogio, m.entrada()),
                              "quic-rendezvous-v6");
    for (int faltam = 2; faltam > 0;) {
      auto e = co_await m.proximo();
      if (!e) co_return std::unexpected(e.error());
      if (auto* s = std::get_if<Srflx>(&*e)) {
        (s->v6 ? srflx_v6 : srflx_v4) = s->endereco;
        --faltam;
      }
    }
  }
  if (!srflx_v4 && !srflx_v6) {
    if (!relay) co_return std::unexpected(erro_quic("rendezvous não respondeu e não há relay configurado"));
    QOR_LOG_WARN(kAlvoQuic, "nenhum rendezvous respondeu; seguindo sem srflx e contando com o relay");
  }

  // 5-6. Own candidates out.
  auto meus = enderecos_locais(local ? local->porta() : 0);
  if (srflx_v6) acrescentar_sem_repetir(meus, *srflx_v6);
  if (srflx_v4) acrescentar_sem_repetir(meus, *srflx_v4);
  QOR_LOG_INFO(kAlvoQuic, "candidatos descobertos", log::campo("meus_candidatos", texto_da_lista(meus)),
               log::campo("srflx_v4", texto_opcional(srflx_v4)), log::campo("srflx_v6", texto_opcional(srflx_v6)));
  proto::RelayPayload::QuicEndpoint anuncio;
  for (const auto& e : meus) anuncio.candidatos.push_back(endereco_para_o_proto(e));
  if (auto r = sinalizacao.enviar_relay(pedido.sessao, proto::RelayPayload{std::move(anuncio)}); !r)
    co_return std::unexpected(r.error());
  (void)sinalizacao.enviar_relay(pedido.sessao, proto::RelayPayload{proto::RelayPayload::PunchNow{0}});

  // 7. The peer's candidates.
  if (!m.candidatos_do_peer()) {
    auto prazo = prazo_da_fase(m, relogio, pedido.espera_dos_candidatos, Fase::Candidatos);
    for (;;) {
      auto e = co_await m.proximo();
      if (!e) co_return std::unexpected(e.error());
      if (std::holds_alternative<CandidatosChegaram>(*e)) break;
      if (auto* p = std::get_if<Prazo>(&*e); p && p->fase == Fase::Candidatos)
        co_return std::unexpected(erro_quic("candidatos do peer não chegaram a tempo"));
    }
  }
  std::vector<EnderecoSocket> do_peer;
  for (const auto& c : *m.candidatos_do_peer()) {
    auto e = endereco_do_proto(c);
    if (candidato_aceitavel(e, ajustes.aceitar_loopback))
      acrescentar_sem_repetir(do_peer, e);
    else
      QOR_LOG_DEBUG(kAlvoQuic, "candidato do peer ignorado", log::campo("addr", e.para_texto()));
  }
  QOR_LOG_INFO(kAlvoQuic, "candidatos do peer recebidos; furando e correndo",
               log::campo("peer_candidatos", texto_da_lista(do_peer)),
               log::campo("desde_o_inicio_ms", ms_desde(relogio, inicio)));

  // 9. Punching.
  ResultadoDoFuro furo;
  {
    OpcoesDoFuro opcoes{tempos, ajustes.aceitar_loopback};
    auto tarefa = Tarefa::iniciar(ex, furar_e_avisar(socket, do_peer, opcoes, relogio, m.entrada()), "quic-furo");
    for (;;) {
      auto e = co_await m.proximo();
      if (!e) co_return std::unexpected(e.error());
      if (auto* f = std::get_if<FimDoFuro>(&*e)) {
        furo = std::move(f->r);
        break;
      }
    }
  }

  // 10-11. The direct race.
  if (furo.recebidos > 0 || !relay) {
    auto alvos = do_peer;
    for (const auto& p : furo.prefletidos) acrescentar_sem_repetir(alvos, p);
    auto corrida = Tarefa::iniciar(ex, correr_e_avisar(udp, pedido.lado, alvos, tempos, relogio, m.entrada()),
                                   "quic-corrida");
    auto prazo = prazo_da_fase(m, relogio, tempos.prazo_da_corrida, Fase::Corrida);
    auto r = co_await esperar_fase(m, Fase::Corrida);
    if (!r) co_return std::unexpected(r.error());
    if (!*r) {
      QOR_LOG_WARN(kAlvoQuic, "furo direto QUIC: prazo esgotado");
    } else if (**r) {
      QOR_LOG_INFO(kAlvoQuic, "sessão QUIC estabelecida por FURO DIRETO",
                   log::campo("total_ms", ms_desde(relogio, inicio)));
      co_return std::move(**r);
    } else {
      QOR_LOG_WARN(kAlvoQuic, "furo direto QUIC falhou", log::campo("erro", (*r)->error()));
    }
  } else {
    QOR_LOG_INFO(kAlvoQuic,
                 "furo direto dispensado: nenhum furo do peer chegou ao socket do QUIC (o mesmo socket e a mesma "
                 "porta local) — indo direto ao relay");
  }

  // 12-13. The relay.
  if (!relay) co_return std::unexpected(erro_quic("furo direto falhou e não há relay configurado"));
  QOR_LOG_INFO(kAlvoQuic, "furo direto falhou; caindo no relay QUIC",
               log::campo("relay_addr", relay->endereco.para_texto()));
  auto segundo = criar_socket_udp(ex);
  if (!segundo) co_return std::unexpected(segundo.error());
  std::shared_ptr<SocketUdp> do_relay = std::move(*segundo);
  auto tentativa = Tarefa::iniciar(
      ex, relay_e_avisar(do_relay, pedido.lado, relay->endereco, relay->token, tempos, relogio, m.entrada()),
      "quic-relay");
  auto prazo = prazo_da_fase(m, relogio, tempos.prazo_do_relay, Fase::Relay);
  auto r = co_await esperar_fase(m, Fase::Relay);
  if (!r) co_return std::unexpected(r.error());
  if (!*r) co_return std::unexpected(erro_quic("relay QUIC: conexão não fechou a tempo (o peer não chegou ao relay?)"));
  if (!**r) co_return std::unexpected((*r)->error());
  QOR_LOG_INFO(kAlvoQuic, "sessão QUIC estabelecida PELO RELAY (o furo direto não fechou)",
               log::campo("total_ms", ms_desde(relogio, inicio)));
  co_return std::move(**r);
}

}  // namespace

asio::awaitable<std::expected<ConexaoQuicEstabelecida, ErroDeTransporte>> conectar_quic(
    PedidoDeConexaoQuic pedido, const SinalizacaoDaConexaoQuic& sinalizacao, Receptor<proto::RelayPayload>& payloads,
    AjustesDaConexaoQuic ajustes) {
  RelogioDeEspera& relogio = ajustes.relogio ? *ajustes.relogio : relogio_do_sistema();
  // Every task and socket of the set-up on one strand.
  asio::any_io_executor ex = asio::make_strand(co_await asio::this_coro::executor);
  Montagem m(ex, payloads);
  auto r = co_await montar(m, pedido, sinalizacao, ajustes, relogio);
  co_await m.encerrar();
  co_return r;
}

}  // namespace qor::transport
