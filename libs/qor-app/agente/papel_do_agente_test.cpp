// `qorbridge --agente` itself, as a process, against the signalling server
// on loopback.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/processo_do_programa.hpp"
#include "qor-control/controle.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"
#include "qor-viewer/conexao/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testes::AmbienteTemporario;

fs::path log_do_agente(const AmbienteTemporario& amb) { return amb.maquina() / "logs" / "qorbridge-agente.log"; }

std::size_t contar(const std::string& texto, std::string_view trecho) {
  std::size_t n = 0;
  for (auto i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1)) ++n;
  return n;
}

// The signalling server on loopback, the fixed password set, and
// `qorbridge --agente` started until it logged its connection.
struct AgenteNoAr {
  signal::testes::ProcessoDoServidor servidor;
  std::string url;
  std::optional<proto::PeerId> id;
  std::optional<testes::ProcessoDoPrograma> agente;
  std::string log;

  void subir(const AmbienteTemporario& amb) {
    url = testes::url_do_servidor(servidor.linha);
    ASSERT_FALSE(url.empty()) << servidor.linha;
    ASSERT_EQ(testes::rodar(amb, {"--definir-senha-fixa", "abcdefghijkl"}).codigo, 0);
    salvar_servidor(url);
    id = id_da_maquina();
    ASSERT_TRUE(id);
    agente.emplace(amb, std::vector<std::string>{"--agente"});
    log = testes::esperar_no_arquivo(log_do_agente(amb), "agente conectado à sinalização", 30s);
    ASSERT_FALSE(log.empty()) << AmbienteTemporario::ler(log_do_agente(amb));
  }
};

TEST(PapelDoAgente, ComSenhaFixaConectaAoServidor) {
  AmbienteTemporario amb;
  AgenteNoAr a;
  ASSERT_NO_FATAL_FAILURE(a.subir(amb));
  const auto& texto = a.log;
  const auto& id = a.id;
  const auto& url = a.url;
  EXPECT_EQ(contar(texto, "INFO qorbridge::agente: agente no ar (acesso não-assistido) id=\"" + id->formatado() +
                              "\" url=\"" + url + "\""),
            1u)
      << texto;
  EXPECT_EQ(contar(texto, "INFO qorbridge::agente: agente conectado à sinalização id=\"" + id->formatado() + "\""), 1u)
      << texto;
}

// The whole road: a viewer with the fixed password reaches the agent's hosted
// session, which shows it the screen of this machine's display.
TEST(PapelDoAgente, UmViewerComASenhaFixaRecebeATela) {
  auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x720x24");
  ASSERT_TRUE(xvfb) << xvfb.error();
  AmbienteTemporario amb;
  ::setenv("DISPLAY", xvfb->nome().c_str(), 1);
  AgenteNoAr a;
  ASSERT_NO_FATAL_FAILURE(a.subir(amb));
  const auto& url = a.url;
  const auto& id = a.id;

  boost::asio::io_context io;
  std::optional<control::Controle> primeira_tela;
  bool terminou = false;
  auto viewer = [&]() -> boost::asio::awaitable<void> {
    viewer::PedidoDeConexao pedido;
    pedido.espera = 60s;
    pedido.url = url;
    pedido.senha = proto::SessionPassword::from_user_input("abcdefghijkl");
    pedido.host = *id;
    viewer::AjustesDaConexao ajustes;
    ajustes.quic.aceitar_loopback = true;
    ajustes.enderecos_locais = {"127.0.0.1"};
    auto c = co_await viewer::conectar_ao_host(pedido, ajustes);
    EXPECT_TRUE(c) << (c ? "" : c.error().texto());
    if (c) {
      for (int i = 0; i < 8 && !primeira_tela; ++i) {
        auto quadro = co_await c->canal->receber();
        if (!quadro) break;
        auto m = control::Controle::decodificar(std::span<const std::uint8_t>(*quadro));
        if (m && std::holds_alternative<control::Controle::Tela>(m->v)) primeira_tela = std::move(*m);
      }
    }
    terminou = true;
  };
  boost::asio::co_spawn(io, viewer(), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  auto prazo = std::chrono::steady_clock::now() + 90s;
  while (!terminou && std::chrono::steady_clock::now() < prazo) io.run_one_for(100ms);
  ASSERT_TRUE(terminou);
  ASSERT_TRUE(primeira_tela) << AmbienteTemporario::ler(log_do_agente(amb));
  const auto& tela = std::get<control::Controle::Tela>(primeira_tela->v);
  EXPECT_EQ(tela.largura, 1280u);
  EXPECT_EQ(tela.altura, 720u);
  auto texto = AmbienteTemporario::ler(log_do_agente(amb));
  EXPECT_EQ(contar(texto, "INFO qorbridge::agente: sessão aceita pelo agente from="), 1u) << texto;
  EXPECT_TRUE(sessao_em_curso());
}

TEST(PapelDoAgente, SemCredencialNuncaConecta) {
  AmbienteTemporario amb;
  // A listener where the server would be: nothing may reach it.
  int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(escuta, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(escuta, 4), 0);
  socklen_t n = sizeof a;
  ::getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &n);
  salvar_servidor("ws://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));

  testes::ProcessoDoPrograma agente(amb, {"--agente"});
  const std::string linha =
      "INFO qorbridge::agente: sem credencial de acesso não-assistido: o agente segue APENAS como ajudante do desktop "
      "(a janela hospeda; a máquina não aceita conexão com ninguém logado)";
  auto texto = testes::esperar_no_arquivo(log_do_agente(amb), linha, 30s);
  ASSERT_FALSE(texto.empty()) << AmbienteTemporario::ler(log_do_agente(amb));
  EXPECT_EQ(contar(texto, linha), 1u);
  EXPECT_EQ(contar(texto, "agente no ar"), 0u);
  pollfd p{escuta, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 500), 0) << "o agente sem credencial conectou";
  ::close(escuta);
}

TEST(PapelDoAgente, SemDiretorioDaMaquinaSaiCom1) {
  AmbienteTemporario amb;
  AmbienteTemporario::escrever(amb.raiz() / "arquivo", "x");
  ::setenv("ProgramData", (amb.raiz() / "arquivo" / "pd").c_str(), 1);
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("HOME");
  auto r = testes::rodar(amb, {"--agente"});
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.erro, "qorbridge --agente: sem ID nesta máquina (não consegui ler nem criar o arquivo)\n");
  // Without a machine directory the log goes to standard output.
  EXPECT_NE(r.saida.find("ERROR qorbridge::agente: agente não pôde subir erro=\"sem ID nesta máquina"), std::string::npos)
      << r.saida;
}

}  // namespace
}  // namespace qor::app
