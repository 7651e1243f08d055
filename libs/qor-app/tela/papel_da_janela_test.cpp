// The qorbridge program as a person sees it: its one window under a private
// X server, its colours, and its end when the window manager asks it to
// close.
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

}  // namespace
}  // namespace qor::app
