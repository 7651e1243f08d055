/*
 * Runs an X server as a child process for the length of a test and ties its life to an object. The
 * starting functions build a command line, most of them with a randomly drawn display number, and
 * `lancar` spawns it and blocks until the server reports its number through a pipe. From then on
 * the object is the sole owner of the process and of its temporary folder, if it has one. A `pid_`
 * of -1 means there is no process to stop, which is how moved-from and already stopped objects are
 * told apart.
 */
#include "qor-x11/testes/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string_view>
#include <utility>

#include <fmt/format.h>

extern char** environ;

namespace qor::x11::teste {

namespace {

// Generous: the machine running the suite may be loaded.
constexpr auto kPrazoDePartida = std::chrono::seconds(60);
// Applies to each wait in `encerrar`, once after SIGTERM and again after SIGKILL.
constexpr auto kPrazoDeSaida = std::chrono::seconds(30);

// Closes its descriptor on every way out of a scope; -1 means it holds none.
struct Descritor {
  int fd = -1;
  ~Descritor() {
    if (fd >= 0) ::close(fd);
  }
};

// Builds the null-terminated array that exec-style calls expect. The pointers lead into `textos`,
// which must outlive the call and stay unmodified until then.
std::vector<char*> ponteiros(std::vector<std::string>& textos) {
  std::vector<char*> r;
  for (auto& t : textos) r.push_back(t.data());
  r.push_back(nullptr);
  return r;
}

// Waits until `fd` is readable or the deadline passes; false on timeout.
bool esperar_leitura(int fd, std::chrono::steady_clock::time_point prazo) {
  for (;;) {
    // Computed again on each turn, so a wait interrupted by a signal goes on with the time left
    // and not with the full limit. Less than a millisecond left rounds to 0 and counts as expired.
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return false;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    int n = ::poll(&p, 1, static_cast<int>(resta.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // let the read report it
  }
}

// waitpid with a deadline, through a pidfd that becomes readable on exit.
bool esperar_saida(pid_t pid, std::chrono::steady_clock::duration limite) {
  Descritor pidfd{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
  // On a timeout the child has not been reaped, so its pid still belongs to it and the caller can
  // signal it and wait again.
  if (pidfd.fd >= 0 && !esperar_leitura(pidfd.fd, std::chrono::steady_clock::now() + limite)) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

// A display number drawn from a range that Xvfb's own choice (the lowest
// free one) does not reach, so that a number a test frees while it restarts
// its server is not taken by another test's server meanwhile. A number in
// use makes Xvfb exit at once, and another is drawn.
std::expected<Xvfb, std::string> Xvfb::em_numero_livre(
    const std::function<std::expected<Xvfb, std::string>(int)>& iniciar_no_numero) {
  // Tests may start servers from several threads, and the generator is shared. The lock covers
  // only the draw, so a slow server start does not hold up the others.
  static std::mutex mutex;
  static std::mt19937 gerador{std::random_device{}()};
  std::uniform_int_distribution<int> numeros(1000, 29999);
  std::string erro;
  // Any failure leads to another draw, not just a number in use. If the program is not installed,
  // for example, all 20 attempts fail and the last text is returned.
  for (int tentativa = 0; tentativa < 20; ++tentativa) {
    int numero = 0;
    {
      std::lock_guard trava(mutex);
      numero = numeros(gerador);
    }
    auto r = iniciar_no_numero(numero);
    if (r) return r;
    erro = std::move(r).error();
  }
  return std::unexpected(erro);
}

std::expected<Xvfb, std::string> Xvfb::iniciar() { return iniciar_com_tela("1920x1080x24"); }

// A single attempt, because the caller needs this very number.
std::expected<Xvfb, std::string> Xvfb::iniciar_em(int numero) { return xvfb_em(numero, "1920x1080x24"); }

std::expected<Xvfb, std::string> Xvfb::iniciar_com_tela(std::string_view tela) {
  // Capturing the view is enough, since the lambda runs only before this call returns.
  return em_numero_livre([tela](int numero) { return xvfb_em(numero, tela); });
}

std::expected<Xvfb, std::string> Xvfb::xvfb_em(int numero, std::string_view tela) {
  return lancar({"Xvfb", fmt::format(":{}", numero), "-screen", "0", std::string(tela), "-nolisten", "tcp", "-noreset"});
}

namespace {

// The modeline gives 60 Hz: 148.50 MHz over 2200 x 1125 pixels per frame, blanking included. Its
// line rate, 148.50 MHz / 2200 = 67.5 kHz, lies within HorizSync; a mode outside the monitor's
// ranges would be rejected. The server flags keep it from picking up the machine's input devices
// and from switching virtual terminals.
constexpr std::string_view kConfiguracaoDummy = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "placa"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125
EndSection
Section "Screen"
  Identifier "tela"
  Device "placa"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
  EndSubSection
EndSection
)";

}  // namespace

std::expected<Xvfb, std::string> Xvfb::iniciar_xorg_dummy() {
  return em_numero_livre([](int numero) -> std::expected<Xvfb, std::string> {
    // mkdtemp replaces the six X's in place, so `pasta` then holds the real path, a new one for
    // each attempt.
    std::string pasta = (std::filesystem::temp_directory_path() / "qor-xorg-XXXXXX").string();
    if (!::mkdtemp(pasta.data())) return std::unexpected(fmt::format("mkdtemp: {}", std::strerror(errno)));
    const std::string config = pasta + "/xorg.conf";
    // The temporary stream is closed at the end of this statement, so the configuration is on disk
    // before the server starts.
    std::ofstream(config) << kConfiguracaoDummy;
    std::error_code ec;
    // An empty configuration folder keeps the machine's own snippets out.
    std::filesystem::create_directory(pasta + "/conf.d", ec);
    return lancar({"Xorg", fmt::format(":{}", numero), "-config", config, "-configdir", pasta + "/conf.d", "-logfile",
                   pasta + "/Xorg.log", "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"},
                  pasta);
  });
}

std::expected<Xvfb, std::string> Xvfb::lancar(std::vector<std::string> argv, std::string pasta) {
  const std::string programa = argv.front();
  // Created before anything can fail, so that each early return below runs its destructor, which
  // removes the folder and, once `pid_` is set, stops the process.
  Xvfb servidor(-1, -1);
  servidor.pasta_ = std::move(pasta);
  int fds[2];
  // Close-on-exec keeps both ends out of other programs spawned meanwhile. A stray copy of the
  // write end would hold the pipe open after the server died.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  Descritor leitura{fds[0]};
  Descritor escrita{fds[1]};
  argv.emplace_back("-displayfd");
  argv.push_back(std::to_string(escrita.fd));

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // dup2 onto itself clears close-on-exec for the child alone.
  posix_spawn_file_actions_adddup2(&acoes, escrita.fd, escrita.fd);
  posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Xorg repeats its log file on standard error.
  if (!servidor.pasta_.empty()) posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  auto ptrs = ponteiros(argv);
  int r = ::posix_spawnp(&pid, programa.c_str(), &acoes, nullptr, ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return std::unexpected(fmt::format("não foi possível executar {}: {}", programa, std::strerror(r)));
  ::close(std::exchange(escrita.fd, -1));
  servidor.pid_ = pid;

  std::string lido;
  auto prazo = std::chrono::steady_clock::now() + kPrazoDePartida;
  // The number may arrive in pieces, and only the newline shows that it is complete. The parent's
  // write end is already closed, so a server that exits early gives end of file at once instead of
  // using up the 60 seconds.
  while (lido.find('\n') == std::string::npos) {
    if (!esperar_leitura(leitura.fd, prazo))
      return std::unexpected(fmt::format("{} não escreveu o número do display a tempo", programa));
    char buf[32];
    auto n = ::read(leitura.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(fmt::format("{} terminou antes de escrever o número do display", programa));
    lido.append(buf, static_cast<std::size_t>(n));
  }
  try {
    // stoi stops at the newline: "1234\n" gives 1234.
    servidor.numero_ = std::stoi(lido);
  } catch (const std::exception&) {
    return std::unexpected(fmt::format("{} escreveu um número de display inválido: \"{}\"", programa, lido));
  }
  return servidor;
}

Xvfb::Xvfb(Xvfb&& outro) noexcept
    : pid_(std::exchange(outro.pid_, -1)), numero_(std::exchange(outro.numero_, -1)),
      pasta_(std::exchange(outro.pasta_, {})) {}

Xvfb& Xvfb::operator=(Xvfb&& outro) noexcept {
  if (this != &outro) {
    // The server held so far must be stopped first, or its pid would be overwritten and nothing
    // could end it.
    encerrar();
    pid_ = std::exchange(outro.pid_, -1);
    numero_ = std::exchange(outro.numero_, -1);
    pasta_ = std::exchange(outro.pasta_, {});
  }
  return *this;
}

Xvfb::~Xvfb() { encerrar(); }

std::string Xvfb::nome() const { return fmt::format(":{}", numero_); }

// The display number is kept, so `nome()` and `numero()` still answer afterwards and the number
// can be passed to `iniciar_em`.
void Xvfb::encerrar() {
  if (pid_ >= 0) {
    ::kill(pid_, SIGTERM);
    if (!esperar_saida(pid_, kPrazoDeSaida)) {
      ::kill(pid_, SIGKILL);
      esperar_saida(pid_, kPrazoDeSaida);
    }
    // Once reaped, the pid may be given to another process; clearing it keeps a second call from
    // signalling that one.
    pid_ = -1;
  }
  if (!pasta_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(std::exchange(pasta_, {}), ec);
  }
}

std::expected<int, std::string> Xvfb::executar(const std::vector<std::string>& argv) const {
  if (argv.empty()) return std::unexpected("nenhum programa a executar");
  std::vector<std::string> ambiente;
  // The inherited DISPLAY is left out so that the list has a single entry for it; with two, the
  // program might read the old one.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) ambiente.emplace_back(*e);
  ambiente.push_back("DISPLAY=" + nome());
  std::vector<std::string> args = argv;
  auto pargs = ponteiros(args);
  auto pamb = ponteiros(ambiente);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, which is why the message uses `r` and not errno.
  int r = ::posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, pargs.data(), pamb.data());
  if (r != 0) return std::unexpected(fmt::format("não foi possível executar {}: {}", args[0], std::strerror(r)));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(fmt::format("waitpid: {}", std::strerror(errno)));
  }
  // With no options, waitpid returns only for a child that has ended, so one that did not exit was
  // killed by a signal. A program's own failure is still a value: exit status 3 gives 3.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::unexpected(fmt::format("{} terminou pelo sinal {}", args[0], WTERMSIG(status)));
}

}  // namespace qor::x11::teste
