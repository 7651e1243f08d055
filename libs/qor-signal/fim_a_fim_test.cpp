// The first milestone end to end: qorbridge-servidor on loopback, a host and
// a viewer that meet through it, set up QUIC through the rendezvous and the
// relay it announces, run the key exchange and exchange control messages.
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-base/canal.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-control/controle.hpp"
#include "qor-proto/endereco_asio.hpp"
#include "qor-proto/session_password.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/quic/conectar_quic.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"

namespace qor::signal {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using transport::ErroDeTransporte;

const proto::PeerId kHost = *proto::PeerId::novo(987654321);

using testes::ProcessoDoServidor;

// The set-up's view of the signalling client; with a black hole given, every
// announced candidate list is replaced by it, so no punch reaches the peer.
class SinalizacaoDoTeste final : public transport::SinalizacaoDaConexaoQuic {
 public:
  SinalizacaoDoTeste(const transport::Sinalizacao& s, std::optional<proto::EnderecoSocket> buraco)
      : s_(s), buraco_(buraco) {}
  std::expected<void, ErroDeTransporte> enviar_relay(proto::SessionId sessao,
                                                     const proto::RelayPayload& payload) const override {
    auto p = payload;
    if (auto* q = std::get_if<proto::RelayPayload::QuicEndpoint>(&p.v); q && buraco_) q->candidatos = {*buraco_};
    return s_.enviar_relay(sessao, p);
  }
  std::optional<proto::TokenDeRelay> token_de_relay(proto::SessionId sessao) const override {
    return s_.token_de_relay(sessao);
  }

 private:
  const transport::Sinalizacao& s_;
  std::optional<proto::EnderecoSocket> buraco_;
};

// The relay payloads of one session out of a client's events.
net::awaitable<void> separar_payloads(transport::ReceptorDeSinalizacao& eventos,
                                      Remetente<proto::RelayPayload> payloads) {
  for (;;) {
    auto e = co_await eventos.receber();
    if (!e || std::holds_alternative<transport::evento::Disconnected>(*e)) co_return;
    if (auto* r = std::get_if<transport::evento::Relay>(&*e)) payloads.tentar_enviar(std::move(r->payload));
  }
}

struct Desfecho {
  std::string texto;              // "ok" and what came from the other side, or the error
  bool senha_incorreta = false;
};

// One side after the connection: the key exchange, then one control message each way.
net::awaitable<Desfecho> usar_conexao(transport::ConexaoQuicEstabelecida c, bool host, proto::SessionId sessao,
                                      proto::PeerId viewer, std::string_view senha) {
  using transport::PapelDoPeer;
  auto papel = host ? PapelDoPeer::Answerer : PapelDoPeer::Offerer;
  std::expected<transport::StreamBidi, ErroDeTransporte> stream = std::unexpected(transport::erro::SessaoEncerrada{});
  if (host)
    stream = co_await c.conexao.aceitar_bidi();
  else
    stream = co_await c.conexao.abrir_bidi();
  if (!stream) co_return Desfecho{"stream: " + stream.error().texto()};
  auto ctx = transport::identidades_do_canal_quic(c.conexao, c.fingerprint, papel, sessao.valor, viewer, kHost);
  if (!ctx) co_return Desfecho{"contexto: " + ctx.error().texto()};
  auto fonte = auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input(senha));
  auto canal = co_await transport::autenticar_canal_quic(std::move(*stream), papel, std::move(fonte), std::move(*ctx));
  if (!canal) co_return Desfecho{canal.error().texto(), canal.error().eh<transport::erro::SenhaIncorreta>()};

  control::Controle minha = host ? control::Controle{control::Controle::Tela{1920, 1080, 0, 0, "tela"}}
                                 : control::Controle{control::Controle::Redimensionou{1280, 720}};
  auto texto = minha.codificar();
  if (!texto) co_return Desfecho{"a mensagem de controle não se codificou"};
  auto enviado = co_await (*canal)->enviar(std::vector<std::uint8_t>(texto->begin(), texto->end()));
  if (!enviado) co_return Desfecho{"envio: " + enviado.error().texto()};
  auto recebida = co_await (*canal)->receber();
  if (!recebida) co_return Desfecho{"nada recebido"};
  // The viewer ends the connection; on both sides the channel's reader then
  // ends by itself before the channel goes.
  if (!host) c.conexao.fechar(0, "fim");
  while (co_await (*canal)->receber()) {
  }
  co_await c.conexao.fechamento();
  auto controle = control::Controle::decodificar(std::span<const std::uint8_t>(*recebida));
  if (!controle) co_return Desfecho{"mensagem de controle ilegível"};
  if (auto* t = std::get_if<control::Controle::Tela>(&controle->v)) co_return Desfecho{"ok tela " + std::to_string(t->largura)};
  if (auto* r = std::get_if<control::Controle::Redimensionou>(&controle->v))
    co_return Desfecho{"ok redimensionou " + std::to_string(r->largura)};
  co_return Desfecho{"outra mensagem de controle"};
}

struct Encontro {
  std::string linha;  // what the server printed once listening
  Desfecho host, viewer;
  std::vector<std::string> log;
};

// A server of its own; host and viewer meet through it and set up their
// session. Once both are done the server is stopped, which ends both
// clients, so nothing is left running on the context.
Encontro encontrar(std::string_view senha_do_host, std::string_view senha_do_viewer, bool furo_bloqueado) {
  Encontro encontro;
  auto servidor = std::make_unique<ProcessoDoServidor>();
  encontro.linha = servidor->linha;
  auto url = servidor->campo("escutando ");
  if (!encontro.linha.starts_with("escutando ")) return encontro;

  std::mutex mutex;
  log::instalar_em_funcao(*log::Filtro::ler("info"), [&](std::string_view l) {
    std::lock_guard g(mutex);
    encontro.log.emplace_back(l);
  });

  net::io_context ctx;
  // A bound socket nobody reads: punches sent there go nowhere.
  net::ip::udp::socket buraco(ctx, net::ip::udp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  std::optional<proto::EnderecoSocket> desvio;
  if (furo_bloqueado) desvio = proto::de_endpoint(buraco.local_endpoint());

  transport::AjustesDaConexaoQuic ajustes;
  ajustes.aceitar_loopback = true;
  ajustes.tempos.prazo_do_furo = 400ms;
  ajustes.tempos.prazo_da_corrida = 3s;
  ajustes.tempos.prazo_do_relay = 3s;

  // The viewer asks only once the host is registered.
  auto [host_pronto, espera_do_host] = criar_canal<bool>(ctx.get_executor());
  int terminados = 0;
  auto terminou = [&] {
    if (++terminados == 2) servidor.reset();
  };

  auto lado = [&](bool host) -> net::awaitable<Desfecho> {
    if (!host) co_await espera_do_host.receber();
    auto r = co_await transport::abrir_sinalizacao(host ? std::optional(kHost) : std::nullopt, url, std::nullopt,
                                                   std::nullopt);
    if (host) host_pronto.tentar_enviar(true);
    if (!r) co_return Desfecho{"sinalização: " + r.error().texto()};
    auto& [s, eventos] = *r;
    proto::SessionId sessao;
    proto::PeerId viewer = s.assigned_id;
    if (host) {
      auto e = co_await eventos.receber_ate(std::chrono::steady_clock::now() + 10s);
      auto* pedido = e ? std::get_if<transport::evento::ConnectionRequest>(&*e) : nullptr;
      if (!pedido) co_return Desfecho{"o pedido de conexão não veio"};
      sessao = pedido->session;
      viewer = pedido->from;
      if (!s.responder(sessao, true)) co_return Desfecho{"responder falhou"};
    } else {
      if (!s.pedir_conexao(kHost, {proto::CodecKind::H264})) co_return Desfecho{"pedir falhou"};
      auto e = co_await eventos.receber_ate(std::chrono::steady_clock::now() + 10s);
      auto* resposta = e ? std::get_if<transport::evento::ConnectionResponse>(&*e) : nullptr;
      if (!resposta || !resposta->accepted) co_return Desfecho{"a resposta não veio"};
      sessao = resposta->session;
    }

    auto ex = co_await net::this_coro::executor;
    auto [remetente, payloads] = criar_canal<proto::RelayPayload>(ex);
    auto separador = Tarefa::iniciar(ex, separar_payloads(eventos, std::move(remetente)), "separar_payloads");
    transport::PedidoDeConexaoQuic pedido;
    pedido.rendezvous = s.rendezvous;
    pedido.rendezvous_v6 = s.rendezvous_v6;
    pedido.relay = s.relay;
    pedido.sessao = sessao;
    pedido.lado = host;
    SinalizacaoDoTeste sinalizacao(s, desvio);
    auto c = co_await transport::conectar_quic(pedido, sinalizacao, payloads, ajustes);
    if (!c) co_return Desfecho{"quic: " + c.error().texto()};
    co_return co_await usar_conexao(std::move(*c), host, sessao, viewer, host ? senha_do_host : senha_do_viewer);
  };
  auto rodar_lado = [&](bool host, Desfecho& destino) -> net::awaitable<void> {
    destino = co_await lado(host);
    terminou();
  };

  net::co_spawn(ctx, rodar_lado(true, encontro.host), net::detached);
  net::co_spawn(ctx, rodar_lado(false, encontro.viewer), net::detached);
  ctx.run_for(40s);
  EXPECT_TRUE(ctx.stopped()) << "algo ainda rodava 40 s depois";
  log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {});
  return encontro;
}

bool contem(const std::vector<std::string>& log, std::string_view trecho) {
  for (const auto& l : log)
    if (l.find(trecho) != std::string::npos) return true;
  return false;
}

TEST(FimAFim, HostEViewerSeEncontramPeloServidorEFalamPorQuicDiretoOuPeloRelay) {
  {
    SCOPED_TRACE("furo direto");
    auto e = encontrar("k7m9p3qx", "k7m9p3qx", false);
    ASSERT_TRUE(e.linha.starts_with("escutando ws://127.0.0.1:")) << e.linha;
    EXPECT_TRUE(e.linha.find(" rendezvous=127.0.0.1:") != std::string::npos) << e.linha;
    EXPECT_TRUE(e.linha.find(" relay=127.0.0.1:") != std::string::npos) << e.linha;
    EXPECT_EQ(e.host.texto, "ok redimensionou 1280");
    EXPECT_EQ(e.viewer.texto, "ok tela 1920");
    EXPECT_TRUE(contem(e.log, "FURO DIRETO"));
  }
  {
    SCOPED_TRACE("furo bloqueado");
    auto e = encontrar("k7m9p3qx", "k7m9p3qx", true);
    EXPECT_EQ(e.host.texto, "ok redimensionou 1280");
    EXPECT_EQ(e.viewer.texto, "ok tela 1920");
    EXPECT_TRUE(contem(e.log, "PELO RELAY"));
  }
  {
    SCOPED_TRACE("senha errada");
    auto e = encontrar("k7m9p3qx", "outra-senha", false);
    EXPECT_TRUE(e.host.senha_incorreta) << e.host.texto;
    EXPECT_TRUE(e.viewer.senha_incorreta) << e.viewer.texto;
  }
}

}  // namespace
}  // namespace qor::signal
