#include "qor-host/resolucao/x11/exibicao_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "qor-base/log.hpp"
#include "qor-x11/conexao.hpp"

namespace qor::host {
namespace {

struct LiberarRecursos {
  void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct LiberarSaida {
  void operator()(XRROutputInfo* s) const { XRRFreeOutputInfo(s); }
};
struct LiberarCrtc {
  void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
using Recursos = std::unique_ptr<XRRScreenResources, LiberarRecursos>;
using InfoDaSaida = std::unique_ptr<XRROutputInfo, LiberarSaida>;
using InfoDoCrtc = std::unique_ptr<XRRCrtcInfo, LiberarCrtc>;

const XRRModeInfo* modo_por_id(const XRRScreenResources& r, RRMode id) {
  for (int i = 0; i < r.nmode; ++i)
    if (r.modes[i].id == id) return &r.modes[i];
  return nullptr;
}

class ExibicaoX11 : public Exibicao {
 public:
  explicit ExibicaoX11(x11::Conexao c) : conexao_(std::move(c)) {}

  std::optional<ModoDeVideo> modo_atual() override {
    auto r = recursos();
    if (!r) return std::nullopt;
    auto saida = saida_escolhida(*r);
    if (!saida || saida->crtc == 0) return std::nullopt;
    InfoDoCrtc crtc(XRRGetCrtcInfo(dpy(), r.get(), saida->crtc));
    if (!crtc || crtc->mode == 0) return std::nullopt;
    return ModoDeVideo{crtc->width, crtc->height};
  }

  std::vector<ModoListado> modos() override {
    auto r = recursos();
    if (!r) return {};
    auto saida = saida_escolhida(*r);
    if (!saida) return {};
    const auto profundidade = static_cast<std::uint32_t>(DefaultDepth(dpy(), conexao_.tela()));
    std::vector<ModoListado> lista;
    for (int i = 0; i < saida->nmode; ++i)
      if (const auto* m = modo_por_id(*r, saida->modes[i])) lista.push_back({{m->width, m->height}, profundidade});
    return lista;
  }

  int trocar(ModoDeVideo modo) override {
    auto feito = conexao_.com_armadilha([&] { return aplicar(modo); });
    if (!feito) {
      if (const auto* p = feito.error().como<x11::erro::Protocolo>()) return p->codigo;
      return RRSetConfigFailed;
    }
    return *feito;
  }

 private:
  Display* dpy() const { return conexao_.display(); }

  Recursos recursos() { return Recursos(XRRGetScreenResourcesCurrent(dpy(), conexao_.raiz())); }

  // The primary output when it is connected, else the first connected one.
  InfoDaSaida saida_escolhida(XRRScreenResources& r) {
    auto conectada = [&](RROutput o) -> InfoDaSaida {
      InfoDaSaida info(XRRGetOutputInfo(dpy(), &r, o));
      if (info && info->connection == RR_Connected) return info;
      return nullptr;
    };
    if (RROutput primaria = XRRGetOutputPrimary(dpy(), conexao_.raiz()))
      if (auto info = conectada(primaria)) return info;
    for (int i = 0; i < r.noutput; ++i)
      if (auto info = conectada(r.outputs[i])) return info;
    return nullptr;
  }

  // Inside a trap: the X status of the CRTC change.
  int aplicar(ModoDeVideo modo) {
    auto r = recursos();
    if (!r) return RRSetConfigFailed;
    auto saida = saida_escolhida(*r);
    if (!saida || saida->crtc == 0) return RRSetConfigFailed;
    RRMode id = 0;
    for (int i = 0; i < saida->nmode && id == 0; ++i)
      if (const auto* m = modo_por_id(*r, saida->modes[i]); m && m->width == modo.largura && m->height == modo.altura)
        id = m->id;
    if (id == 0) return RRSetConfigFailed;
    InfoDoCrtc alvo(XRRGetCrtcInfo(dpy(), r.get(), saida->crtc));
    if (!alvo) return RRSetConfigFailed;

    // The screen must hold every CRTC at every moment: grow it before the
    // change, shrink it to what the CRTCs cover after.
    int largura = 0, altura = 0;
    for (int i = 0; i < r->ncrtc; ++i) {
      if (r->crtcs[i] == saida->crtc) {
        largura = std::max(largura, alvo->x + static_cast<int>(modo.largura));
        altura = std::max(altura, alvo->y + static_cast<int>(modo.altura));
        continue;
      }
      InfoDoCrtc c(XRRGetCrtcInfo(dpy(), r.get(), r->crtcs[i]));
      if (!c || c->mode == 0) continue;
      largura = std::max(largura, c->x + static_cast<int>(c->width));
      altura = std::max(altura, c->y + static_cast<int>(c->height));
    }
    int min_l = 0, min_a = 0, max_l = 0, max_a = 0;
    if (!XRRGetScreenSizeRange(dpy(), conexao_.raiz(), &min_l, &min_a, &max_l, &max_a)) return RRSetConfigFailed;
    if (largura > max_l || altura > max_a) return RRSetConfigFailed;
    largura = std::max(largura, min_l);
    altura = std::max(altura, min_a);

    const auto [atual_l, atual_a] = tamanho_da_tela();
    if (largura > atual_l || altura > atual_a)
      redimensionar(std::max(largura, atual_l), std::max(altura, atual_a));
    Status status = XRRSetCrtcConfig(dpy(), r.get(), saida->crtc, CurrentTime, alvo->x, alvo->y, id, alvo->rotation,
                                     alvo->outputs, alvo->noutput);
    if (status != RRSetConfigSuccess) return status;
    if (std::pair(largura, altura) != tamanho_da_tela()) redimensionar(largura, altura);
    return RRSetConfigSuccess;
  }

  // Asked of the server: Xlib's DisplayWidth keeps the size the connection
  // opened with.
  std::pair<int, int> tamanho_da_tela() {
    Window raiz = 0;
    int x = 0, y = 0;
    unsigned largura = 0, altura = 0, borda = 0, profundidade = 0;
    if (!XGetGeometry(dpy(), conexao_.raiz(), &raiz, &x, &y, &largura, &altura, &borda, &profundidade)) return {0, 0};
    return {static_cast<int>(largura), static_cast<int>(altura)};
  }

  // The physical size follows in the proportion the connection opened with,
  // so the screen's DPI stays.
  void redimensionar(int largura, int altura) {
    const int tela = conexao_.tela();
    const double mm_por_px_l = double(DisplayWidthMM(dpy(), tela)) / std::max(1, DisplayWidth(dpy(), tela));
    const double mm_por_px_a = double(DisplayHeightMM(dpy(), tela)) / std::max(1, DisplayHeight(dpy(), tela));
    XRRSetScreenSize(dpy(), conexao_.raiz(), largura, altura, std::max(1, int(largura * mm_por_px_l + 0.5)),
                     std::max(1, int(altura * mm_por_px_a + 0.5)));
  }

  x11::Conexao conexao_;
};

// Where no display answers: every request is not applicable.
class SemExibicao : public Exibicao {
 public:
  std::optional<ModoDeVideo> modo_atual() override { return std::nullopt; }
  std::vector<ModoListado> modos() override { return {}; }
  int trocar(ModoDeVideo) override { return RRSetConfigFailed; }
};

}  // namespace

std::expected<std::unique_ptr<Exibicao>, x11::ErroX11> abrir_exibicao_x11(std::string_view display) {
  auto conexao = x11::Conexao::abrir(display);
  if (!conexao) return std::unexpected(std::move(conexao).error());
  int evento = 0, erro = 0, maior = 0, menor = 0;
  if (!XRRQueryExtension(conexao->display(), &evento, &erro) ||
      !XRRQueryVersion(conexao->display(), &maior, &menor) || maior < 1 || (maior == 1 && menor < 3))
    return std::unexpected(x11::erro::ExtensaoAusente{"RANDR 1.3"});
  return std::make_unique<ExibicaoX11>(std::move(*conexao));
}

std::unique_ptr<Exibicao> abrir_exibicao() {
  auto x = abrir_exibicao_x11();
  if (x) return std::move(*x);
  QOR_LOG_DEBUG("qor_host::resolucao_windows", "sem troca de resolução nesta sessão", log::campo("erro", x.error()));
  return std::make_unique<SemExibicao>();
}

}  // namespace qor::host
