#include "qor-app/entrada/instancia.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "qor-base/log.hpp"
#include "qor-base/pasta_privada.hpp"

namespace qor::app {

namespace {

constexpr const char* kAlvo = "qorbridge::instancia";
constexpr const char* kNomeDoBloqueio = "QorBridge-janela-1";

BloqueioDeInstancia nao_criado(const std::string& erro) {
  QOR_LOG_WARN(kAlvo, "não consegui criar o bloqueio de instância; seguindo assim mesmo", log::campo("erro", erro));
  return BloqueioDeInstancia::NaoCriado;
}

}  // namespace

BloqueioDeInstancia bloqueio_de_instancia() {
  auto pasta = pasta_privada("qorbridge");
  if (!pasta) return nao_criado(pasta.error().texto());
  auto caminho = *pasta / kNomeDoBloqueio;
  // Close-on-exec: a child the window starts must not keep the lock alive
  // after the window is gone.
  int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nao_criado(caminho.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return BloqueioDeInstancia::Nosso;  // fd stays open until the end
  int erro = errno;
  ::close(fd);
  if (erro == EWOULDBLOCK) return BloqueioDeInstancia::EmOutroLugar;
  return nao_criado(caminho.string() + ": " + std::strerror(erro));
}

}  // namespace qor::app
