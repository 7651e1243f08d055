#include "qor-capture/x11/monitores_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace qor::capture::x11 {

namespace {

Dimensoes geometria_da_raiz(Display* d, Window raiz) {
  Window r = 0;
  int x = 0, y = 0;
  unsigned largura = 0, altura = 0, borda = 0, profundidade = 0;
  if (!XGetGeometry(d, raiz, &r, &x, &y, &largura, &altura, &borda, &profundidade)) return {};
  return {largura, altura};
}

MonitorDaCaptura raiz_inteira(Display* d, Window raiz) {
  const Dimensoes t = geometria_da_raiz(d, raiz);
  return {.nome = "tela",
          .id = 0,
          .largura = t.largura,
          .altura = t.altura,
          .x = 0,
          .y = 0,
          .primario = true};
}

bool randr_1_5(Display* d) {
  int evento = 0, erro = 0, maior = 0, menor = 0;
  if (!XRRQueryExtension(d, &evento, &erro)) return false;
  if (!XRRQueryVersion(d, &maior, &menor)) return false;
  return maior > 1 || (maior == 1 && menor >= 5);
}

}  // namespace

std::expected<std::vector<MonitorDaCaptura>, qor::x11::ErroX11> listar_monitores(qor::x11::Conexao& conexao) {
  return conexao.com_armadilha([&] {
    Display* d = conexao.display();
    std::vector<MonitorDaCaptura> lista;
    if (randr_1_5(d)) {
      int n = 0;
      XRRMonitorInfo* monitores = XRRGetMonitors(d, conexao.raiz(), True, &n);
      for (int i = 0; i < n; ++i) {
        const XRRMonitorInfo& m = monitores[i];
        char* nome = XGetAtomName(d, m.name);
        lista.push_back({.nome = nome ? nome : "",
                         .id = static_cast<std::uint32_t>(m.name),
                         .largura = static_cast<std::uint32_t>(std::max(m.width, 0)),
                         .altura = static_cast<std::uint32_t>(std::max(m.height, 0)),
                         .x = m.x,
                         .y = m.y,
                         .primario = m.primary != 0});
        if (nome) XFree(nome);
      }
      if (monitores) XRRFreeMonitors(monitores);
    }
    std::ranges::stable_partition(lista, &MonitorDaCaptura::primario);
    if (lista.empty()) lista.push_back(raiz_inteira(d, conexao.raiz()));
    return lista;
  });
}

}  // namespace qor::capture::x11

namespace qor::capture::x11 {

std::expected<Dimensoes, qor::x11::ErroX11> tamanho_da_raiz(qor::x11::Conexao& conexao) {
  return conexao.com_armadilha([&] { return geometria_da_raiz(conexao.display(), conexao.raiz()); });
}

}  // namespace qor::capture::x11
