// "qor-captura-teclado": an active XInput2 grab of the master keyboard, the
// X form of a low-level keyboard hook. The grab is held only while the
// capture switch is on and this capture is the newest; each grabbed key goes
// through `gancho_teclado`, and one it does not swallow is sent on to the
// focused window as a synthetic core key event. The grab also names each
// event's source device, which tells injected keys (an XTEST device) apart.
#include <sys/syscall.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qor-input/captura/estado.hpp"
#include "qor-input/captura/gancho.hpp"
#include "qor-input/x11/captura_x11.hpp"
#include "qor-input/x11/laco_x11.hpp"
#include "qor-input/x11/teclas_x11.hpp"

namespace qor::input {

namespace {

constexpr const char* kNaoInstalou = "não foi possível instalar a captura de teclado: ";

struct Dispositivos {
  int teclado_mestre = -1;
  std::vector<int> xtest;
};

Dispositivos achar_dispositivos(Display* d) {
  Dispositivos r;
  int n = 0;
  XIDeviceInfo* info = XIQueryDevice(d, XIAllDevices, &n);
  for (int i = 0; i < n; ++i) {
    if (info[i].use == XIMasterKeyboard && r.teclado_mestre < 0) r.teclado_mestre = info[i].deviceid;
    bool escravo = info[i].use == XISlaveKeyboard || info[i].use == XISlavePointer;
    // The server names the device it makes for each master "<master> XTEST
    // keyboard"/"pointer"; every XTest request comes from one of them.
    if (escravo && info[i].name && std::strstr(info[i].name, " XTEST ")) r.xtest.push_back(info[i].deviceid);
  }
  if (info) XIFreeDeviceInfo(info);
  return r;
}

class Gancho {
 public:
  Gancho(x11::Conexao& conexao, int opcode, Dispositivos dispositivos, std::uint64_t geracao,
         RegraDeInjecao injetadas)
      : conexao_(conexao),
        d_(conexao.display()),
        opcode_(opcode),
        dispositivos_(std::move(dispositivos)),
        geracao_(geracao),
        injetadas_(injetadas),
        teclas_(teclas_dos_keycodes(d_)) {}

  ~Gancho() {
    if (agarrado_) soltar();
  }

  // False: the grab failed on a protocol error or a lost connection.
  bool reavaliar() {
    bool quer = querer();
    if (quer && !agarrado_) return agarrar();
    if (!quer && agarrado_) soltar();
    return true;
  }

  bool reinstalar() {
    if (agarrado_) soltar();
    if (!querer()) return conexao_.sincronizar().has_value();
    return agarrar();
  }

  void evento(XEvent& ev) {
    XGenericEventCookie& c = ev.xcookie;
    if (c.type != GenericEvent || c.extension != opcode_ || !XGetEventData(d_, &c)) return;
    if (c.evtype == XI_KeyPress || c.evtype == XI_KeyRelease) tratar(*static_cast<XIDeviceEvent*>(c.data));
    XFreeEventData(d_, &c);
  }

 private:
  bool querer() const {
    const EstadoDaCaptura& s = estado_da_captura();
    return s.captura_ativa.load() && s.geracao_do_gancho.load() == geracao_;
  }

  bool agarrar() {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    XIEventMask mascara{dispositivos_.teclado_mestre, static_cast<int>(sizeof bits), bits};
    auto r = conexao_.com_armadilha([&] {
      return XIGrabDevice(d_, dispositivos_.teclado_mestre, conexao_.raiz(), CurrentTime, 0L, XIGrabModeAsync,
                          XIGrabModeAsync, False, &mascara);
    });
    if (!r) return false;
    // Another client holds the keyboard: keys keep their normal way until the
    // next switch change or re-installation.
    if (*r != GrabSuccess) return true;
    agarrado_ = true;
    estado_da_captura().teclado_agarrado.fetch_add(1);
    return true;
  }

  void soltar() {
    (void)conexao_.com_armadilha([&] { XIUngrabDevice(d_, dispositivos_.teclado_mestre, CurrentTime); });
    agarrado_ = false;
    estado_da_captura().teclado_agarrado.fetch_sub(1);
    // A newer capture may be waiting for the keyboard.
    avisar_ganchos();
  }

  void tratar(const XIDeviceEvent& e) {
    EventoDoGancho entrada;
    entrada.captura_ativa = estado_da_captura().captura_ativa.load();
    entrada.tipo = e.evtype == XI_KeyPress ? TipoDeEventoDeTecla::Pressao : TipoDeEventoDeTecla::Soltura;
    entrada.keycode = static_cast<std::uint32_t>(e.detail);
    if (e.detail > 0 && e.detail < static_cast<int>(teclas_.size()))
      entrada.tecla = teclas_[static_cast<std::size_t>(e.detail)];
    entrada.injetado = injetadas_ == RegraDeInjecao::DispositivosXTest &&
                       std::ranges::find(dispositivos_.xtest, e.sourceid) != dispositivos_.xtest.end();
    SaidaDoGancho saida = aplicar_gancho(entrada);
    if (saida.engolido) return;
    reenviar(e);
    // Behind the grab Raw Input sees nothing; a key that passes is one it
    // would have reported.
    if (saida.evento && janela_ativa_eh_nossa()) reportar_pelo_raw_input(*saida.evento);
  }

  void reenviar(const XIDeviceEvent& e) {
    Window foco = 0;
    int volta = 0;
    XGetInputFocus(d_, &foco, &volta);
    if (foco == None) return;
    if (foco == PointerRoot) foco = conexao_.raiz();
    XKeyEvent k{};
    k.type = e.evtype == XI_KeyPress ? KeyPress : KeyRelease;
    k.display = d_;
    k.window = foco;
    k.root = conexao_.raiz();
    k.subwindow = None;
    k.time = e.time;
    k.x = k.x_root = static_cast<int>(e.root_x);
    k.y = k.y_root = static_cast<int>(e.root_y);
    k.state = static_cast<unsigned>(e.mods.effective) | (static_cast<unsigned>(e.group.effective & 3) << 13);
    k.keycode = static_cast<unsigned>(e.detail);
    k.same_screen = True;
    long mascara = k.type == KeyPress ? KeyPressMask : KeyReleaseMask;
    XEvent ev;
    ev.xkey = k;
    // The focus may have gone meanwhile; the key is then lost like any other
    // sent to a window that vanished.
    (void)conexao_.com_armadilha([&] { XSendEvent(d_, foco, True, mascara, &ev); });
  }

  x11::Conexao& conexao_;
  Display* d_;
  int opcode_;
  Dispositivos dispositivos_;
  std::uint64_t geracao_;
  RegraDeInjecao injetadas_;
  TeclasDosKeycodes teclas_;
  bool agarrado_ = false;
};

}  // namespace

void laco_do_gancho(CaixaDePedidos& caixa, std::uint64_t geracao, RegraDeInjecao injetadas,
                    std::promise<RelatorioDeInicio> inicio) {
  auto falhar = [&](std::string porque) { inicio.set_value(std::unexpected(kNaoInstalou + porque)); };
  auto conexao = x11::Conexao::abrir();
  if (!conexao) return falhar(conexao.error().texto());
  std::string porque;
  auto opcode = opcode_xinput2(conexao->display(), &porque);
  if (!opcode) return falhar(porque);
  Dispositivos dispositivos = achar_dispositivos(conexao->display());
  if (dispositivos.teclado_mestre < 0) return falhar("o servidor X não tem teclado mestre");

  Gancho gancho(*conexao, *opcode, std::move(dispositivos), geracao, injetadas);
  inicio.set_value(static_cast<std::uint32_t>(gettid()));
  if (!gancho.reavaliar()) return;

  rodar_laco_de_captura(
      *conexao, caixa, [&](XEvent& ev) { gancho.evento(ev); },
      [&](std::uint32_t pedidos) {
        if (pedidos & CaixaDePedidos::Sair) return false;
        if ((pedidos & CaixaDePedidos::Reinstalar) && !gancho.reinstalar()) return false;
        if (pedidos & CaixaDePedidos::Reavaliar) return gancho.reavaliar();
        return true;
      });
}

}  // namespace qor::input
