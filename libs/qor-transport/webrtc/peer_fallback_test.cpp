#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include "qor-transport/quic/conectar_quic.hpp"
#include "qor-transport/webrtc/peer_apoio_test.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using boost::asio::experimental::awaitable_operators::operator&&;

// Each side's relays reach the other side's payload channel, which the QUIC
// set-up reads first and the WebRTC signalling handler afterwards.
struct Lado {
  Sinalizacao sinalizacao;
  Receptor<proto::RelayPayload> payloads;
};

std::pair<Lado, Lado> ligar_lados(asio::any_io_executor ex) {
  auto [cmd_v, rx_cmd_v] = criar_canal<proto::ClientMessage>(ex);
  auto [cmd_h, rx_cmd_h] = criar_canal<proto::ClientMessage>(ex);
  auto [pay_v, rx_pay_v] = criar_canal<proto::RelayPayload>(ex);
  auto [pay_h, rx_pay_h] = criar_canal<proto::RelayPayload>(ex);
  auto encaminhar = [ex](Receptor<proto::ClientMessage> de, Remetente<proto::RelayPayload> para) {
    asio::co_spawn(
        ex,
        [de = std::move(de), para = std::move(para)]() mutable -> asio::awaitable<void> {
          for (;;) {
            auto m = co_await de.receber();
            if (!m) break;
            if (auto* r = std::get_if<proto::ClientMessage::Relay>(&m->v))
              if (auto p = proto::relay_de_valor(r->payload)) para.tentar_enviar(std::move(*p));
          }
        },
        asio::detached);
  };
  encaminhar(std::move(rx_cmd_v), std::move(pay_h));
  encaminhar(std::move(rx_cmd_h), std::move(pay_v));
  auto canal = [](Remetente<proto::ClientMessage> tx) {
    return Sinalizacao::Canal{std::move(tx), std::make_shared<TokensDeRelay>(), std::make_shared<TokensDeRetomada>(),
                              std::make_shared<std::atomic<bool>>(false), false};
  };
  return {Lado{Sinalizacao(proto::ServerMessage::Welcome{}, canal(std::move(cmd_v))), std::move(rx_pay_v)},
          Lado{Sinalizacao(proto::ServerMessage::Welcome{}, canal(std::move(cmd_h))), std::move(rx_pay_h)}};
}

// The session's signalling handler, over what is left in the channel.
asio::awaitable<void> bombear(Receptor<proto::RelayPayload> payloads, std::shared_ptr<PeerWebRtc> peer,
                              std::shared_ptr<std::atomic<bool>> fim) {
  while (!*fim) {
    auto p = co_await payloads.receber_ate(std::chrono::steady_clock::now() + 50ms);
    if (!p) continue;
    auto r = co_await tratar_sinal_webrtc(*peer, *p);
    EXPECT_TRUE(r) << r.error().texto();
  }
}

// The viewer's and the host's WebRTC steps up to one control message.
asio::awaitable<void> sessao_webrtc(PeerWebRtc& viewer, PeerWebRtc& host) {
  EXPECT_TRUE(co_await enviar_offer(viewer, false));
  auto cv = co_await aguardar_canal_de_controle(viewer);
  auto ch = co_await aguardar_canal_de_controle(host);
  EXPECT_TRUE(cv && ch);
  if (!cv || !ch) co_return;
  auto xv = ler_descricoes(viewer, teste::id(111111111), teste::id(222222222));
  auto xh = ler_descricoes(host, teste::id(111111111), teste::id(222222222));
  EXPECT_TRUE(xv && xh);
  if (!xv || !xh) co_return;
  auto r = co_await (std::move(*cv).autenticar(PapelDoPeer::Offerer, teste::segredo(3), *xv) &&
                     std::move(*ch).autenticar(PapelDoPeer::Answerer, teste::segredo(3), *xh));
  auto& av = std::get<0>(r);
  auto& ah = std::get<1>(r);
  EXPECT_TRUE(av && ah);
  if (!av || !ah) co_return;
  const std::vector<std::uint8_t> mensagem{1, 2, 3};
  EXPECT_TRUE(co_await (*av)->enviar(mensagem));
  EXPECT_EQ(co_await (*ah)->receber(), mensagem);
}

PedidoDeConexaoQuic pedido(bool host) {
  PedidoDeConexaoQuic p;
  // No rendezvous: QUIC finds no path and gives up.
  p.rendezvous = std::nullopt;
  p.sessao = proto::SessionId{teste::kSessao};
  p.lado = host;
  p.espera_dos_candidatos = 300ms;
  return p;
}

AjustesDaConexaoQuic ajustes() {
  AjustesDaConexaoQuic a;
  a.tempos.rendezvous_tentativas = 1;
  a.tempos.rendezvous_primeira_espera = 50ms;
  a.tempos.prazo_da_corrida = 300ms;
  a.tempos.prazo_do_relay = 300ms;
  return a;
}

TEST(FallbackParaWebRtc, QuicFalhaEOsDoisLadosSeguemPeloWebRtcAteUmCanalAutenticado) {
  teste::Laco laco;
  auto ex = laco.executor();
  auto lados = ligar_lados(ex);
  auto& viewer = lados.first;
  auto& host = lados.second;
  laco.executar([&]() -> asio::awaitable<void> {
    SinalizacaoPorHandle<Sinalizacao> sv(viewer.sinalizacao), sh(host.sinalizacao);
    const proto::RelayPayload desisto{proto::RelayPayload::QuicDesistiu{}};
    // The host's QUIC set-up fails and it gives QUIC up.
    auto qh = co_await conectar_quic(pedido(true), sh, host.payloads, ajustes());
    EXPECT_FALSE(qh);
    if (qh) co_return;
    EXPECT_TRUE(host.sinalizacao.enviar_relay(proto::SessionId{teste::kSessao}, desisto));
    // The viewer's ends with the host's giving up, or with its own failure
    // when that comes first; then it gives up too.
    auto qv = co_await conectar_quic(pedido(false), sv, viewer.payloads, ajustes());
    EXPECT_FALSE(qv);
    if (qv) co_return;
    if (!qv.error().eh<erro::OutroLadoDesistiuDoQuic>()) {
      EXPECT_TRUE(qv.error().eh<erro::Quic>()) << qv.error().texto();
      EXPECT_TRUE(viewer.sinalizacao.enviar_relay(proto::SessionId{teste::kSessao}, desisto));
    }

    auto pv = criar_peer(ex, viewer.sinalizacao, {}, teste::kSessao, PapelDoPeer::Offerer, {"127.0.0.1"});
    auto ph = criar_peer(ex, host.sinalizacao, {}, teste::kSessao, PapelDoPeer::Answerer, {"127.0.0.1"});
    EXPECT_TRUE(pv && ph);
    if (!pv || !ph) co_return;
    auto fim = std::make_shared<std::atomic<bool>>(false);
    asio::co_spawn(ex, bombear(std::move(viewer.payloads), *pv, fim), asio::detached);
    asio::co_spawn(ex, bombear(std::move(host.payloads), *ph, fim), asio::detached);
    co_await sessao_webrtc(**pv, **ph);
    *fim = true;
  });
}

}  // namespace
}  // namespace qor::transport
