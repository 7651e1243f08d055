// The qorbridge program as a person sees it: its one window under a private
// X server, its colours, and its end when the window manager asks it to
// close.
#include <fcntl.h>
#include <spawn.h>
#include <sys/poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/processo_do_programa.hpp"
#include "qor-app/tela/testes/tela_x11.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

#include <X11/Xatom.h>

namespace qor::app {
namespace {

namespace fs = std::filesystem;
using testes::pixel;
using testes::saida_de;
using namespace std::chrono_literals;

class Programa {
 public:
  explicit Programa(const std::string& display) {
    std::string programa = (fs::path(std::getenv("QOR_TEST_BIN")) / "qorbridge").string();
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv{programa.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, programa.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  }
  ~Programa() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code once it ends within `prazo`; none when it does not.
  std::optional<int> esperar_fim(std::chrono::milliseconds prazo) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (fd < 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int pronto = ::poll(&p, 1, static_cast<int>(prazo.count()));
    ::close(fd);
    if (pronto != 1) return std::nullopt;
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
    pid_ = -1;
    if (!WIFEXITED(estado)) return -1;
    return WEXITSTATUS(estado);
  }

 private:
  pid_t pid_ = -1;
};

// What the window manager sends when the person closes the window.
void pedir_fechamento(x11::Conexao& c, x11::Id janela) {
  Display* d = c.display();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = janela;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, janela, False, NoEventMask, &e);
  XFlush(d);
}

// `qorbridge-servidor` on loopback, with the URL it printed; with `log`, its
// log down to each registration goes to that file.
class ServidorDeSinalizacao {
 public:
  explicit ServidorDeSinalizacao(std::optional<fs::path> log = std::nullopt) {
    std::string programa = (fs::path(std::getenv("QOR_TEST_BIN")) / "qorbridge-servidor").string();
    int fds[2];
    if (::pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, fds[1], 1);
    posix_spawn_file_actions_addclose(&acoes, fds[0]);
    std::vector<std::string> ambiente;
    for (char** v = environ; *v != nullptr; ++v)
      if (std::string_view(*v).substr(0, 8) != "QOR_LOG=") ambiente.emplace_back(*v);
    if (log) {
      posix_spawn_file_actions_addopen(&acoes, 2, log->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ambiente.emplace_back("QOR_LOG=warn,qor_signal=debug");
    }
    std::vector<char*> envp;
    for (auto& v : ambiente) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{programa, "--endereco", "127.0.0.1", "--porta", "0", "--porta-rendezvous", "0",
                                  "--porta-relay", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, programa.c_str(), &acoes, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(fds[1]);
    saida_ = fds[0];
    pollfd p{saida_, POLLIN, 0};
    if (::poll(&p, 1, 30000) != 1) {
      ADD_FAILURE() << "o servidor não disse onde escuta";
      return;
    }
    char linha[512] = {};
    ssize_t n = ::read(saida_, linha, sizeof linha - 1);
    std::string texto(linha, n > 0 ? static_cast<std::size_t>(n) : 0);
    // "escutando ws://IP:PORTA rendezvous=… relay=…"
    auto inicio = texto.find("ws://");
    auto fim = texto.find(' ', inicio);
    if (inicio == std::string::npos || fim == std::string::npos) {
      ADD_FAILURE() << "linha inesperada: " << texto;
      return;
    }
    url = texto.substr(inicio, fim - inicio);
  }
  ~ServidorDeSinalizacao() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (saida_ >= 0) ::close(saida_);
  }
  std::string url;

 private:
  pid_t pid_ = -1;
  int saida_ = -1;
};

// Whether the rectangle holds a pixel of this colour (give or take the
// rounding of a glyph's edge blending).
bool tem_a_cor(x11::Conexao& c, x11::Id janela, int x, int y, int largura, int altura, unsigned cor) {
  XImage* img = XGetImage(c.display(), janela, x, y, largura, altura, AllPlanes, ZPixmap);
  if (!img) return false;
  auto perto = [cor](unsigned v) {
    for (int deslocamento : {0, 8, 16}) {
      int a = static_cast<int>((v >> deslocamento) & 0xFF);
      int b = static_cast<int>((cor >> deslocamento) & 0xFF);
      if (std::abs(a - b) > 6) return false;
    }
    return true;
  };
  bool achou = false;
  for (int j = 0; j < altura && !achou; ++j)
    for (int i = 0; i < largura && !achou; ++i) achou = perto(static_cast<unsigned>(XGetPixel(img, i, j)) & 0xFFFFFF);
  XDestroyImage(img);
  return achou;
}

TEST(PapelDaJanela, TheSavedServerIsReachedThroughTheWindowLoop) {
  ServidorDeSinalizacao servidor;
  ASSERT_FALSE(servidor.url.empty());
  struct Caso {
    std::string servidor;
    int x, y, largura, altura;
    unsigned cor;
  };
  // Reached: the top bar's state turns `sucesso`. Unreachable: the failure
  // is an `Erro` notice in the bottom-right corner.
  std::string fechado = "ws://127.0.0.1:1";
  for (const Caso& caso : {Caso{servidor.url, 0, 0, 1000, 80, 0x147449}, Caso{fechado, 300, 400, 700, 260, 0xB02020}}) {
    testes::AmbienteTemporario ambiente;
    setenv("QOR_SERVIDOR", "ws://127.0.0.1:2", 1);  // the saved file wins
    fs::create_directories(ambiente.config());
    std::ofstream(ambiente.config() / "servidor") << caso.servidor;
    auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x800x24");
    ASSERT_TRUE(xvfb) << xvfb.error();
    Programa programa(xvfb->nome());
    std::string ids = saida_de(xvfb->nome(), "xdotool search --sync --name '^Qor Bridge$'");
    ASSERT_FALSE(ids.empty());
    x11::Id janela = std::stoul(ids);
    auto c = x11::Conexao::abrir(xvfb->nome());
    ASSERT_TRUE(c);
    bool achou = false;
    auto fim = std::chrono::steady_clock::now() + 30s;
    while (!achou && std::chrono::steady_clock::now() < fim) {
      achou = tem_a_cor(*c, janela, caso.x, caso.y, caso.largura, caso.altura, caso.cor);
      XSync(c->display(), False);
    }
    EXPECT_TRUE(achou) << caso.servidor << std::hex << " " << caso.cor;
    pedir_fechamento(*c, janela);
    EXPECT_EQ(programa.esperar_fim(30s), 0);
  }
  unsetenv("QOR_SERVIDOR");
}

TEST(PapelDaJanela, OneWindowInTheThemesColoursThatEndsWithZeroWhenClosed) {
  struct Caso {
    std::optional<std::string> tema;
    unsigned fundo;
  };
  for (const Caso& caso : {Caso{std::nullopt, 0xEEF2F7}, Caso{"escuro", 0x0E131A}}) {
    testes::AmbienteTemporario ambiente;
    setenv("QOR_SERVIDOR", "", 1);  // no server: nothing to reach
    if (caso.tema) {
      fs::create_directories(ambiente.config());
      std::ofstream(ambiente.config() / "tema") << *caso.tema;
    }
    auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x800x24");
    ASSERT_TRUE(xvfb) << xvfb.error();
    Programa programa(xvfb->nome());
    std::string ids = saida_de(xvfb->nome(), "xdotool search --sync --name '^Qor Bridge$'");
    ASSERT_FALSE(ids.empty());
    ASSERT_EQ(ids.find('\n'), std::string::npos) << "mais de uma janela: " << ids;
    x11::Id janela = std::stoul(ids);
    auto c = x11::Conexao::abrir(xvfb->nome());
    ASSERT_TRUE(c);
    XWindowAttributes at;
    ASSERT_NE(XGetWindowAttributes(c->display(), janela, &at), 0);
    EXPECT_EQ(at.width, 1000);
    EXPECT_EQ(at.height, 660);

    // The first frames come as the window maps; each look waits for the
    // server's answer before the next.
    std::optional<unsigned> lido;
    auto fim = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < fim) {
      lido = pixel(*c, janela, 500, 330);
      if (lido == caso.fundo) break;
      XSync(c->display(), False);
    }
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, caso.fundo) << std::hex << *lido;

    pedir_fechamento(*c, janela);
    EXPECT_EQ(programa.esperar_fim(30s), 0);
  }
  unsetenv("QOR_SERVIDOR");
}

// The one window named "Qor Bridge" of the display, once it shows.
x11::Id janela_do_programa(const std::string& display) {
  std::string ids = saida_de(display, "xdotool search --sync --name '^Qor Bridge$'");
  EXPECT_FALSE(ids.empty());
  EXPECT_EQ(ids.find('\n'), std::string::npos) << "mais de uma janela: " << ids;
  return ids.empty() ? 0 : std::stoul(ids);
}

// Until the window's central area shows the light theme's background: a
// frame has been drawn, and with it the start-up's connection decided.
bool esperar_o_primeiro_quadro(x11::Conexao& c, x11::Id janela) {
  auto fim = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < fim) {
    if (pixel(c, janela, 500, 330) == 0xEEF2F7u) return true;
    XSync(c.display(), False);
  }
  return false;
}

TEST(PapelDaJanela, WithAnEmptyServerAndNoFileTheWindowSaysHelloToNoServer) {
  testes::AmbienteTemporario ambiente;
  fs::path log = ambiente.raiz() / "servidor.log";
  ServidorDeSinalizacao servidor(log);
  ASSERT_FALSE(servidor.url.empty());
  auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x800x24");
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto c = x11::Conexao::abrir(xvfb->nome());
  ASSERT_TRUE(c);
  {
    setenv("QOR_SERVIDOR", "", 1);
    Programa programa(xvfb->nome());
    x11::Id janela = janela_do_programa(xvfb->nome());
    ASSERT_NE(janela, 0u);
    ASSERT_TRUE(esperar_o_primeiro_quadro(*c, janela));
    pedir_fechamento(*c, janela);
    ASSERT_EQ(programa.esperar_fim(30s), 0);
  }
  // Gone without a hello; the same server then sees one from a window that
  // has it in its `servidor` file, so its log would have shown it.
  EXPECT_EQ(testes::AmbienteTemporario::ler(log).find("peer registrado"), std::string::npos);
  testes::AmbienteTemporario::escrever(ambiente.config() / "servidor", servidor.url);
  Programa programa(xvfb->nome());
  x11::Id janela = janela_do_programa(xvfb->nome());
  ASSERT_NE(janela, 0u);
  EXPECT_FALSE(testes::esperar_no_arquivo(log, "peer registrado", 30s).empty());
  pedir_fechamento(*c, janela);
  EXPECT_EQ(programa.esperar_fim(30s), 0);
  unsetenv("QOR_SERVIDOR");
}

TEST(PapelDaJanela, OneWindowPerSessionASecondStartBringsTheFirstForward) {
  testes::AmbienteTemporario ambiente;
  setenv("QOR_SERVIDOR", "", 1);
  auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x800x24");
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto c = x11::Conexao::abrir(xvfb->nome());
  ASSERT_TRUE(c);
  std::optional<Programa> primeiro(std::in_place, xvfb->nome());
  x11::Id janela = janela_do_programa(xvfb->nome());
  ASSERT_NE(janela, 0u);
  // Put away as if minimised, the focus elsewhere.
  XUnmapWindow(c->display(), janela);
  XSetInputFocus(c->display(), PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(c->display(), False);

  testes::Resultado segundo = testes::rodar(ambiente, {});
  EXPECT_EQ(segundo.codigo, 0);
  EXPECT_EQ(segundo.erro, "O Qor Bridge já está aberto nesta sessão. Trouxemos a janela existente para a frente.\n");
  // Its requests were done before it ended: the first window is back and
  // has the focus, and it is still the only one.
  XWindowAttributes at;
  ASSERT_NE(XGetWindowAttributes(c->display(), janela, &at), 0);
  EXPECT_EQ(at.map_state, IsViewable);
  Window foco = 0;
  int reverter = 0;
  XGetInputFocus(c->display(), &foco, &reverter);
  EXPECT_EQ(foco, janela);
  EXPECT_EQ(saida_de(xvfb->nome(), "xdotool search --name '^Qor Bridge$'"), std::to_string(janela));

  // Another session (its own runtime folder) opens its own window.
  {
    fs::path outra = ambiente.raiz() / "outra-sessao";
    fs::create_directories(outra);
    fs::permissions(outra, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", outra.c_str(), 1);
    Programa outro(xvfb->nome());
    std::string janelas;
    auto fim = std::chrono::steady_clock::now() + 30s;
    while (janelas != "2" && std::chrono::steady_clock::now() < fim)
      janelas = saida_de(xvfb->nome(), "xdotool search --name '^Qor Bridge$' | wc -l");
    EXPECT_EQ(janelas, "2");
    setenv("XDG_RUNTIME_DIR", (ambiente.raiz() / "run").c_str(), 1);
  }  // killed: its window goes with it

  // Once the first has ended, the session's next start opens a window.
  pedir_fechamento(*c, janela);
  ASSERT_EQ(primeiro->esperar_fim(30s), 0);
  primeiro.reset();
  Programa depois(xvfb->nome());
  x11::Id nova = janela_do_programa(xvfb->nome());
  ASSERT_NE(nova, 0u);
  pedir_fechamento(*c, nova);
  EXPECT_EQ(depois.esperar_fim(30s), 0);
  unsetenv("QOR_SERVIDOR");
}

}  // namespace
}  // namespace qor::app
