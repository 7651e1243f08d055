/*
 * Runs a program with its output and error on pipes and gathers what it writes. `iniciar` spawns
 * it and keeps the read ends plus a pidfd, so both output and the end of the process can be
 * awaited with `poll`. Pipes are read only inside `ler`, which the two waits call against an
 * absolute deadline; between waits a child that fills a pipe blocks. `esperar_fim` records how the
 * process ended, and the destructor relies on that record to decide whether there is still
 * something to kill and reap.
 */
#include "qor-viewer/testes/processo.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qor::viewer::teste {
namespace {

// The map leaves one entry per name, with the options winning. With A=1 and B=2 inherited,
// removing A and setting B to 3 yields just "B=3". The split is at the first '=', so a value may
// contain more of them.
std::vector<std::string> ambiente_com(const OpcoesDoProcesso& o) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    auto igual = v.find('=');
    if (igual != std::string_view::npos) vars[std::string(v.substr(0, igual))] = std::string(v.substr(igual + 1));
  }
  for (const auto& [nome, valor] : o.ambiente) {
    if (valor)
      vars[nome] = *valor;
    else
      vars.erase(nome);
  }
  std::vector<std::string> r;
  for (const auto& [nome, valor] : vars) r.push_back(nome + "=" + valor);
  return r;
}

}  // namespace

std::filesystem::path binario(std::string_view nome) {
  if (const char* d = std::getenv("QOR_TEST_BIN")) return std::filesystem::path(d) / nome;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / nome;
}

std::optional<Processo> Processo::iniciar(const std::filesystem::path& programa, OpcoesDoProcesso opcoes) {
  int saida[2], erro[2], entrada[2] = {-1, -1};
  // Close-on-exec keeps the original ends out of the child, while the copies made by dup2 stay
  // open. Otherwise the child would hold the write end of its own input and never read to its end.
  if (::pipe2(saida, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(erro, O_CLOEXEC) != 0) return std::nullopt;
  if (opcoes.entrada != Entrada::Fechada && ::pipe2(entrada, O_CLOEXEC) != 0) return std::nullopt;

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // `Fechada` leaves the child with no descriptor 0 at all; `Vazia` gives it a pipe that is at its
  // end as soon as the parent closes it.
  if (opcoes.entrada == Entrada::Fechada)
    posix_spawn_file_actions_addclose(&acoes, STDIN_FILENO);
  else
    posix_spawn_file_actions_adddup2(&acoes, entrada[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&acoes, saida[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&acoes, erro[1], STDERR_FILENO);

  std::vector<std::string> args{programa.string()};
  args.insert(args.end(), opcoes.argumentos.begin(), opcoes.argumentos.end());
  std::vector<char*> argv;
  // These pointers go into the strings of `args`, so `args` must be complete before this loop and
  // outlive the spawn; the same holds for `amb`.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto amb = ambiente_com(opcoes);
  std::vector<char*> envp;
  for (auto& e : amb) envp.push_back(e.data());
  envp.push_back(nullptr);

  Processo p;
  int r = ::posix_spawn(&p.pid_, programa.c_str(), &acoes, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  ::close(saida[1]);
  ::close(erro[1]);
  // Only the read ends are kept. With a write end still open here, `ler` would never see the end
  // of the output.
  p.fd_saida_ = saida[0];
  p.fd_erro_ = erro[0];
  if (entrada[0] >= 0) {
    ::close(entrada[0]);
    // Small texts fit in the pipe; the write end then closes, so the child
    // reads its input to the end.
    if (r == 0 && opcoes.entrada == Entrada::Texto)
      (void)!::write(entrada[1], opcoes.texto_da_entrada.data(), opcoes.texto_da_entrada.size());
    ::close(entrada[1]);
  }
  if (r != 0) {
    // Keeps the destructor of `p` from signalling a process that was never started; it still
    // closes the pipes.
    p.pid_ = -1;
    return std::nullopt;
  }
  // A pidfd becomes readable when the process ends, which gives `esperar_fim` a wait with a
  // timeout. If it cannot be opened, the destructor of `p` kills and reaps the child.
  p.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, p.pid_, 0));
  if (p.pidfd_ < 0) return std::nullopt;
  return p;
}

Processo::Processo(Processo&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      pidfd_(std::exchange(o.pidfd_, -1)),
      fd_saida_(std::exchange(o.fd_saida_, -1)),
      fd_erro_(std::exchange(o.fd_erro_, -1)),
      estado_(o.estado_),
      por_sinal_(o.por_sinal_),
      saida_(std::move(o.saida_)),
      erro_(std::move(o.erro_)) {}

Processo::~Processo() {
  // Once reaped, the pid may belong to another process, so it is signalled only while no ending is
  // recorded.
  if (pid_ > 0 && !estado_ && !por_sinal_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {pidfd_, fd_saida_, fd_erro_})
    if (fd >= 0) ::close(fd);
}

void Processo::sinalizar(int sinal) { ::kill(pid_, sinal); }

bool Processo::ler(std::chrono::steady_clock::time_point fim) {
  auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
  if (resta.count() <= 0 || (fd_saida_ < 0 && fd_erro_ < 0)) return false;
  // `poll` skips negative descriptors, so a stream that has already ended does not wake it again.
  pollfd p[2] = {{fd_saida_, POLLIN, 0}, {fd_erro_, POLLIN, 0}};
  int r = ::poll(p, 2, static_cast<int>(resta.count()));
  if (r < 0 && errno == EINTR) return true;
  if (r <= 0) return false;
  int* fds[2] = {&fd_saida_, &fd_erro_};
  std::string* destinos[2] = {&saida_, &erro_};
  for (int i = 0; i < 2; ++i) {
    // A hang-up also sets `revents`; the read then returns 0 and the stream is closed.
    if (p[i].revents == 0) continue;
    char buf[8192];
    auto n = ::read(*fds[i], buf, sizeof buf);
    if (n > 0) {
      destinos[i]->append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(*fds[i]);
      *fds[i] = -1;
    }
  }
  return true;
}

bool Processo::esperar(const std::function<bool(const std::string&, const std::string&)>& pronto,
                       std::chrono::milliseconds prazo) {
  auto fim = std::chrono::steady_clock::now() + prazo;
  // The condition is tested before reading, so output captured by an earlier wait can satisfy it
  // at once.
  while (!pronto(saida_, erro_))
    if (!ler(fim)) return pronto(saida_, erro_);
  return true;
}

// The ending is kept, so a later call returns the same result without waiting. An ending by signal
// gives nothing, just as a deadline does.
std::optional<int> Processo::esperar_fim(std::chrono::milliseconds prazo) {
  auto fim = std::chrono::steady_clock::now() + prazo;
  if (!estado_ && !por_sinal_) {
    for (;;) {
      auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
      if (resta.count() <= 0) return std::nullopt;
      pollfd p{pidfd_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(resta.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return std::nullopt;
      break;
    }
    int st = 0;
    if (::waitpid(pid_, &st, 0) != pid_) return std::nullopt;
    if (WIFEXITED(st))
      estado_ = WEXITSTATUS(st);
    else
      por_sinal_ = true;
    // What it wrote before it ended (a child it left may hold the pipes, so
    // this is bounded by the same deadline).
    while (ler(fim)) {
    }
  }
  return estado_;
}

}  // namespace qor::viewer::teste
