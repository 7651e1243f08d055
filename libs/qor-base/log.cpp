/*
 * Turns a log call into one finished text line and hands it to the sink installed last. One
 * mutex-guarded state holds the filter and the spdlog logger: the filter is asked first whether
 * target and level pass, then the line is formatted with its UTC time and written outside that
 * lock. spdlog only carries the line, with its own pattern and level filtering neutralised. Until
 * a sink is installed, nothing is logged.
 */
#include "qor-base/log.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/texto.hpp"

namespace qor::log {
namespace {

std::optional<Nivel> ler_nivel(std::string_view t) {
  std::string s(t);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  if (s == "off") return Nivel::Desligado;
  if (s == "error") return Nivel::Error;
  if (s == "warn") return Nivel::Warn;
  if (s == "info") return Nivel::Info;
  if (s == "debug") return Nivel::Debug;
  if (s == "trace") return Nivel::Trace;
  return std::nullopt;
}

std::string_view aparar(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// A prefix counts only at a module boundary: "qor_video" covers "qor_video" and "qor_video::rate",
// but not "qor_videos".
bool alvo_cobre(std::string_view diretiva, std::string_view alvo) {
  if (!alvo.starts_with(diretiva)) return false;
  return alvo.size() == diretiva.size() || alvo.substr(diretiva.size()).starts_with("::");
}

bool alvo_valido(std::string_view alvo) {
  return !alvo.empty() && std::all_of(alvo.begin(), alvo.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-';
  });
}

struct Estado {
  std::mutex mutex;
  Filtro filtro = Filtro::padrao();
  std::shared_ptr<spdlog::logger> logger;
};

Estado& estado() {
  static Estado e;
  return e;
}

// Set under the mutex once a sink is in place and not cleared again, so ativo can answer false
// before that without locking.
std::atomic<bool> g_instalado{false};

// destino_ runs while base_sink holds its mutex: calls do not overlap, but the function must not
// log through here itself, or it would lock that mutex again. The text view it gets is valid only
// during the call.
class SinkDeFuncao final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit SinkDeFuncao(std::function<void(std::string_view)> destino) : destino_(std::move(destino)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& m) override {
    destino_(std::string_view(m.payload.data(), m.payload.size()));
  }
  void flush_() override {}

 private:
  std::function<void(std::string_view)> destino_;
};

class SinkDeArquivo final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  SinkDeArquivo(std::filesystem::path caminho, std::uint64_t limite)
      : caminho_(std::move(caminho)), limite_(limite) {
    girar_se_grande();
    abrir();
  }
  ~SinkDeArquivo() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool aberto() const { return fd_ >= 0; }
  const std::optional<std::string>& erro_de_permissao() const { return erro_de_permissao_; }

 protected:
  void sink_it_(const spdlog::details::log_msg& m) override {
    // The open descriptor follows the renamed file to ".1", so after a move it must be closed and
    // the path opened anew.
    if (girar_se_grande()) {
      ::close(fd_);
      abrir();
    }
    if (fd_ < 0) return;
    std::string linha(m.payload.data(), m.payload.size());
    // The line feed shares the line's buffer, so both normally go out in one appending write; the
    // loop covers short writes and interrupted calls, and another error drops the rest.
    linha += '\n';
    std::string_view resto = linha;
    while (!resto.empty()) {
      ssize_t n = ::write(fd_, resto.data(), resto.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      resto.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void flush_() override {}

 private:
  // Another process (the window and the command line share one file) may
  // have written since, so the size is the file's, not a count of ours.
  bool girar_se_grande() {
    if (limite_ == 0) return false;
    struct stat st{};
    // With a limit of 1000, a file of 1000 bytes still takes another line and one of 1001 is moved
    // first. A failed stat or rename gives false, so the current descriptor stays in use.
    if (::stat(caminho_.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= limite_) return false;
    auto antigo = caminho_;
    antigo += ".1";
    return ::rename(caminho_.c_str(), antigo.c_str()) == 0;
  }

  void abrir() {
    // The mode passed to open counts only when the file is created, so restringir_descritor also
    // runs for one that already existed. Its failure is only recorded.
    fd_ = ::open(caminho_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kSomenteDono);
    if (fd_ < 0) return;
    auto restrito = restringir_descritor(fd_, kSomenteDono);
    if (!restrito) erro_de_permissao_ = std::strerror(restrito.error());
  }

  std::filesystem::path caminho_;
  std::uint64_t limite_;
  int fd_ = -1;
  std::optional<std::string> erro_de_permissao_;
};

void instalar(Filtro filtro, spdlog::sink_ptr sink) {
  auto& e = estado();
  std::lock_guard trava(e.mutex);
  // The line arrives complete with time and level, so the pattern adds nothing; and since the
  // filter has already decided, the logger lets every level through and flushes after each line.
  sink->set_pattern("%v");
  e.logger = std::make_shared<spdlog::logger>("qor", std::move(sink));
  e.logger->set_level(spdlog::level::trace);
  e.logger->flush_on(spdlog::level::trace);
  e.filtro = std::move(filtro);
  g_instalado = true;
}

// The two scales run in opposite directions (Trace is highest here, lowest in spdlog), so a cast
// would not do.
spdlog::level::level_enum para_spdlog(Nivel n) {
  switch (n) {
    case Nivel::Error: return spdlog::level::err;
    case Nivel::Warn: return spdlog::level::warn;
    case Nivel::Info: return spdlog::level::info;
    case Nivel::Debug: return spdlog::level::debug;
    case Nivel::Trace: return spdlog::level::trace;
    case Nivel::Desligado: break;
  }
  return spdlog::level::off;
}

constexpr std::string_view nome_do_nivel(Nivel n) {
  switch (n) {
    case Nivel::Error: return "ERROR";
    case Nivel::Warn: return " WARN";
    case Nivel::Info: return " INFO";
    case Nivel::Debug: return "DEBUG";
    case Nivel::Trace: return "TRACE";
    case Nivel::Desligado: break;
  }
  return "  OFF";
}

}  // namespace

// "warn,qor_video=debug" sets the bare level to Warn and adds one target pair. Empty pieces are
// skipped, a repeated bare level or target takes the last value, and one bad piece rejects the
// whole text.
std::optional<Filtro> Filtro::ler(std::string_view texto) {
  Filtro f;
  while (!texto.empty()) {
    auto virgula = texto.find(',');
    auto diretiva = aparar(texto.substr(0, virgula));
    texto = virgula == std::string_view::npos ? std::string_view{} : texto.substr(virgula + 1);
    if (diretiva.empty()) continue;
    auto igual = diretiva.find('=');
    if (igual == std::string_view::npos) {
      auto nivel = ler_nivel(diretiva);
      if (!nivel) return std::nullopt;
      f.global_ = *nivel;
      continue;
    }
    auto alvo = aparar(diretiva.substr(0, igual));
    auto nivel = ler_nivel(aparar(diretiva.substr(igual + 1)));
    if (!nivel || !alvo_valido(alvo)) return std::nullopt;
    auto existente = std::find_if(f.alvos_.begin(), f.alvos_.end(), [&](auto& p) { return p.first == alvo; });
    if (existente != f.alvos_.end())
      existente->second = *nivel;
    else
      f.alvos_.emplace_back(std::string(alvo), *nivel);
  }
  return f;
}

Filtro Filtro::padrao() { return *ler(kFiltroPadrao); }

Filtro Filtro::do_ambiente() {
  const char* valor = std::getenv("QOR_LOG");
  if (valor == nullptr) return padrao();
  auto f = ler(valor);
  return f ? std::move(*f) : padrao();
}

// With the default filter, "qor_video::rate" is covered by two directives; the 15-character one
// beats the 9-character one and gives Info. "qor_auth" matches none and falls back to the bare
// Warn.
Nivel Filtro::nivel_de(std::string_view alvo) const {
  std::size_t melhor = 0;
  Nivel nivel = global_;
  bool achou = false;
  for (const auto& [diretiva, n] : alvos_) {
    if (alvo_cobre(diretiva, alvo) && (!achou || diretiva.size() > melhor)) {
      melhor = diretiva.size();
      nivel = n;
      achou = true;
    }
  }
  return nivel;
}

std::string texto_entre_aspas(std::string_view valor) { return entre_aspas(valor); }

std::string formatar_linha(std::int64_t micros, Nivel nivel, std::string_view alvo,
                           std::string_view mensagem, std::initializer_list<Campo> campos) {
  // Microseconds split into whole seconds and a remainder: 1500000 becomes
  // 1970-01-01T00:00:01.500000Z.
  std::time_t segundos = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&segundos, &utc);
  std::string linha = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {} {}: {}", utc.tm_year + 1900,
                                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                                  micros % 1000000, nome_do_nivel(nivel), alvo, mensagem);
  for (const auto& c : campos) {
    linha += ' ';
    linha += c.nome;
    linha += '=';
    linha += c.valor;
  }
  return linha;
}

void instalar_na_saida_padrao(Filtro filtro) {
  auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
  const char* sem_cor = std::getenv("NO_COLOR");
  if (sem_cor != nullptr && *sem_cor != '\0') sink->set_color_mode(spdlog::color_mode::never);
  instalar(std::move(filtro), std::move(sink));
}

ArquivoDeLog instalar_em_arquivo(Filtro filtro, const std::filesystem::path& caminho,
                                 std::uint64_t girar_acima_de) {
  auto sink = std::make_shared<SinkDeArquivo>(caminho, girar_acima_de);
  // Returning before instalar leaves any earlier logger and filter in place.
  if (!sink->aberto()) return {};
  ArquivoDeLog resultado{true, sink->erro_de_permissao()};
  instalar(std::move(filtro), std::move(sink));
  return resultado;
}

void instalar_em_funcao(Filtro filtro, std::function<void(std::string_view)> destino) {
  instalar(std::move(filtro), std::make_shared<SinkDeFuncao>(std::move(destino)));
}

bool ativo(std::string_view alvo, Nivel nivel) {
  auto& e = estado();
  if (!g_instalado.load(std::memory_order_acquire)) return false;
  std::lock_guard trava(e.mutex);
  return e.filtro.permite(alvo, nivel);
}

void emitir(Nivel nivel, std::string_view alvo, std::string_view mensagem, std::initializer_list<Campo> campos) {
  auto agora = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  auto linha = formatar_linha(agora, nivel, alvo, mensagem, campos);
  std::shared_ptr<spdlog::logger> logger;
  {
    auto& e = estado();
    std::lock_guard trava(e.mutex);
    // Only the pointer is copied under the lock, so a slow sink does not hold up ativo, and a
    // logger replaced meanwhile lives until this write ends.
    logger = e.logger;
  }
  // The line is passed as an argument, not as the format, so braces in a message are printed as
  // they stand.
  if (logger) logger->log(para_spdlog(nivel), "{}", linha);
}

}  // namespace qor::log
