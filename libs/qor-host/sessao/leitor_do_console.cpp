#include "qor-host/sessao/leitor_do_console.hpp"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "qor-base/log.hpp"
#include "qor-base/thread_nomeada.hpp"
#include "qor-host/texto_do_sistema.hpp"

namespace qor::host {

struct LeitorDoConsole::Estado {
  Receptor<std::string> linhas;
  int parar = -1;  // eventfd: written once to stop the thread
  ThreadNomeada thread;
  ~Estado() {
    // The receiver first, so a thread waiting for room wakes up too.
    linhas.fechar();
    std::uint64_t um = 1;
    if (parar >= 0) {
      while (::write(parar, &um, sizeof um) < 0 && errno == EINTR) {
      }
    }
    if (auto falha = thread.juntar())
      QOR_LOG_ERROR("qor_host::sessao", "a leitura do console terminou com uma falha", log::campo("erro", *falha));
    if (parar >= 0) ::close(parar);
  }
};

namespace {

// Sends one line, every trailing CR and LF removed; an empty one is skipped.
// The line goes to the viewer as chat, which carries text only: bytes that
// are not UTF-8 become U+FFFD. False once the receiver is gone.
bool entregar(Remetente<std::string>& linhas, std::string linha) {
  while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.pop_back();
  if (linha.empty()) return true;
  return linhas.enviar_bloqueando(texto_do_sistema(linha));
}

// Waits for input or for the stop; false when the reader should end.
bool esperar_entrada(int descritor, int parar) {
  for (;;) {
    pollfd fds[2] = {{descritor, POLLIN, 0}, {parar, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || fds[1].revents != 0) return false;
    return true;  // readable, or hung up / in error: the read tells which
  }
}

void ler_linhas_da_entrada_padrao(int descritor, int parar, Remetente<std::string> linhas) {
  std::string pendente;
  char bloco[4096];
  for (;;) {
    if (!esperar_entrada(descritor, parar)) return;
    ssize_t n = ::read(descritor, bloco, sizeof bloco);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return;  // a read error ends the reader; a partial line goes with it
    if (n == 0) {
      entregar(linhas, std::move(pendente));  // a last line without its line end
      return;
    }
    pendente.append(bloco, static_cast<std::size_t>(n));
    for (std::size_t fim; (fim = pendente.find('\n')) != std::string::npos;) {
      std::string linha = pendente.substr(0, fim + 1);
      pendente.erase(0, fim + 1);
      if (!entregar(linhas, std::move(linha))) return;
    }
  }
}

}  // namespace

LeitorDoConsole::LeitorDoConsole(std::unique_ptr<Estado> e) : e_(std::move(e)) {}
LeitorDoConsole::LeitorDoConsole(LeitorDoConsole&&) noexcept = default;
LeitorDoConsole& LeitorDoConsole::operator=(LeitorDoConsole&&) noexcept = default;
LeitorDoConsole::~LeitorDoConsole() = default;

Receptor<std::string>& LeitorDoConsole::linhas() { return e_->linhas; }

std::optional<LeitorDoConsole> iniciar_leitura_da_entrada_padrao(const boost::asio::any_io_executor& executor,
                                                                int descritor) {
  if (::isatty(descritor) != 1) return std::nullopt;
  int parar = ::eventfd(0, EFD_CLOEXEC);
  if (parar < 0) {
    QOR_LOG_WARN("qor_host::sessao", "não foi possível iniciar a leitura do console",
                 log::campo("erro", std::string(std::strerror(errno))));
    return std::nullopt;
  }
  auto [remetente, receptor] = criar_canal<std::string>(executor, {.mensagens = kCapacidadeDoConsole});
  auto e = std::make_unique<LeitorDoConsole::Estado>();
  e->linhas = std::move(receptor);
  e->parar = parar;
  auto thread = ThreadNomeada::iniciar(
      "qor-console", [descritor, parar, remetente = std::move(remetente)]() mutable {
        ler_linhas_da_entrada_padrao(descritor, parar, std::move(remetente));
      });
  if (!thread) {
    QOR_LOG_WARN("qor_host::sessao", "não foi possível iniciar a leitura do console",
                 log::campo("erro", thread.error()));
    return std::nullopt;  // the state's destructor closes the stop descriptor
  }
  e->thread = std::move(*thread);
  return LeitorDoConsole(std::move(e));
}

}  // namespace qor::host
