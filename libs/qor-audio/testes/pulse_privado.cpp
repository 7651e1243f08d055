/*
 * Runs a PulseAudio daemon of the test's own, with a null sink, inside a temporary folder, and
 * drives it with the pacat and parec tools. iniciar() starts the daemon, then a thread that drains
 * its log; the thread tells the waiting caller through mutex_ and mudou_ when the startup line
 * appears or the output ends. The tools get the same folder-bound environment plus the server's
 * address. Destruction stops the daemon, joins the thread and then removes the folder.
 */
#include "qor-audio/testes/pulse_privado.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace qor::audio::testes {
namespace {

constexpr auto kPrazoDePartida = std::chrono::seconds(30);
constexpr std::size_t kRegistroMaximo = 64 * 1024;

bool aceita_conexao(const std::filesystem::path& socket_) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The structure is zeroed and its last byte is left out of the copy, so the path keeps its
  // terminator.
  std::strncpy(a.sun_path, socket_.c_str(), sizeof a.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Built from nothing, since Processo::iniciar replaces the whole environment; PATH is the one
// variable carried over from the test.
std::vector<std::string> ambiente_em(const std::filesystem::path& pasta) {
  std::vector<std::string> e{
      "HOME=" + pasta.string(),
      "XDG_RUNTIME_DIR=" + pasta.string(),
      "PULSE_RUNTIME_PATH=" + (pasta / "pulse").string(),
      "PULSE_STATE_PATH=" + (pasta / "estado").string(),
      "LANG=C",
      "LC_ALL=C",
      // Keeps both the daemon and the tools away from any session bus.
      "DBUS_SESSION_BUS_ADDRESS=disabled:",
  };
  if (const char* p = std::getenv("PATH")) e.push_back(std::string("PATH=") + p);
  return e;
}

}  // namespace

std::expected<std::unique_ptr<PulsePrivado>, std::string> PulsePrivado::iniciar(OpcoesDoSink sink) {
  std::unique_ptr<PulsePrivado> p(new PulsePrivado);
  std::string modelo = (std::filesystem::temp_directory_path() / "qor-pulse-XXXXXX").string();
  if (!mkdtemp(modelo.data())) return std::unexpected(std::string("mkdtemp: ") + std::strerror(errno));
  p->pasta_ = modelo;  // mkdtemp makes it 0700
  const auto socket_ = p->pasta_ / "native";
  p->servidor_ = "unix:" + socket_.string();
  auto d = Processo::iniciar(
      {"pulseaudio", "--system=false", "-n", "--daemonize=no", "--exit-idle-time=-1", "--realtime=no",
       "--high-priority=no", "--log-target=stderr", "--log-level=info", "--use-pid-file=no",
       fmt::format("--load=module-native-protocol-unix socket={} auth-anonymous=1", socket_.string()),
       fmt::format("--load=module-null-sink sink_name={} rate={} channels={} format={}", kSink, sink.taxa,
                   sink.canais, sink.formato)},
      ambiente_em(p->pasta_), p->pasta_ / "nada.log", Processo::Saida::TuboComErro);
  if (!d) return std::unexpected(d.error());
  // drenar() dereferences daemon_, so it must be set before the thread starts.
  p->daemon_.emplace(std::move(*d));
  p->dreno_ = std::thread([q = p.get()] { q->drenar(); });
  {
    // terminou_ ends the wait early if the daemon dies during startup. On failure registro_ is
    // read directly, because mutex_ is already held and registro() would lock it again. The lock
    // is released before p is destroyed, so drenar() can take it and finish.
    std::unique_lock g(p->mutex_);
    p->mudou_.wait_for(g, kPrazoDePartida, [&] { return p->pronto_ || p->terminou_; });
    if (!p->pronto_)
      return std::unexpected(fmt::format("o PulseAudio privado não ficou pronto: {}", p->registro_));
  }
  if (!aceita_conexao(socket_))
    return std::unexpected(fmt::format("o socket do PulseAudio privado não aceita conexão: {}", p->registro()));
  return p;
}

void PulsePrivado::drenar() {
  std::byte buf[4096];
  for (;;) {
    // The daemon blocks once its log pipe is full: read it to the end.
    const std::size_t n = daemon_->ler(buf, std::chrono::steady_clock::now() + std::chrono::hours(24));
    // Taken after the read, so that others can get at the log while the thread waits for output.
    std::lock_guard g(mutex_);
    if (n == 0) {
      terminou_ = true;
      mudou_.notify_all();
      return;
    }
    registro_.append(reinterpret_cast<const char*>(buf), n);
    // Searched in the whole log rather than in buf, as the phrase may be split between two reads.
    // It comes before the trimming, which could drop the phrase.
    if (!pronto_ && registro_.find("Daemon startup complete") != std::string::npos) pronto_ = true;
    // Past 65,536 bytes the oldest part goes and the last 32,768 stay: at 66,000 the first 33,232
    // are erased.
    if (registro_.size() > kRegistroMaximo) registro_.erase(0, registro_.size() - kRegistroMaximo / 2);
    mudou_.notify_all();
  }
}

PulsePrivado::~PulsePrivado() {
  if (daemon_) daemon_->encerrar();  // the pipe then reaches its end
  // Joined before daemon_ is reset, because drenar() reads through it until the pipe ends.
  if (dreno_.joinable()) dreno_.join();
  daemon_.reset();
  std::error_code e;
  std::filesystem::remove_all(pasta_, e);
}

std::vector<std::string> PulsePrivado::ambiente() const {
  auto e = ambiente_em(pasta_);
  e.push_back("PULSE_SERVER=" + servidor_);
  return e;
}

std::string PulsePrivado::registro() const {
  std::lock_guard g(mutex_);
  return registro_;
}

std::expected<Processo, std::string> PulsePrivado::tocar(const std::vector<std::int16_t>& amostras,
                                                        std::uint32_t taxa) const {
  // Static, so file names differ between calls on different instances too.
  static std::atomic<int> n{0};
  const auto arquivo = pasta_ / fmt::format("tom-{}.raw", n++);
  {
    // The inner scope closes the file, and so flushes it, before pacat opens it.
    std::ofstream f(arquivo, std::ios::binary);
    f.write(reinterpret_cast<const char*>(amostras.data()),
            static_cast<std::streamsize>(amostras.size() * sizeof(std::int16_t)));
    if (!f) return std::unexpected("não foi possível escrever " + arquivo.string());
  }
  return Processo::iniciar({"pacat", "--playback", "-d", kSink, "--raw", "--format=s16le",
                            fmt::format("--rate={}", taxa), "--channels=2", "--latency-msec=20", arquivo.string()},
                           ambiente(), pasta_ / "pacat.log", Processo::Saida::Arquivo);
}

std::expected<Gravacao, std::string> PulsePrivado::gravar_monitor(std::uint32_t taxa) const {
  // The default Saida::Tubo keeps parec's messages apart from the samples: they go to parec.log
  // while the audio comes through the pipe.
  auto p = Processo::iniciar({"parec", "-d", kMonitor, "--raw", "--format=s16le", fmt::format("--rate={}", taxa),
                              "--channels=2", "--latency-msec=10"},
                             ambiente(), pasta_ / "parec.log");
  if (!p) return std::unexpected(p.error());
  return Gravacao(std::move(*p));
}

// A read may end in the middle of a sample, so the odd byte waits in resto_ for the next call: 5
// bytes give 2 samples and leave 1. The result is empty at the deadline, at the end of the output,
// or when a lone byte arrives with none waiting.
std::vector<std::int16_t> Gravacao::ler(std::chrono::steady_clock::time_point prazo) {
  std::byte buf[16384];
  const std::size_t n = p_.ler(buf, prazo);
  resto_.insert(resto_.end(), buf, buf + n);
  std::vector<std::int16_t> r(resto_.size() / 2);
  std::memcpy(r.data(), resto_.data(), r.size() * 2);
  resto_.erase(resto_.begin(), resto_.begin() + static_cast<std::ptrdiff_t>(r.size() * 2));
  return r;
}

}  // namespace qor::audio::testes
