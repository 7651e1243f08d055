// ICE servers for the WebRTC fallback: the URLs the server takes, and
// qorbridge-servidor announcing them, credential kept out of its log.
#include "qor-signal/servidor_ice.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-proto/depuracao.hpp"
#include "qor-proto/server_message.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::signal {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;

TEST(ServidorIce, UmaUrlSoSemUsuarioNemCredencial) {
  auto l = servidor_ice("stun:stun.exemplo.net:3478");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].urls, std::vector<std::string>{"stun:stun.exemplo.net:3478"});
  EXPECT_FALSE(l[0].username);
  EXPECT_FALSE(l[0].credential);
}

// Compares the whole error text, so the reason, its wording and the echoed URL are all fixed by
// the table.
TEST(ServidorIce, UrlsAceitasERecusadasComOMotivo) {
  // `motivo` is only the part between the parentheses; the check below builds the rest of the
  // message around it.
  struct Caso {
    const char* url;
    const char* motivo;  // empty: accepted
  };
  // A bare "host:port" is reported as a bad scheme, not a missing one, because the text before its
  // first colon is taken as the scheme. Only a URL with no colon at all gets the "falta o esquema"
  // reason.
  const Caso casos[] = {
      {"stun:stun.exemplo.net:3478", ""},
      {"stun:198.51.100.7", ""},
      {"turn:198.51.100.7:3478?transport=tcp", ""},
      {"turns:turn.exemplo.net:5349?transport=udp", ""},
      {"turn:[2001:db8::7]:3478", ""},
      {"stun.exemplo.net:3478", "o esquema tem de ser stun:, stuns:, turn: ou turns:"},
      {"http://x", "o esquema tem de ser stun:, stuns:, turn: ou turns:"},
      {"turn", "falta o esquema stun:, stuns:, turn: ou turns:"},
      {"stun:x:3478?transport=tcp", "só servidores turn levam ?transport="},
      {"turn:x:3478?transport=sctp", "o transporte é ?transport=udp ou ?transport=tcp"},
      {"turn:x:0", "porta inválida"},
      {"turn:x:65536", "porta inválida"},
      {"turn:x:", "porta vazia"},
      {"turn::3478", "nome ou endereço do servidor inválido"},
      {"turn:a b:3478", "nome ou endereço do servidor inválido"},
      {"turn:[2001:db8::7:3478", "falta o ] do endereço IPv6"},
      {"turn:[zz::1]:3478", "endereço IPv6 inválido"},
  };
  for (const auto& c : casos) {
    auto r = validar_url_ice(c.url);
    if (*c.motivo == 0) {
      EXPECT_TRUE(r) << c.url << ": " << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r) << c.url;
      EXPECT_EQ(r.error(), std::string("URL de servidor ICE inválida (") + c.motivo + "): " + c.url);
    }
  }
}

// Runs the real server as a separate process with two ICE servers, has two clients read their
// welcome, and then searches the log. The credential must reach the clients whole and appear in
// neither the log nor the debug text.
TEST(ServidorIce, OServidorAnunciaOsServidoresEmTodoWelcomeSemMostrarACredencial) {
  auto pasta = std::filesystem::temp_directory_path() / ("qor-ice-" + std::to_string(::getpid()));
  std::filesystem::create_directories(pasta);
  {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts. Its line break must not become part of the credential, which is compared
    // without one below.
    std::ofstream(pasta / "senha") << "s3gr3d0-do-turn\n";
  }
  testes::ProcessoDoServidor servidor({"--ice", "stun:198.51.100.7:3478", "--ice", "turn:127.0.0.1:3478?transport=tcp",
                                       "--ice-usuario", "qor", "--ice-senha-arquivo", (pasta / "senha").string()},
                                      pasta / "log");
  // Checked before the URL is picked out of the same line.
  ASSERT_TRUE(servidor.linha.starts_with("escutando ws://")) << servidor.linha;
  auto url = servidor.campo("escutando ");

  net::io_context ctx;
  int welcomes = 0;
  // The coroutine reads its captures through this lambda object, so it is a named local that
  // outlives the run rather than a temporary.
  auto cliente = [&]() -> net::awaitable<void> {
    auto r = co_await transport::abrir_sinalizacao(std::nullopt, url, std::nullopt, std::nullopt);
    EXPECT_TRUE(r) << (r ? "" : r.error().texto());
    // Ends the test at once instead of waiting out the 20 s for a second welcome.
    if (!r) throw std::runtime_error("sem sinalização");
    auto& s = r->first;
    EXPECT_EQ(s.ice_servers.size(), 2u);
    if (s.ice_servers.size() == 2) {
      EXPECT_EQ(s.ice_servers[0].urls, std::vector<std::string>{"stun:198.51.100.7:3478"});
      // The user name given on the command line goes to the TURN entry only.
      EXPECT_FALSE(s.ice_servers[0].username);
      EXPECT_EQ(s.ice_servers[1].urls, std::vector<std::string>{"turn:127.0.0.1:3478?transport=tcp"});
      EXPECT_EQ(s.ice_servers[1].username, std::optional<std::string>("qor"));
      EXPECT_EQ(s.ice_servers[1].credential ? s.ice_servers[1].credential->texto() : "", "s3gr3d0-do-turn");
      // The received servers go into a fresh Welcome, so the debug text is tested with a
      // credential that is really there.
      proto::ServerMessage::Welcome w;
      w.ice_servers = s.ice_servers;
      auto depuracao = proto::depuracao(proto::ServerMessage{w});
      EXPECT_EQ(depuracao.find("s3gr3d0"), std::string::npos) << depuracao;
    }
    // Both clients seen: the loop stops with their connections still open.
    if (++welcomes == 2) ctx.stop();
  };
  // An exception rethrown in the completion handler comes out of run_for.
  for (int i = 0; i < 2; ++i) net::co_spawn(ctx, cliente(), [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
  ctx.run_for(20s);
  EXPECT_EQ(welcomes, 2);
  // The server is stopped before its log is read, so nothing is still being written.
  servidor.parar();

  std::ifstream log(pasta / "log");
  std::string tudo((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(tudo.find("ice=\"stun:198.51.100.7:3478 turn:127.0.0.1:3478?transport=tcp\""), std::string::npos) << tudo;
  // Searches for the start of the credential only, so a shortened copy would be found too.
  EXPECT_EQ(tudo.find("s3gr3d0"), std::string::npos) << tudo;
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace qor::signal
