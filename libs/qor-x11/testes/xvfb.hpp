#pragma once
// A private X server for tests: `Xvfb :D -displayfd N -screen 0 1920x1080x24
// -nolisten tcp -noreset`, ready once it has written its display number.
// `iniciar` draws D at random from a high range (another if it is taken), so
// a test may stop its server and start it again on the same number without
// another test's server taking it meanwhile. Destroying it stops the server
// and waits for it.
//
// Another library's tests use it by linking the fixture:
//   target_link_libraries(qor_<lib>_tests PRIVATE qor_x11_testes)
// and in a test:
//   auto xvfb = qor::x11::teste::Xvfb::iniciar();
//   ASSERT_TRUE(xvfb) << xvfb.error();
//   auto conexao = qor::x11::Conexao::abrir(xvfb->nome());
//   ASSERT_EQ(xvfb->executar({"xdotool", "mousemove", "10", "10"}), 0);
#include <sys/types.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::x11::teste {

class Xvfb {
 public:
  // The error is a text saying what failed.
  static std::expected<Xvfb, std::string> iniciar();
  // On display `numero` (":numero"), e.g. again after `encerrar`.
  static std::expected<Xvfb, std::string> iniciar_em(int numero);
  // With another screen, "LARGURAxALTURAxPROFUNDIDADE" ("1366x767x24").
  static std::expected<Xvfb, std::string> iniciar_com_tela(std::string_view tela);
  // Xorg with the dummy video driver instead (the packages
  // xserver-xorg-core and xserver-xorg-video-dummy), for tests that switch
  // modes: Xvfb offers its screen's size alone. One output, DUMMY0, primary,
  // at 1920x1080x24 among the driver's usual modes (1280x720, 1024x768...).
  static std::expected<Xvfb, std::string> iniciar_xorg_dummy();

  Xvfb(Xvfb&& outro) noexcept;
  Xvfb& operator=(Xvfb&& outro) noexcept;
  ~Xvfb();

  // ":N"
  std::string nome() const;
  int numero() const { return numero_; }

  // Stops the server (SIGTERM, SIGKILL if it has not gone after a generous
  // deadline) and waits until it has exited. Idempotent.
  void encerrar();

  // Runs a program (looked up in PATH) with DISPLAY set to this server and
  // waits for it: its exit status, or a text when it could not run or was
  // killed by a signal.
  std::expected<int, std::string> executar(const std::vector<std::string>& argv) const;

 private:
  Xvfb(pid_t pid, int numero) : pid_(pid), numero_(numero) {}
  // argv[0] is the server; "-displayfd N" is added. `pasta` (the server's
  // own files) is removed with the server.
  static std::expected<Xvfb, std::string> lancar(std::vector<std::string> argv, std::string pasta = {});
  static std::expected<Xvfb, std::string> xvfb_em(int numero, std::string_view tela);
  // Draws display numbers until a server starts on one.
  static std::expected<Xvfb, std::string> em_numero_livre(
      const std::function<std::expected<Xvfb, std::string>(int)>& iniciar_no_numero);

  pid_t pid_ = -1;
  int numero_ = -1;
  std::string pasta_;
};

}  // namespace qor::x11::teste
