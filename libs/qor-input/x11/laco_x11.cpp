#include "qor-input/x11/laco_x11.hpp"

#include <poll.h>

#include <X11/Xlib.h>

#include <cerrno>

namespace qor::input {

void rodar_laco_de_captura(x11::Conexao& conexao, CaixaDePedidos& caixa,
                           const std::function<void(XEvent&)>& evento,
                           const std::function<bool(std::uint32_t pedidos)>& pedidos) {
  Display* d = conexao.display();
  auto tratar_os_pendentes = [&] {
    while (!conexao.perdida() && XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      evento(e);
    }
  };
  for (;;) {
    tratar_os_pendentes();
    if (conexao.perdida()) return;
    pollfd fds[2] = {{caixa.fd(), POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      std::uint32_t p = caixa.tomar();
      if ((p & CaixaDePedidos::Sair) && !conexao.perdida()) {
        XSync(d, False);
        tratar_os_pendentes();
      }
      if (!pedidos(p)) return;
    }
    if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
  }
}

}  // namespace qor::input
