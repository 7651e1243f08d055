#include "qor-input/x11/teclas_x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstring>
#include <string_view>

#include "qor-input/teclas.hpp"

namespace qor::input {

TeclasDosKeycodes teclas_dos_keycodes(Display* d) {
  TeclasDosKeycodes t{};
  XkbDescPtr xkb = XkbGetMap(d, 0, XkbUseCoreKbd);
  if (!xkb) return t;
  if (XkbGetNames(d, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && kc < static_cast<int>(t.size()); ++kc) {
      const char* n = xkb->names->keys[kc].name;
      t[static_cast<std::size_t>(kc)] = tecla_do_nome_xkb(std::string_view(n, strnlen(n, XkbKeyNameLength)));
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return t;
}

std::optional<int> opcode_xinput2(Display* d, std::string* porque) {
  int opcode = 0, evento = 0, erro = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &evento, &erro)) {
    if (porque) *porque = "o servidor X não tem XInput";
    return std::nullopt;
  }
  int maior = 2, menor = 2;
  if (XIQueryVersion(d, &maior, &menor) != Success || maior < 2 || (maior == 2 && menor < 2)) {
    if (porque) *porque = "o servidor X não tem XInput 2.2";
    return std::nullopt;
  }
  return opcode;
}

}  // namespace qor::input
