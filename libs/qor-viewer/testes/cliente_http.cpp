#include "qor-viewer/testes/cliente_http.hpp"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor::viewer::teste {

std::optional<Conexao> Conexao::abrir(std::uint16_t porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(porta);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return Conexao(fd);
}

Conexao::Conexao(Conexao&& outra) noexcept : fd_(outra.fd_) { outra.fd_ = -1; }

Conexao::~Conexao() {
  if (fd_ >= 0) ::close(fd_);
}

bool Conexao::enviar(std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Conexao::encerrar_envio() { ::shutdown(fd_, SHUT_WR); }

std::optional<std::string> Conexao::ler_ate_fechar(std::chrono::milliseconds prazo) {
  auto fim = std::chrono::steady_clock::now() + prazo;
  std::string recebido;
  char buf[65536];
  for (;;) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(resta.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET) return recebido;
    if (n < 0) return std::nullopt;
    if (n == 0) return recebido;
    recebido.append(buf, static_cast<std::size_t>(n));
  }
}

bool Conexao::ja_fechada() {
  char c;
  auto n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

std::optional<std::string> pedir(std::uint16_t porta, std::string_view requisicao, std::chrono::milliseconds prazo) {
  auto c = Conexao::abrir(porta);
  if (!c || !c->enviar(requisicao)) return std::nullopt;
  return c->ler_ate_fechar(prazo);
}

std::optional<RespostaRecebida> separar(std::string_view resposta) {
  auto fim = resposta.find("\r\n\r\n");
  if (fim == std::string_view::npos) return std::nullopt;
  return RespostaRecebida{std::string(resposta.substr(0, fim + 4)), std::string(resposta.substr(fim + 4))};
}

}  // namespace qor::viewer::teste
