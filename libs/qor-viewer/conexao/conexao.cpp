#include "qor-viewer/conexao/conexao.hpp"

#include <utility>

#include <boost/asio/this_coro.hpp>

#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-json/tipos.hpp"
#include "qor-proto/depuracao.hpp"
#include "qor-transport/midia/midia_quic_conexao_quic.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/sinalizacao/sinalizacao_depuracao.hpp"
#include "qor-transport/webrtc/peer_tracks.hpp"
#include "qor-viewer/conexao/tarefas_de_sinalizacao.hpp"
#include "qor-viewer/decodificacao/codecs.hpp"

namespace qor::viewer {

namespace net = boost::asio;
namespace ev = transport::evento;
using transport::ErroDeTransporte;
using transport::PapelDoPeer;
using Relogio = std::chrono::steady_clock;
using Resultado = std::expected<ConexaoEstabelecida, ErroDoViewer>;

auth::FonteDoSegredo fonte_do_segredo(const PedidoDeConexao& pedido) {
  if (pedido.segredo) return auth::FonteDoSegredo::segredo(pedido.segredo->clonar());
  if (!pedido.senha.texto().empty()) return auth::FonteDoSegredo::senha(pedido.senha);
  return auth::FonteDoSegredo::sem_senha(pedido.frase_sem_senha);
}

namespace {

ErroDoViewer sem_resposta(Relogio::duration espera) {
  return erro_do_viewer::SemResposta{std::chrono::duration_cast<std::chrono::nanoseconds>(espera)};
}

ErroDoViewer erro_do_servidor(const ev::Error& e) {
  std::string codigo(json::Nomes<proto::ErrorCode>::nomes[static_cast<std::size_t>(e.code)]);
  return ErroDeTransporte(transport::erro::ErroDoServidor{std::move(codigo), e.detail});
}

// What a wait on the server ends with: the session (and, on a resume, the
// peer it names), or the failure.
struct Aceite {
  proto::SessionId sessao;
  proto::PeerId host;
};

net::awaitable<std::expected<void, ErroDoViewer>> entrar(const transport::Sinalizacao& s,
                                                         transport::ReceptorDeSinalizacao& eventos,
                                                         const ContaDeOrganizacao& conta,
                                                         Relogio::duration espera) {
  auto enviado = s.entrar(conta.email, conta.senha, std::string(kMaquinaDoLogin));
  if (!enviado) co_return std::unexpected(erro_do_viewer::Outro{"não mandei o login: " + enviado.error().texto()});
  const auto prazo = Relogio::now() + espera;
  for (;;) {
    bool expirou = false;
    auto e = co_await eventos.receber_ate(prazo, &expirou);
    if (!e && expirou) co_return std::unexpected(erro_do_viewer::Outro{"o servidor não respondeu ao login a tempo"});
    if (!e) co_return std::unexpected(erro_do_viewer::Outro{"a sinalização caiu durante o login"});
    if (auto* ok = std::get_if<ev::LoginOk>(&*e)) {
      QOR_LOG_INFO(kAlvoConexao, "conta autenticada", log::campo("usuario", ok->nome));
      co_return std::expected<void, ErroDoViewer>{};
    }
    if (auto* erro = std::get_if<ev::Error>(&*e))
      co_return std::unexpected(
          erro_do_viewer::Outro{"login recusado: " + proto::depuracao(erro->code) + " — " + erro->detail});
  }
}

// The next event of a wait on the server, or how the wait failed: the
// deadline passed, or the stream ended.
net::awaitable<std::expected<transport::EventoDeSinalizacao, ErroDoViewer>> proximo_evento(
    transport::ReceptorDeSinalizacao& eventos, Relogio::time_point prazo, Relogio::duration espera) {
  bool expirou = false;
  auto e = co_await eventos.receber_ate(prazo, &expirou);
  if (!e && expirou) co_return std::unexpected(sem_resposta(espera));
  if (!e) co_return std::unexpected(erro_do_viewer::SinalizacaoCaiu{});
  co_return std::move(*e);
}

net::awaitable<std::expected<Aceite, ErroDoViewer>> retomar(const transport::Sinalizacao& s,
                                                            transport::ReceptorDeSinalizacao& eventos,
                                                            const Retomada& retomada, Relogio::duration espera) {
  auto enviado = s.retomar(retomada.sessao, retomada.token);
  if (!enviado) co_return std::unexpected(ErroDoViewer(enviado.error()));
  const auto prazo = Relogio::now() + espera;
  for (;;) {
    auto e = co_await proximo_evento(eventos, prazo, espera);
    if (!e) co_return std::unexpected(e.error());
    const auto* r = std::get_if<ev::Resumed>(&*e);
    const auto* pr = std::get_if<ev::PeerResumed>(&*e);
    const auto* suspensa = std::get_if<ev::SessionSuspended>(&*e);
    if (r && r->session == retomada.sessao) {
      QOR_LOG_INFO(kAlvoConexao, "sessão retomada sem novo prompt", log::campo("sessao", r->session.valor));
      co_return Aceite{r->session, r->outro};
    }
    if (pr && pr->session == retomada.sessao) {
      QOR_LOG_INFO(kAlvoConexao, "sessão retomada sem novo prompt", log::campo("sessao", pr->session.valor));
      co_return Aceite{pr->session, pr->outro};
    }
    if (suspensa && suspensa->session == retomada.sessao) {
      QOR_LOG_DEBUG(kAlvoConexao, "a sessão espera o outro lado; seguimos aguardando",
                    log::campo("segundos", suspensa->segundos));
    } else if (auto* c = std::get_if<ev::SessionClosed>(&*e)) {
      QOR_LOG_WARN(kAlvoConexao, "a sessão que tentávamos retomar já tinha acabado",
                   proto::campo_depuracao("reason", c->reason));
      co_return std::unexpected(erro_do_viewer::Recusada{});
    } else if (auto* erro = std::get_if<ev::Error>(&*e)) {
      co_return std::unexpected(erro_do_servidor(*erro));
    } else if (std::holds_alternative<ev::Disconnected>(*e)) {
      co_return std::unexpected(erro_do_viewer::SinalizacaoCaiu{});
    } else {
      QOR_LOG_DEBUG(kAlvoConexao, "evento ignorado durante a retomada", proto::campo_depuracao("outro", *e));
    }
  }
}

net::awaitable<std::expected<Aceite, ErroDoViewer>> pedir(const transport::Sinalizacao& s,
                                                          transport::ReceptorDeSinalizacao& eventos,
                                                          proto::PeerId host, Relogio::duration espera) {
  auto codecs = codecs_decodificaveis();
  QOR_LOG_INFO(kAlvoConexao, "anunciando o que este viewer decodifica", proto::campo_depuracao("codecs", codecs));
  auto enviado = s.pedir_conexao(host, std::move(codecs));
  if (!enviado) co_return std::unexpected(ErroDoViewer(enviado.error()));
  const auto prazo = Relogio::now() + espera;
  for (;;) {
    auto e = co_await proximo_evento(eventos, prazo, espera);
    if (!e) co_return std::unexpected(e.error());
    if (auto* r = std::get_if<ev::ConnectionResponse>(&*e)) {
      if (!r->accepted) co_return std::unexpected(erro_do_viewer::Recusada{});
      QOR_LOG_INFO(kAlvoConexao, "host aceitou; negociando canal direto", log::campo("sessao", r->session.valor));
      co_return Aceite{r->session, host};
    }
    if (auto* c = std::get_if<ev::SessionClosed>(&*e)) {
      QOR_LOG_WARN(kAlvoConexao, "sessão encerrada antes do aceite", proto::campo_depuracao("reason", c->reason));
      co_return std::unexpected(erro_do_viewer::Recusada{});
    }
    if (auto* erro = std::get_if<ev::Error>(&*e)) co_return std::unexpected(erro_do_servidor(*erro));
    if (std::holds_alternative<ev::Disconnected>(*e)) co_return std::unexpected(erro_do_viewer::SinalizacaoCaiu{});
    QOR_LOG_DEBUG(kAlvoConexao, "evento ignorado antes do aceite", proto::campo_depuracao("outro", *e));
  }
}

// What the direct channel gives before the record is assembled.
struct CanalDireto {
  std::unique_ptr<transport::CanalDeControle> canal;
  auth::ContextoHandshake identidades;
  Receptor<transport::QuadroRecebido> video;
  Receptor<transport::AudioRecebido> audio;
  TransporteDaSessao transporte;
  std::optional<Receptor<transport::PedidoDeReenvio>> reenvios;
};

struct Contexto {
  const PedidoDeConexao& pedido;
  const AjustesDaConexao& ajustes;
  const transport::Sinalizacao& sinalizacao;
  Aceite aceite;
  proto::PeerId viewer;
};

net::awaitable<std::expected<CanalDireto, ErroDeTransporte>> por_quic(const Contexto& c,
                                                                     transport::ConexaoQuicEstabelecida q) {
  auto ex = co_await net::this_coro::executor;
  auto recepcao = transport::abrir_recepcao_quic(transport::conexao_de_midia(q.conexao, ex), kCapacidadeDeVideo,
                                                 kCapacidadeDeAudio);
  auto identidades = transport::identidades_do_canal_quic(q.conexao, q.fingerprint, PapelDoPeer::Offerer,
                                                          c.aceite.sessao.valor, c.viewer, c.aceite.host);
  if (!identidades) co_return std::unexpected(identidades.error());
  auto stream = co_await q.conexao.abrir_bidi();
  if (!stream) co_return std::unexpected(transport::erro_quic("abrir stream: " + stream.error().texto()));
  auto fonte = fonte_do_segredo(c.pedido);
  auth::ContextoHandshake contexto = *identidades;
  auto canal = co_await transport::autenticar_canal_quic(std::move(*stream), PapelDoPeer::Offerer, std::move(fonte),
                                                         std::move(contexto));
  if (!canal) co_return std::unexpected(canal.error());
  auto sessao = std::make_shared<transport::SessaoQuic>(transport::SessaoQuic::nova(std::move(q.endpoint), q.conexao));
  QOR_LOG_INFO(kAlvoConexao, "autenticado; sessão QUIC estabelecida");
  co_return CanalDireto{std::move(*canal), std::move(*identidades), std::move(recepcao.video),
                        std::move(recepcao.audio), std::move(sessao), std::move(recepcao.reenvios)};
}

using CanalAberto = std::expected<transport::CanalDeDadosPendente, ErroDeTransporte>;

// The control channel's wait as a source of one event, so the set-up bounds
// it with a deadline on a channel and never races the wait itself.
net::awaitable<void> esperar_canal(std::shared_ptr<transport::PeerWebRtc> peer, Remetente<CanalAberto> saida) {
  auto r = co_await transport::aguardar_canal_de_controle(*peer);
  saida.tentar_enviar(std::move(r));
}

net::awaitable<std::expected<CanalDireto, ErroDoViewer>> por_webrtc(const Contexto& c,
                                                                   transport::ReceptorDeSinalizacao eventos) {
  auto ex = co_await net::this_coro::executor;
  auto criado = transport::criar_peer(ex, c.sinalizacao, c.sinalizacao.ice_servers, c.aceite.sessao.valor,
                                      PapelDoPeer::Offerer, c.ajustes.enderecos_locais);
  if (!criado) co_return std::unexpected(ErroDoViewer(criado.error()));
  std::shared_ptr<transport::PeerWebRtc> peer = std::move(*criado);
  // Receive-only video, then audio, in the offer.
  auto tracks = transport::receber_tracks(*peer, kCapacidadeDeVideo, kCapacidadeDeAudio);
  if (!tracks) co_return std::unexpected(ErroDoViewer(tracks.error()));
  iniciar_vigia(ex, peer, std::move(eventos)).destacar();
  auto offer = co_await transport::enviar_offer(*peer, false);
  if (!offer) co_return std::unexpected(ErroDoViewer(offer.error()));

  auto canal = criar_canal<CanalAberto>(ex);
  auto espera = Tarefa::iniciar(ex, esperar_canal(peer, std::move(canal.first)), "aguardar_canal_de_controle");
  bool expirou = false;
  auto aberto = co_await canal.second.receber_ate(Relogio::now() + c.pedido.espera, &expirou);
  if (!aberto) co_return std::unexpected(sem_resposta(c.pedido.espera));
  if (!*aberto) co_return std::unexpected(ErroDoViewer(aberto->error()));
  QOR_LOG_DEBUG(kAlvoConexao, "canal de controle aberto; iniciando SPAKE2");

  auto identidades = transport::ler_descricoes(*peer, c.viewer, c.aceite.host);
  if (!identidades) co_return std::unexpected(ErroDoViewer(identidades.error()));
  auto fonte = fonte_do_segredo(c.pedido);
  auth::ContextoHandshake contexto = *identidades;
  auto autenticado = co_await std::move(**aberto).autenticar(PapelDoPeer::Offerer, std::move(fonte),
                                                             std::move(contexto));
  if (!autenticado) co_return std::unexpected(ErroDoViewer(autenticado.error()));
  QOR_LOG_INFO(kAlvoConexao, "autenticado; sessão estabelecida");
  co_return CanalDireto{std::move(*autenticado), std::move(*identidades), std::move(tracks->video),
                        std::move(tracks->audio), std::move(peer), std::nullopt};
}

bool recai_no_webrtc(const ErroDeTransporte& e) {
  return e.eh<transport::erro::OutroLadoDesistiuDoQuic>() || e.eh<transport::erro::Quic>();
}

}  // namespace

net::awaitable<Resultado> estabelecer_conexao(const PedidoDeConexao& pedido, const std::optional<Retomada>& retomada,
                                              const AjustesDaConexao& ajustes) {
  auto aberta = co_await transport::abrir_sinalizacao(std::nullopt, pedido.url, pedido.certificado, pedido.token,
                                                      ajustes.sinalizacao);
  if (!aberta) co_return std::unexpected(ErroDoViewer(aberta.error()));
  transport::Sinalizacao sinalizacao = std::move(aberta->first);
  transport::ReceptorDeSinalizacao eventos = std::move(aberta->second);
  const proto::PeerId viewer = sinalizacao.assigned_id;

  if (pedido.conta) {
    auto entrou = co_await entrar(sinalizacao, eventos, *pedido.conta, pedido.espera);
    if (!entrou) co_return std::unexpected(entrou.error());
  }
  QOR_LOG_INFO(kAlvoConexao, "registrado; pedindo conexão", log::campo("id", viewer.formatado()),
               log::campo("host", pedido.host.formatado()));

  std::expected<Aceite, ErroDoViewer> aceite = std::unexpected(erro_do_viewer::SinalizacaoCaiu{});
  if (retomada)
    aceite = co_await retomar(sinalizacao, eventos, *retomada, pedido.espera);
  else
    aceite = co_await pedir(sinalizacao, eventos, pedido.host, pedido.espera);
  if (!aceite) co_return std::unexpected(aceite.error());

  // The QUIC routine and the WebRTC peer each hold a clone; the record
  // keeps one too.
  transport::Sinalizacao clone = sinalizacao;
  Contexto contexto{pedido, ajustes, clone, *aceite, viewer};
  std::optional<CanalDireto> direto;
  if (sinalizacao.rendezvous || sinalizacao.rendezvous_v6) {
    QOR_LOG_INFO(kAlvoConexao, "rendezvous advertido; estabelecendo por QUIC");
    auto ex = co_await net::this_coro::executor;
    auto saidas = iniciar_separador(ex, std::move(eventos));
    transport::SinalizacaoPorHandle<transport::Sinalizacao> para_o_quic(clone);
    transport::PedidoDeConexaoQuic pedido_quic{kEsperaDosCandidatos, sinalizacao.rendezvous, sinalizacao.rendezvous_v6,
                                               sinalizacao.relay, aceite->sessao, false};
    auto quic = co_await transport::conectar_quic(pedido_quic, para_o_quic, saidas.payloads, ajustes.quic);
    std::expected<CanalDireto, ErroDeTransporte> por_q = std::unexpected(transport::erro::SessaoEncerrada{});
    if (quic) por_q = co_await por_quic(contexto, std::move(*quic));
    if (quic && por_q) {
      // The splitter goes on draining the stream with nobody to feed.
      saidas.payloads.fechar();
      saidas.eventos.fechar();
      direto = std::move(*por_q);
    } else {
      // A wrong password, a refusal or a closed signalling connection is
      // not mended by another transport.
      const ErroDeTransporte& erro = quic ? por_q.error() : quic.error();
      if (!recai_no_webrtc(erro)) co_return std::unexpected(ErroDoViewer(erro));
      QOR_LOG_WARN(kAlvoConexao, "QUIC não estabeleceu; devolvendo para o WebRTC", log::campo("erro", erro));
      saidas.payloads.fechar();
      eventos = std::move(saidas.eventos);
      (void)clone.enviar_relay(aceite->sessao, proto::RelayPayload{proto::RelayPayload::QuicDesistiu{}});
      QOR_LOG_WARN(kAlvoConexao, "QUIC não estabeleceu; caindo para WebRTC");
    }
  }
  if (!direto) {
    auto w = co_await por_webrtc(contexto, std::move(eventos));
    if (!w) co_return std::unexpected(w.error());
    direto = std::move(*w);
  }
  co_return ConexaoEstabelecida{std::move(clone),
                                direto->identidades.fp_host,
                                direto->identidades.fp_viewer,
                                std::move(direto->canal),
                                std::move(direto->video),
                                std::move(direto->audio),
                                std::move(direto->transporte),
                                std::move(direto->reenvios),
                                aceite->sessao,
                                aceite->host};
}

net::awaitable<Resultado> conectar_ao_host(const PedidoDeConexao& pedido, const AjustesDaConexao& ajustes) {
  const std::optional<Retomada> nenhuma;
  co_return co_await estabelecer_conexao(pedido, nenhuma, ajustes);
}

}  // namespace qor::viewer
