#include "qor-host/sessao/atender_sessao.hpp"

#include <memory>
#include <string>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-host/sessao/bombear_sinalizacao.hpp"
#include "qor-host/sessao/fora_do_runtime.hpp"
#include "qor-host/sessao/laco_da_sessao.hpp"
#include "qor-host/sessao/registro_da_sessao.hpp"
#include "qor-transport/midia/midia_quic_conexao_quic.hpp"
#include "qor-transport/midia/midia_quic_monitor.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/quic/sessao_quic.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"
#include "qor-transport/webrtc/webrtc_audio.hpp"
#include "qor-transport/webrtc/webrtc_video.hpp"

namespace qor::host {

namespace {

namespace net = boost::asio;
using Resultado = std::expected<void, ErroDoHost>;
using transport::ErroDeTransporte;
using transport::PapelDoPeer;
constexpr std::string_view kAlvo = "qor_host::sessao";

ErroDoHost do_transporte(ErroDeTransporte e) { return ErroDoHost{ErroDoHost::Transporte{std::move(e)}}; }

void auditar(const ParametrosDaSessao& p, session::AcaoAuditada acao) { registrar_evento_da_sessao(p, acao); }

// The key exchange may run twice (QUIC, then WebRTC); each run takes its own
// copy of the secret.
auth::FonteDoSegredo copia_do_segredo(const auth::FonteDoSegredo& f) {
  if (auto* s = std::get_if<auth::FonteDoSegredo::Senha>(&f.v)) return auth::FonteDoSegredo::senha(s->senha);
  if (auto* s = std::get_if<auth::FonteDoSegredo::Segredo>(&f.v))
    return auth::FonteDoSegredo::segredo(s->segredo.clonar());
  return auth::FonteDoSegredo{std::get<auth::FonteDoSegredo::SemSenha>(f.v)};
}

// The host's sound: the audio thread's handle and its frames, or neither.
struct Som {
  std::optional<AudioDoHost> audio;
  std::optional<Receptor<QuadroDeAudio>> quadros;
};

Som iniciar_som(const ParametrosDaSessao& p, const AmbienteDaSessao& a, const net::any_io_executor& ex) {
  if (!p.compartilhar_audio) {
    QOR_LOG_INFO(kAlvo, "compartilhamento de áudio desligado nesta máquina; sessão sem som");
    return {};
  }
  auto r = a.iniciar_audio(ex);
  if (!r) {
    QOR_LOG_WARN(kAlvo, "não foi possível iniciar a captura de áudio; sessão sem som",
                 log::campo("erro", r.error().texto()));
    return {};
  }
  return Som{std::move(r->first), std::move(r->second)};
}

// Its frames' receiver is gone with the loop; the join waits for the thread
// to notice.
net::awaitable<void> parar_som(Som& som) {
  som.quadros.reset();
  if (!som.audio) co_return;
  auto audio = std::make_shared<AudioDoHost>(std::move(*som.audio));
  som.audio.reset();
  std::function<void()> juntar = [audio]() mutable { audio.reset(); };
  audio.reset();
  co_await fora_do_runtime(std::move(juntar));
}

// Steps A, the loop and the end, the same on both roads.
net::awaitable<Resultado> rodar_sessao(ParametrosDaSessao& p, const transport::Sinalizacao& s,
                                       const AmbienteDaSessao& a, std::shared_ptr<transport::CanalDeControle> canal,
                                       std::unique_ptr<video::Codificador> codificador,
                                       std::shared_ptr<transport::EnvioDeVideo> video,
                                       std::shared_ptr<transport::EnvioDeAudio> audio,
                                       Receptor<transport::EventoDeRede> rede) {
  auto ex = co_await net::this_coro::executor;
  Som som = iniciar_som(p, a, ex);
  MeiosDaSessao meios{std::move(canal),  std::move(codificador), std::move(video),
                      std::move(audio), std::move(som.quadros),  std::move(rede)};
  som.quadros.reset();
  auto fim = co_await laco_da_sessao_do_host(p, meios, a);
  co_await parar_som(som);
  auditar(p, session::AcaoAuditada{session::AcaoAuditada::Desconectado{}});
  (void)s.desconectar(proto::SessionId{p.id_da_sessao});
  co_return fim;
}

// Reports of the datagram queue as the loop takes them: the target bitrate
// as the bandwidth.
net::awaitable<void> traduzir_leituras(Receptor<transport::LeituraDaFila> leituras,
                                       Remetente<transport::EventoDeRede> rede) {
  while (auto l = co_await leituras.receber()) {
    transport::EventoDeRede e{transport::evento_de_rede::Relatorio{l->alvo_bps, l->perda}};
    const bool entregue = co_await rede.enviar(std::move(e));
    if (!entregue) co_return;
  }
}

struct QuicAutenticado {
  transport::ConexaoQuicEstabelecida conexao;
  std::unique_ptr<transport::CanalDeControle> canal;
};

// Steps 3 to 6 of the QUIC road.
net::awaitable<std::expected<QuicAutenticado, ErroDeTransporte>> estabelecer_quic(
    const ParametrosDaSessao& p, const transport::Sinalizacao& s, Receptor<proto::RelayPayload>& relays,
    const AmbienteDaSessao& a) {
  transport::PedidoDeConexaoQuic pedido;
  pedido.rendezvous = s.rendezvous;
  pedido.rendezvous_v6 = s.rendezvous_v6;
  pedido.relay = s.relay;
  pedido.sessao = proto::SessionId{p.id_da_sessao};
  pedido.lado = true;
  transport::SinalizacaoPorHandle<transport::Sinalizacao> para_o_quic(s);
  auto conectada = co_await transport::conectar_quic(pedido, para_o_quic, relays, a.quic);
  if (!conectada) co_return std::unexpected(conectada.error());
  auto contexto = transport::identidades_do_canal_quic(conectada->conexao, conectada->fingerprint,
                                                       PapelDoPeer::Answerer, p.id_da_sessao, p.viewer, p.meu_id);
  if (!contexto) co_return std::unexpected(contexto.error());
  auto stream = co_await conectada->conexao.aceitar_bidi();
  if (!stream) co_return std::unexpected(transport::erro_quic("aceitar stream: " + stream.error().texto()));
  auto fonte = copia_do_segredo(p.segredo);
  auth::ContextoHandshake identidades = std::move(*contexto);
  auto canal = co_await transport::autenticar_canal_quic(std::move(*stream), PapelDoPeer::Answerer, std::move(fonte),
                                                         std::move(identidades));
  if (!canal) co_return std::unexpected(canal.error());
  co_return QuicAutenticado{std::move(*conectada), std::move(*canal)};
}

using Pendente = std::expected<transport::CanalDeDadosPendente, ErroDeTransporte>;

net::awaitable<void> esperar_canal(std::shared_ptr<transport::PeerWebRtc> peer, std::shared_ptr<std::optional<Pendente>> saida,
                                   Remetente<bool> pronto) {
  auto r = co_await transport::aguardar_canal_de_controle(*peer);
  saida->emplace(std::move(r));
  pronto.tentar_enviar(true);
}

net::awaitable<void> prazo_do_canal(transport::RelogioDeEspera& relogio, Remetente<bool> pronto) {
  const bool venceu = co_await relogio.dormir(kEsperaDoCanalDeDados);
  if (venceu) pronto.tentar_enviar(false);
}

// The viewer's control data channel, for at most 30 s on the session clock.
net::awaitable<Pendente> aguardar_canal_com_prazo(std::shared_ptr<transport::PeerWebRtc> peer,
                                                  transport::RelogioDeEspera& relogio) {
  auto ex = co_await net::this_coro::executor;
  auto canal = criar_canal<bool>(ex, {.mensagens = 2});
  auto saida = std::make_shared<std::optional<Pendente>>();
  Tarefa espera = Tarefa::iniciar(ex, esperar_canal(peer, saida, canal.first), "canal de controle do WebRTC");
  Tarefa prazo = Tarefa::iniciar(ex, prazo_do_canal(relogio, canal.first), "prazo do canal de controle");
  auto pronto = co_await canal.second.receber();
  if (!pronto.value_or(false) || !*saida) co_return std::unexpected(ErroDeTransporte(transport::erro::SessaoEncerrada{}));
  co_return std::move(**saida);
}

std::string_view tipo_de_midia(proto::CodecKind c) { return c == proto::CodecKind::H264 ? "video/H264" : "video/VP8"; }

net::awaitable<Resultado> atender_via_webrtc(ParametrosDaSessao& p, const transport::Sinalizacao& s,
                                             Receptor<proto::RelayPayload>& relays, const AmbienteDaSessao& a) {
  auto ex = co_await net::this_coro::executor;
  auto criado = transport::criar_peer(ex, s, s.ice_servers, p.id_da_sessao, PapelDoPeer::Answerer, a.enderecos_locais);
  if (!criado) co_return std::unexpected(do_transporte(criado.error()));
  std::shared_ptr<transport::PeerWebRtc> peer = std::move(*criado);

  auto codificador = a.abrir_codificador(p.tela, p.fps, p.bitrate, p.codecs);
  if (!codificador) co_return std::unexpected(codificador.error());
  const std::string_view tipo = tipo_de_midia((*codificador)->codec());

  auto track_de_video = transport::adicionar_track_de_video(*peer, tipo);
  if (!track_de_video) co_return std::unexpected(do_transporte(track_de_video.error()));
  auto rede = criar_canal<transport::EventoDeRede>(ex, {.mensagens = 8});
  // The drains end with the session: they hold the tracks, which hold the
  // peer connection open.
  Tarefa rtcp_do_video =
      Tarefa::iniciar(ex, transport::drenar_rtcp_de_video(*track_de_video, std::move(rede.first)), "RTCP do vídeo");
  auto envio_de_video = std::make_shared<transport::EnvioDeVideoWebRtc>(*track_de_video);

  auto track_de_audio = transport::adicionar_track_de_audio(*peer);
  if (!track_de_audio) co_return std::unexpected(do_transporte(track_de_audio.error()));
  Tarefa rtcp_do_audio = Tarefa::iniciar(ex, transport::drenar_rtcp_de_audio(*track_de_audio), "RTCP do áudio");
  auto envio_de_audio = std::make_shared<transport::EnvioDeAudioWebRtc>(*track_de_audio);

  Tarefa bomba = Tarefa::iniciar(ex, bombear_sinalizacao_da_sessao(peer, std::move(relays)), "sinalização da sessão");

  auto pendente = co_await aguardar_canal_com_prazo(peer, a.relogio_da_sessao());
  if (!pendente) co_return std::unexpected(do_transporte(pendente.error()));
  auto contexto = transport::ler_descricoes(*peer, p.viewer, p.meu_id);
  if (!contexto) co_return std::unexpected(do_transporte(contexto.error()));
  auto fonte = copia_do_segredo(p.segredo);
  auth::ContextoHandshake identidades = std::move(*contexto);
  auto canal = co_await std::move(*pendente).autenticar(PapelDoPeer::Answerer, std::move(fonte), std::move(identidades));
  if (!canal) {
    auditar(p, session::AcaoAuditada{session::AcaoAuditada::AutenticacaoFalhou{}});
    QOR_LOG_WARN(kAlvo, "handshake recusado", log::campo("erro", canal.error().texto()));
    co_return std::unexpected(do_transporte(canal.error()));
  }
  auditar(p, session::AcaoAuditada{session::AcaoAuditada::Autenticado{}});
  QOR_LOG_INFO(kAlvo, "sessão autenticada", log::campo("viewer", p.viewer.formatado()));

  std::shared_ptr<transport::CanalDeControle> controle = std::move(*canal);
  std::shared_ptr<transport::EnvioDeVideo> video = std::move(envio_de_video);
  std::shared_ptr<transport::EnvioDeAudio> audio = std::move(envio_de_audio);
  auto fim = co_await rodar_sessao(p, s, a, std::move(controle), std::move(*codificador), std::move(video),
                                   std::move(audio), std::move(rede.second));
  co_return fim;
}

}  // namespace

net::awaitable<std::optional<Resultado>> atender_via_quic(ParametrosDaSessao& p, const transport::Sinalizacao& s,
                                                          Receptor<proto::RelayPayload>& relays,
                                                          const AmbienteDaSessao& a) {
  using R = std::optional<Resultado>;
  if (!s.rendezvous && !s.rendezvous_v6)
    co_return R(std::unexpected(do_transporte(transport::erro_quic("rendezvous ausente"))));
  auto codificador = a.abrir_codificador(p.tela, p.fps, p.bitrate, p.codecs);
  if (!codificador) co_return R(std::unexpected(codificador.error()));
  const bool h264 = (*codificador)->codec() == proto::CodecKind::H264;

  auto quic = co_await estabelecer_quic(p, s, relays, a);
  if (!quic) {
    const ErroDeTransporte& e = quic.error();
    QOR_LOG_WARN(kAlvo, "sessão QUIC não estabeleceu", log::campo("erro", e.texto()));
    if (e.eh<transport::erro::SenhaIncorreta>())
      auditar(p, session::AcaoAuditada{session::AcaoAuditada::AutenticacaoFalhou{}});
    if (e.eh<transport::erro::OutroLadoDesistiuDoQuic>() || e.eh<transport::erro::Quic>()) co_return R();
    co_return R(std::unexpected(do_transporte(e)));
  }

  auto ex = co_await net::this_coro::executor;
  auto midia = transport::conexao_de_midia(quic->conexao.conexao, ex);
  auto estatisticas = std::make_shared<transport::EstatisticasDaFila>();
  auto envio_de_video = transport::EnvioDeVideoQuic::criar(midia, h264, estatisticas);
  if (!envio_de_video) co_return R(std::unexpected(do_transporte(envio_de_video.error())));
  auto envio_de_audio = transport::EnvioDeAudioQuic::criar(midia);
  if (!envio_de_audio) co_return R(std::unexpected(do_transporte(envio_de_audio.error())));
  auto rede = criar_canal<transport::EventoDeRede>(ex, {.mensagens = transport::kCapacidadeDasLeituras});
  auto leituras = transport::vigiar_fila_de_datagramas(midia, estatisticas);
  iniciar_destacada(ex, traduzir_leituras(std::move(leituras), std::move(rede.first)), "leituras da fila");
  transport::vigiar_fechamento_quic(quic->conexao.conexao, "host", std::nullopt);
  auditar(p, session::AcaoAuditada{session::AcaoAuditada::Autenticado{}});
  QOR_LOG_INFO(kAlvo, "sessão QUIC autenticada", log::campo("viewer", p.viewer.formatado()));

  // Named in the types the session takes: g++ 12 destroys a converted
  // temporary handed to a coroutine twice.
  std::shared_ptr<transport::CanalDeControle> controle = std::move(quic->canal);
  std::shared_ptr<transport::EnvioDeVideo> video = std::move(*envio_de_video);
  std::shared_ptr<transport::EnvioDeAudio> audio = std::move(*envio_de_audio);
  auto fim = co_await rodar_sessao(p, s, a, std::move(controle), std::move(*codificador), std::move(video),
                                   std::move(audio), std::move(rede.second));
  // The connection goes with the endpoint; the viewer sees it close.
  quic->conexao.conexao.fechar(transport::kCodigoDeEncerramento, transport::kMotivoDeEncerramento);
  co_return R(std::move(fim));
}

net::awaitable<Resultado> atender_sessao(ParametrosDaSessao parametros, transport::Sinalizacao sinalizacao,
                                         Receptor<proto::RelayPayload> relays, const AmbienteDaSessao& ambiente) {
  if (parametros.tentar_quic) {
    auto quic = co_await atender_via_quic(parametros, sinalizacao, relays, ambiente);
    if (quic) co_return std::move(*quic);
    const proto::RelayPayload desisto{proto::RelayPayload::QuicDesistiu{}};
    (void)sinalizacao.enviar_relay(proto::SessionId{parametros.id_da_sessao}, desisto);
    QOR_LOG_WARN(kAlvo, "QUIC não estabeleceu; caindo para WebRTC");
  }
  auto fim = co_await atender_via_webrtc(parametros, sinalizacao, relays, ambiente);
  co_return fim;
}

net::awaitable<Resultado> atender_sessao(ParametrosDaSessao parametros, transport::Sinalizacao sinalizacao,
                                         Receptor<proto::RelayPayload> relays) {
  const AmbienteDaSessao ambiente;
  auto fim = co_await atender_sessao(std::move(parametros), std::move(sinalizacao), std::move(relays), ambiente);
  co_return fim;
}

}  // namespace qor::host
