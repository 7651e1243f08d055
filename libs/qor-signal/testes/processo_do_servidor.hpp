#pragma once
// For tests: qorbridge-servidor as a child process on loopback, port 0,
// stopped with SIGTERM when the handle goes. Ready once it printed its
// "escutando …" line (read with a deadline). Its log (standard error) goes
// to a file, to a pipe the test reads line by line, or stays the test's.
#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::signal::testes {

inline std::filesystem::path binario_do_servidor() {
  if (const char* d = std::getenv("QOR_TEST_BIN")) return std::filesystem::path(d) / "qorbridge-servidor";
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qorbridge-servidor";
}

// Moves the calling thread (a fresh child) into a namespace made with `ip netns add`.
inline bool entrar_na_rede(const std::string& nome) {
  int fd = ::open(("/run/netns/" + nome).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::setns(fd, CLONE_NEWNET) == 0;
  ::close(fd);
  return ok;
}

// The lines a child writes into a pipe, read as they come with a deadline.
struct LeitorDeLinhas {
  int fd = -1;
  std::vector<std::string> linhas;
  std::string parcial;

  LeitorDeLinhas() = default;
  LeitorDeLinhas(const LeitorDeLinhas&) = delete;
  LeitorDeLinhas& operator=(const LeitorDeLinhas&) = delete;
  ~LeitorDeLinhas() {
    if (fd >= 0) ::close(fd);
  }

  // Reads until a line holds `trecho` or the deadline passes.
  bool esperar_linha(std::string_view trecho, std::chrono::steady_clock::duration espera) {
    auto prazo = std::chrono::steady_clock::now() + espera;
    while (fd >= 0 && std::chrono::steady_clock::now() < prazo) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char b[4096];
      auto n = ::read(fd, b, sizeof b);
      if (n <= 0) return false;
      parcial.append(b, static_cast<std::size_t>(n));
      bool achou = false;
      for (auto fim = parcial.find('\n'); fim != std::string::npos; fim = parcial.find('\n')) {
        linhas.push_back(parcial.substr(0, fim));
        parcial.erase(0, fim + 1);
        achou = achou || linhas.back().find(trecho) != std::string::npos;
      }
      if (achou) return true;
    }
    return false;
  }
};

struct OpcoesDoProcesso {
  std::vector<std::string> extras;  // after the listening address and the three free ports
  std::filesystem::path log;        // the log into this file
  bool log_em_tubo = false;         // the log into a pipe, for `esperar_linha`
  std::optional<rlim_t> descritores;  // the server's limit of open files
  std::string endereco = "127.0.0.1";
  std::string netns;  // a network namespace (under /run/netns) to run in
};

struct ProcessoDoServidor {
  pid_t pid = -1;
  std::string linha;  // what it printed once listening

  explicit ProcessoDoServidor(std::vector<std::string> extras = {}, std::filesystem::path log = {})
      : ProcessoDoServidor(OpcoesDoProcesso{std::move(extras), std::move(log)}) {}

  explicit ProcessoDoServidor(OpcoesDoProcesso o) {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) return;
    int do_log[2] = {-1, -1};
    if (o.log_em_tubo && ::pipe2(do_log, O_CLOEXEC) != 0) return;
    auto extras = o.extras;
    auto log = o.log;
    auto binario = binario_do_servidor();
    std::vector<std::string> args{binario.string(), "--endereco",          o.endereco, "--porta", "0",
                                  "--porta-rendezvous", "0", "--porta-relay", "0"};
    args.insert(args.end(), extras.begin(), extras.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      // It goes with the test, however the test ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(tubo[1], STDOUT_FILENO);
      if (!log.empty()) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) ::dup2(fd, STDERR_FILENO);
      }
      if (o.log_em_tubo) ::dup2(do_log[1], STDERR_FILENO);
      if (!o.netns.empty() && !entrar_na_rede(o.netns)) ::_exit(126);
      if (o.descritores) {
        rlimit r{*o.descritores, *o.descritores};
        ::setrlimit(RLIMIT_NOFILE, &r);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(tubo[1]);
    if (o.log_em_tubo) {
      ::close(do_log[1]);
      log_.fd = do_log[0];
    }
    auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c;
    while (std::chrono::steady_clock::now() < prazo) {
      pollfd p{tubo[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      if (::read(tubo[0], &c, 1) != 1 || c == '\n') break;
      linha += c;
    }
    ::close(tubo[0]);
  }
  ProcessoDoServidor(const ProcessoDoServidor&) = delete;
  ProcessoDoServidor& operator=(const ProcessoDoServidor&) = delete;
  ~ProcessoDoServidor() {
    parar();
  }

  // With the log in a pipe: reads lines until one holds `trecho` or the
  // deadline passes; every line read is kept in `linhas_do_log`.
  bool esperar_linha(std::string_view trecho, std::chrono::steady_clock::duration espera) {
    return log_.esperar_linha(trecho, espera);
  }
  const std::vector<std::string>& linhas_do_log() const { return log_.linhas; }

  void parar() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  // The value after "chave=" in the line, or the URL after "escutando ".
  std::string campo(std::string_view chave) const {
    auto i = linha.find(std::string(chave));
    if (i == std::string::npos) return {};
    i += chave.size();
    return linha.substr(i, linha.find(' ', i) - i);
  }

 private:
  LeitorDeLinhas log_;
};

}  // namespace qor::signal::testes
