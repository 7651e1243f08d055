// The first milestone end to end: qorbridge-servidor on loopback, a host and
// a viewer that meet through it, set up QUIC through the rendezvous and the
// relay it announces, run the key exchange and exchange control messages.
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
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
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-control/controle.hpp"
#include "qor-proto/endereco_asio.hpp"
#include "qor-proto/session_password.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/quic/conectar_quic.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-signal/testes/par_de_sessao.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"

namespace qor::signal {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using transport::ErroDeTransporte;

using testes::ProcessoDoServidor;

using namespace testes;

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

  qor::testes::CapturaDeLog captura("info");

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
    LadoDoPar p;
    p.host = host;
    p.url = url;
    p.senha = std::string(host ? senha_do_host : senha_do_viewer);
    p.buraco = desvio;
    p.ajustes = ajustes;
    if (host) p.ao_registrar = [&] { host_pronto.tentar_enviar(true); };
    co_return co_await jogar_lado(std::move(p));
  };
  auto rodar_lado = [&](bool host, Desfecho& destino) -> net::awaitable<void> {
    destino = co_await lado(host);
    terminou();
  };

  net::co_spawn(ctx, rodar_lado(true, encontro.host), net::detached);
  net::co_spawn(ctx, rodar_lado(false, encontro.viewer), net::detached);
  ctx.run_for(40s);
  EXPECT_TRUE(ctx.stopped()) << "algo ainda rodava 40 s depois";
  encontro.log = captura.linhas();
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
