/*
 * Starts a child with posix_spawnp, reads its output against a deadline and reaps it at the end.
 * The process and the pipe are released separately: pid_ goes back to -1 once the child is reaped,
 * while the pipe stays open until the destructor. That lets a caller read what the child left
 * behind.
 */
#include "qor-audio/testes/processo.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qor::audio::testes {

std::expected<Processo, std::string> Processo::iniciar(const std::vector<std::string>& argv,
                                                       const std::vector<std::string>& ambiente,
                                                       const std::filesystem::path& arquivo, Saida saida) {
  const bool ler_saida = saida != Saida::Arquivo;
  int tubo[2] = {-1, -1};
  // Close-on-exec keeps other children from inheriting the write end, which would hold the pipe
  // open after this child exits. The dup2 copies below do not carry the flag.
  if (ler_saida && pipe2(tubo, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  // The actions run in the order they are added, so descriptor 2 must be the file before
  // Saida::Arquivo copies it onto 1.
  posix_spawn_file_actions_addopen(&acoes, 2, arquivo.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (ler_saida)
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  else
    posix_spawn_file_actions_adddup2(&acoes, 2, 1);
  if (saida == Saida::TuboComErro) posix_spawn_file_actions_adddup2(&acoes, tubo[1], 2);
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  std::vector<char*> e;
  for (const auto& s : ambiente) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, a[0], &acoes, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&acoes);
  // With the parent's write end still open, reading would never reach the end of the output.
  if (ler_saida) close(tubo[1]);
  if (r != 0) {
    if (ler_saida) close(tubo[0]);
    return std::unexpected(argv[0] + ": " + std::strerror(r));
  }
  return Processo(pid, ler_saida ? tubo[0] : -1);
}

Processo::Processo(Processo&& o) noexcept : pid_(o.pid_), saida_(o.saida_) {
  // The emptied source neither signals the child nor closes the pipe when it is destroyed.
  o.pid_ = -1;
  o.saida_ = -1;
}

Processo::~Processo() {
  encerrar();
  if (saida_ >= 0) close(saida_);
}

void Processo::encerrar() {
  // Also guards kill(): a pid of -1 or 0 would signal many processes instead of one.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int st = 0;
  while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::size_t Processo::ler(std::span<std::byte> destino, std::chrono::steady_clock::time_point prazo) {
  if (saida_ < 0 || destino.empty()) return 0;
  for (;;) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without limit. The time left is worked out again on
    // each turn, so interruptions do not extend the deadline.
    if (resta.count() <= 0) return 0;
    pollfd p{saida_, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(resta.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    const ssize_t n = read(saida_, destino.data(), destino.size());
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

bool Processo::vivo() {
  if (pid_ <= 0) return false;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    // The child is reaped now and its pid may be reused, so encerrar() must not signal it.
    pid_ = -1;
    return false;
  }
  return true;
}

}  // namespace qor::audio::testes
