#pragma once
// For tests: the qorbridge executable as a child process in the test's
// private directories, run to its end or kept running until the handle goes
// (then ended with SIGTERM). Its outputs go to files of the temporary folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qor-app/testes/ambiente_temporario.hpp"

extern char** environ;

namespace qor::app::testes {

inline std::filesystem::path executavel() {
  const char* bin = std::getenv("QOR_TEST_BIN");
  return std::filesystem::path(bin != nullptr ? bin : "bin") / "qorbridge";
}

struct Resultado {
  int codigo = -1;
  std::string saida;
  std::string erro;
};

class ProcessoDoPrograma {
 public:
  ProcessoDoPrograma(const AmbienteTemporario& amb, std::vector<std::string> argumentos)
      : saida_(amb.raiz() / "saida"), erro_(amb.raiz() / "erro") {
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&acoes, 2, erro_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto programa = executavel().string();
    std::vector<char*> argv{programa.data()};
    for (auto& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    int falha = ::posix_spawn(&pid_, programa.c_str(), &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    EXPECT_EQ(falha, 0) << programa;
    if (falha != 0) pid_ = -1;
  }
  ProcessoDoPrograma(const ProcessoDoPrograma&) = delete;
  ProcessoDoPrograma& operator=(const ProcessoDoPrograma&) = delete;
  ~ProcessoDoPrograma() {
    if (pid_ > 0 && !terminou_) {
      ::kill(pid_, SIGTERM);
      esperar();
    }
  }

  // Waits for the end; the exit code, or -1 after a signal.
  Resultado esperar() {
    Resultado r;
    if (pid_ <= 0) return r;
    int estado = 0;
    EXPECT_EQ(::waitpid(pid_, &estado, 0), pid_);
    terminou_ = true;
    r.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    r.saida = AmbienteTemporario::ler(saida_);
    r.erro = AmbienteTemporario::ler(erro_);
    return r;
  }

 private:
  std::filesystem::path saida_, erro_;
  pid_t pid_ = -1;
  bool terminou_ = false;
};

inline Resultado rodar(const AmbienteTemporario& amb, std::vector<std::string> argumentos) {
  return ProcessoDoPrograma(amb, std::move(argumentos)).esperar();
}

// Where qorbridge-servidor listens, from the line it prints:
// "escutando ws://127.0.0.1:P rendezvous=… relay=…" -> "ws://127.0.0.1:P".
inline std::string url_do_servidor(const std::string& linha) {
  auto inicio = linha.find("ws://");
  if (inicio == std::string::npos) return {};
  return linha.substr(inicio, linha.find(' ', inicio) - inicio);
}

// Until the file (which may not exist yet) holds `trecho`, woken by every
// change in its folder; the file's text at that moment, or empty when the
// deadline passed first.
inline std::string esperar_no_arquivo(const std::filesystem::path& arquivo, std::string_view trecho,
                                      std::chrono::steady_clock::duration espera) {
  std::filesystem::create_directories(arquivo.parent_path());
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  EXPECT_GE(fd, 0);
  ::inotify_add_watch(fd, arquivo.parent_path().c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
  auto prazo = std::chrono::steady_clock::now() + espera;
  std::string achado;
  for (;;) {
    if (auto texto = ler_arquivo(arquivo); texto && texto->find(trecho) != std::string::npos) {
      achado = *texto;
      break;
    }
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
    if (resta.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(resta.count())) > 0) {
      char b[4096];
      while (::read(fd, b, sizeof b) > 0) {
      }
    }
  }
  ::close(fd);
  return achado;
}

}  // namespace qor::app::testes
