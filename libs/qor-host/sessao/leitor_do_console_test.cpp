#include "qor-host/sessao/leitor_do_console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace qor::host {
namespace {

using namespace std::chrono_literals;

// A terminal of our own: the master side plays the person typing.
class Pty {
 public:
  Pty() {
    mestre_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (mestre_ < 0 || ::grantpt(mestre_) != 0 || ::unlockpt(mestre_) != 0) return;
    const char* nome = ::ptsname(mestre_);
    if (!nome) return;
    escravo_ = ::open(nome, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (escravo_ < 0) return;
    // Line by line as a console reads, but a carriage return reaches the
    // reader as typed, so the reader's own trimming is what removes it.
    termios t{};
    if (::tcgetattr(escravo_, &t) != 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IGNCR | INLCR);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    pronto_ = ::tcsetattr(escravo_, TCSANOW, &t) == 0;
  }
  ~Pty() {
    if (escravo_ >= 0) ::close(escravo_);
    if (mestre_ >= 0) ::close(mestre_);
  }
  bool pronto() const { return pronto_; }
  int terminal() const { return escravo_; }
  bool digitar(std::string_view s) { return ::write(mestre_, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }

 private:
  int mestre_ = -1;
  int escravo_ = -1;
  bool pronto_ = false;
};

// The next line, or nothing once the channel ends; a reader that neither
// sends nor ends within the deadline fails the test.
std::optional<std::string> proxima(Receptor<std::string>& linhas) {
  auto f = std::async(std::launch::async, [&] { return linhas.receber_bloqueando(); });
  if (f.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the console reader neither sent a line nor ended";
    std::abort();  // the blocked receive cannot be abandoned
  }
  return f.get();
}

// A reader started on a terminal of the test's own.
class LeitorNumTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.pronto());
    leitor = iniciar_leitura_da_entrada_padrao(io.get_executor(), pty.terminal());
    ASSERT_TRUE(leitor);
  }
  Pty pty;
  boost::asio::io_context io;
  std::optional<LeitorDoConsole> leitor;
};

TEST_F(LeitorNumTerminal, LinhasSemFimDeLinhaVaziasPuladasEOFimDaEntrada) {
  // End of input on a terminal: Ctrl+D hands over "último" without its line
  // end, and a second Ctrl+D at the start of a line reads as the end.
  ASSERT_TRUE(pty.digitar("texto\r\n"));
  ASSERT_TRUE(pty.digitar("\n"));
  ASSERT_TRUE(pty.digitar("último\x04"));
  EXPECT_EQ(proxima(leitor->linhas()), "texto");
  ASSERT_TRUE(pty.digitar("\x04"));
  EXPECT_EQ(proxima(leitor->linhas()), "último");
  EXPECT_EQ(proxima(leitor->linhas()), std::nullopt);
}

TEST(LeitorDoConsole, UmPipeNaEntradaNaoIniciaLeitor) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  boost::asio::io_context io;
  EXPECT_FALSE(iniciar_leitura_da_entrada_padrao(io.get_executor(), p[0]));
  ::close(p[0]);
  ::close(p[1]);
}

TEST_F(LeitorNumTerminal, LargarOLeitorOEncerraSemEsperarEntrada) {
  ASSERT_TRUE(pty.digitar("primeira\n"));
  EXPECT_EQ(proxima(leitor->linhas()), "primeira");
  auto fim = std::async(std::launch::async, [l = std::move(*leitor)]() mutable { auto largado = std::move(l); });
  leitor.reset();
  ASSERT_EQ(fim.wait_for(20s), std::future_status::ready) << "dropping the reader waited for input";
  // Nothing of the terminal was taken after the drop: a line typed now is
  // still there for whoever reads next.
  ASSERT_TRUE(pty.digitar("seguinte\n"));
  pollfd p{pty.terminal(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1) << "the line never reached the terminal";
  char b[32] = {};
  ASSERT_EQ(::read(pty.terminal(), b, sizeof b), 9);
  EXPECT_EQ(std::string_view(b, 9), "seguinte\n");
}

}  // namespace
}  // namespace qor::host
