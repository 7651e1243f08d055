// "qor-rawinput": XInput2 raw key events of the master keyboards, selected on
// the root window. They come whatever grab is in force, including the
// keyboard hook's own, which is why this path falls silent while the hook
// holds the keyboard.
#include <sys/syscall.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "qor-input/captura/estado.hpp"
#include "qor-input/x11/captura_x11.hpp"
#include "qor-input/x11/laco_x11.hpp"
#include "qor-input/x11/teclas_x11.hpp"

namespace qor::input {

namespace {

bool selecionar_eventos_brutos(x11::Conexao& conexao) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mascara{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  auto r = conexao.com_armadilha(
      [&] { return XISelectEvents(conexao.display(), conexao.raiz(), &mascara, 1); });
  return r && *r == Success;
}

void tratar_bruto(const XIRawEvent& e, const TeclasDosKeycodes& teclas) {
  if (estado_da_captura().teclado_agarrado.load() > 0) return;
  if (e.detail <= 0 || e.detail >= static_cast<int>(teclas.size())) return;
  auto tecla = teclas[static_cast<std::size_t>(e.detail)];
  if (!tecla || !janela_ativa_eh_nossa()) return;
  reportar_pelo_raw_input({*tecla, e.evtype == XI_RawKeyPress});
}

}  // namespace

void laco_raw_input(CaixaDePedidos& caixa, std::promise<RelatorioDeInicio> inicio) {
  auto conexao = x11::Conexao::abrir();
  if (!conexao) {
    inicio.set_value(std::unexpected(std::string("não consegui criar a janela de mensagens")));
    return;
  }
  Display* d = conexao->display();
  auto opcode = opcode_xinput2(d);
  if (!opcode || !selecionar_eventos_brutos(*conexao)) {
    inicio.set_value(std::unexpected(std::string("XISelectEvents falhou")));
    return;
  }
  TeclasDosKeycodes teclas = teclas_dos_keycodes(d);
  inicio.set_value(static_cast<std::uint32_t>(gettid()));

  rodar_laco_de_captura(
      *conexao, caixa,
      [&](XEvent& ev) {
        XGenericEventCookie& c = ev.xcookie;
        if (c.type != GenericEvent || c.extension != *opcode || !XGetEventData(d, &c)) return;
        if (c.evtype == XI_RawKeyPress || c.evtype == XI_RawKeyRelease)
          tratar_bruto(*static_cast<XIRawEvent*>(c.data), teclas);
        XFreeEventData(d, &c);
      },
      [](std::uint32_t pedidos) { return (pedidos & CaixaDePedidos::Sair) == 0; });
}

}  // namespace qor::input
