#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "qor-transport/webrtc/peer_apoio_test.hpp"
#include "qor-transport/webrtc/peer_webrtc.hpp"

extern char** environ;

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

std::filesystem::path programa_do_host() {
  if (const char* d = std::getenv("QOR_TEST_BIN")) return std::filesystem::path(d) / "qor_webrtc_host_de_teste";
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qor_webrtc_host_de_teste";
}

// The host in a process of its own, its relays on its standard streams.
class ProcessoHost {
 public:
  bool iniciar(const std::vector<std::string>& args) {
    int entrada[2], saida[2];
    if (pipe2(entrada, O_CLOEXEC) != 0 || pipe2(saida, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
    std::string caminho = programa_do_host();
    std::vector<char*> argv{caminho.data()};
    auto copia = args;
    for (auto& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    int r = posix_spawn(&pid_, caminho.c_str(), &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(entrada[0]);
    close(saida[1]);
    escrita_ = entrada[1];
    leitura_ = saida[0];
    return r == 0;
  }
  // Lines from the host, read on a thread of their own.
  void ler_linhas(Remetente<std::string> tx) {
    leitor_ = std::thread([fd = leitura_, tx = std::move(tx)]() mutable {
      std::string acumulado;
      char buf[4096];
      for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        acumulado.append(buf, static_cast<std::size_t>(n));
        for (auto fim = acumulado.find('\n'); fim != std::string::npos; fim = acumulado.find('\n')) {
          tx.tentar_enviar(acumulado.substr(0, fim));
          acumulado.erase(0, fim + 1);
        }
      }
    });
  }
  void escrever(const std::string& linha) {
    std::string l = linha + "\n";
    (void)!write(escrita_, l.data(), l.size());
  }
  // Closing its input ends the host; it is killed if it lingers.
  int encerrar() {
    if (escrita_ >= 0) close(escrita_);
    escrita_ = -1;
    // Its end as an event: the process's descriptor becomes readable when
    // it exits; a generous 20 s for a loaded machine.
    int status = 0;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    pollfd p{pidfd, POLLIN, 0};
    if (pidfd < 0 || poll(&p, 1, 20000) != 1) kill(pid_, SIGKILL);
    if (pidfd >= 0) close(pidfd);
    waitpid(pid_, &status, 0);
    if (leitor_.joinable()) leitor_.join();
    close(leitura_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int escrita_ = -1, leitura_ = -1;
  std::thread leitor_;
};

TEST(PeerWebRtcEntreProcessos, OfferAnswerECandidatosPassamPelaSinalizacaoEUmaMensagemDe1MiBVaiEVolta) {
  teste::Laco laco;
  auto ex = laco.executor();
  ProcessoHost host;
  ASSERT_TRUE(host.iniciar({"9", "111111111", "222222222"})) << programa_do_host();
  auto [tx_linhas, rx_linhas] = criar_canal<std::string>(ex);
  host.ler_linhas(std::move(tx_linhas));

  auto [tx_cmd, rx_cmd] = criar_canal<proto::ClientMessage>(ex);
  Sinalizacao sinalizacao(proto::ServerMessage::Welcome{},
                          Sinalizacao::Canal{std::move(tx_cmd), std::make_shared<TokensDeRelay>(),
                                             std::make_shared<TokensDeRetomada>(),
                                             std::make_shared<std::atomic<bool>>(false), false});
  auto viewer = criar_peer(ex, sinalizacao, {}, teste::kSessao, PapelDoPeer::Offerer, {"127.0.0.1"});
  ASSERT_TRUE(viewer);
  std::weak_ptr<PeerWebRtc> fraco = *viewer;
  asio::co_spawn(
      ex,
      [rx = std::move(rx_cmd), &host]() mutable -> asio::awaitable<void> {
        for (;;) {
          auto m = co_await rx.receber();
          if (!m) break;
          if (auto* r = std::get_if<proto::ClientMessage::Relay>(&m->v)) host.escrever(json::escrever_texto(r->payload));
        }
      },
      asio::detached);
  asio::co_spawn(
      ex,
      [rx = std::move(rx_linhas), fraco]() mutable -> asio::awaitable<void> {
        for (;;) {
          auto linha = co_await rx.receber();
          if (!linha) break;
          auto p = json::ler_texto<proto::RelayPayload>(*linha);
          EXPECT_TRUE(p) << *linha;
          auto alvo = fraco.lock();
          if (!p || !alvo) continue;
          auto r = co_await tratar_sinal_webrtc(*alvo, *p);
          EXPECT_TRUE(r) << r.error().texto();
        }
      },
      asio::detached);

  laco.executar([&, viewer = *viewer]() -> asio::awaitable<void> {
    EXPECT_TRUE(co_await enviar_offer(*viewer, false));
    auto pendente = co_await aguardar_canal_de_controle(*viewer);
    EXPECT_TRUE(pendente);
    if (!pendente) co_return;
    auto ctx = ler_descricoes(*viewer, teste::id(111111111), teste::id(222222222));
    EXPECT_TRUE(ctx);
    if (!ctx) co_return;
    auto canal = co_await std::move(*pendente).autenticar(PapelDoPeer::Offerer, teste::segredo(9), *ctx);
    EXPECT_TRUE(canal) << canal.error().texto();
    if (!canal) co_return;
    // Each process made its own certificate; the host bound the same two.
    auto fps = co_await (*canal)->receber();
    EXPECT_TRUE(fps);
    if (!fps) co_return;
    EXPECT_EQ(std::string(fps->begin(), fps->end()), ctx->fp_viewer + "\n" + ctx->fp_host);
    EXPECT_NE(ctx->fp_viewer, ctx->fp_host);

    std::vector<std::uint8_t> grande(1 << 20);
    for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<std::uint8_t>(i * 13 + 1);
    EXPECT_TRUE(co_await (*canal)->enviar(grande));
    EXPECT_EQ(co_await (*canal)->receber(), grande);
  });
  viewer->reset();
  EXPECT_EQ(host.encerrar(), 0);
}

}  // namespace
}  // namespace qor::transport
