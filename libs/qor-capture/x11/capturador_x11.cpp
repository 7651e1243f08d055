/*
 * Captures one output of an X screen into shared memory, handing out a frame when something on
 * that output has changed. A session bundles the connection, the damage tracking and the segment
 * pool, and is opened, replaced and dropped as a whole. `capturar` either grabs at once, when a
 * grab is forced, or waits briefly for damage that touches the selected output. A temporary loss
 * drops the session, and the next call that needs one rebuilds it while trying to keep the same
 * output. X requests run inside the connection's trap, whose errors are turned into capture
 * errors.
 */
#include "qor-capture/x11/capturador_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "qor-base/erro.hpp"
#include "qor-base/log.hpp"
#include "qor-capture/x11/erro_x11_na_captura.hpp"
#include "qor-capture/x11/monitores_x11.hpp"
#include "qor-capture/x11/segmentos_shm.hpp"

namespace qor::capture {

std::expected<std::unique_ptr<Capturador>, ErroCaptura> abrir_captura() { return x11::abrir_captura_x11(""); }

}  // namespace qor::capture

namespace qor::capture::x11 {

namespace {

using qor::x11::Conexao;
using Relogio = std::chrono::steady_clock;

constexpr std::string_view kAlvo = "qor_capture";
// The longest `capturar` waits for damage before it answers that there is no new frame.
constexpr auto kEspera = std::chrono::milliseconds(32);

// What lives and dies with one connection; the pool goes before the
// connection it is attached through.
struct Sessao {
  Conexao conexao;
  Visual* visual = nullptr;
  int profundidade = 0;
  int base_damage = 0;
  Damage damage = 0;
  XserverRegion partes = 0;
  // Root size when the session was opened. `houve_dano` and `falha_do_agarre` compare against it
  // to notice a mode change.
  Dimensoes raiz;
  std::unique_ptr<PoolShm> pool;

  explicit Sessao(Conexao c) : conexao(std::move(c)) {}
};

ErroCaptura sem_extensao(std::string_view nome) {
  return erro::Falha{qor::x11::ErroX11(qor::x11::erro::ExtensaoAusente{std::string(nome)}).texto()};
}

// Only depth 24 at 32 bits per pixel, least significant byte first, red in
// the third byte: the bytes of a pixel are then B, G, R, X.
std::expected<void, ErroCaptura> conferir_formato(Display* d, Visual* visual, int profundidade) {
  // Stays 0 when the server lists no format for this depth, and the check below then refuses it.
  int bpp = 0;
  int n = 0;
  if (XPixmapFormatValues* formatos = XListPixmapFormats(d, &n)) {
    for (int i = 0; i < n; ++i)
      if (formatos[i].depth == profundidade) bpp = formatos[i].bits_per_pixel;
    XFree(formatos);
  }
  const bool lsb = ImageByteOrder(d) == LSBFirst;
  if (profundidade == 24 && bpp == 32 && lsb && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
      visual->blue_mask == 0xff)
    return {};
  return std::unexpected(erro::Falha{fmt::format(
      "formato de pixel não suportado: profundidade {} a {} bits por pixel, máscaras vermelho 0x{:x} verde 0x{:x} "
      "azul 0x{:x}, bytes {}",
      profundidade, bpp, visual->red_mask, visual->green_mask, visual->blue_mask,
      lsb ? "do menos significativo" : "do mais significativo")});
}

std::expected<std::unique_ptr<Sessao>, ErroCaptura> abrir_sessao(const std::string& nome) {
  auto conexao = Conexao::abrir(nome);
  if (!conexao) return std::unexpected(erro::SemConexaoGrafica{conexao.error().texto()});
  auto s = std::make_unique<Sessao>(std::move(*conexao));
  Display* d = s->conexao.display();

  int evento = 0, erro_base = 0, maior = 0, menor = 0;
  if (!XShmQueryExtension(d)) return std::unexpected(sem_extensao("MIT-SHM"));
  // The event base is kept because damage events arrive with type `base_damage + XDamageNotify`.
  if (!XDamageQueryExtension(d, &s->base_damage, &erro_base)) return std::unexpected(sem_extensao("DAMAGE"));
  XDamageQueryVersion(d, &maior, &menor);
  if (!XFixesQueryExtension(d, &evento, &erro_base)) return std::unexpected(sem_extensao("XFIXES"));
  XFixesQueryVersion(d, &maior, &menor);
  // Regions, through which `houve_dano` reads the damage, came with version 2 of XFIXES. `maior`
  // holds the XFIXES version here, the second query having overwritten the DAMAGE one.
  if (maior < 2) return std::unexpected(sem_extensao("XFIXES 2"));

  s->visual = DefaultVisual(d, s->conexao.tela());
  s->profundidade = DefaultDepth(d, s->conexao.tela());
  QOR_TRY(conferir_formato(d, s->visual, s->profundidade));

  auto criado = s->conexao.com_armadilha([&] {
    // With this report level the server sends an event only when the damage goes from empty to
    // non-empty. Until the damage is subtracted no further event comes, so both paths of
    // `capturar` that lead to a grab subtract it first.
    s->damage = XDamageCreate(d, s->conexao.raiz(), XDamageReportNonEmpty);
    s->partes = XFixesCreateRegion(d, nullptr, 0);
    // Size changes of the root arrive as ConfigureNotify.
    XSelectInput(d, s->conexao.raiz(), StructureNotifyMask);
  });
  if (!criado) return std::unexpected(erro_da_requisicao("XDamageCreate", criado.error()));
  auto raiz = tamanho_da_raiz(s->conexao);
  if (!raiz) return std::unexpected(erro_da_requisicao("XGetGeometry", raiz.error()));
  s->raiz = *raiz;
  s->pool = std::make_unique<PoolShm>(s->conexao, s->visual, s->profundidade);
  return s;
}

// True when the rectangle and the output share at least one pixel. Edges are half-open: a
// rectangle starting at x = 960 does not touch an output covering 0 to 959, since x0 and x1 are
// both 960. The sums are done in 64 bits so that position plus size cannot overflow.
bool toca(const XRectangle& r, const MonitorDaCaptura& m) {
  const std::int64_t x0 = std::max<std::int64_t>(r.x, m.x);
  const std::int64_t y0 = std::max<std::int64_t>(r.y, m.y);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, std::int64_t{m.x} + m.largura);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height, std::int64_t{m.y} + m.altura);
  return x0 < x1 && y0 < y1;
}

// Holds the selected output apart from the session, so the choice outlives a lost connection.
// `sessao_` is null after a loss, and `garantir_sessao` must run before anything dereferences it.
class CapturadorX11 final : public Capturador {
 public:
  explicit CapturadorX11(std::string nome) : nome_(std::move(nome)) {}

  // Failures here reach the caller as they are, whereas `reconstruir` reports them as temporary
  // losses. `forcar_` starts out true, so the first capture does not wait for damage.
  std::expected<void, ErroCaptura> abrir() {
    auto s = QOR_TRY(abrir_sessao(nome_));
    auto monitores = listar_monitores(s->conexao);
    if (!monitores) return std::unexpected(erro_da_requisicao("XRRGetMonitors", monitores.error()));
    sessao_ = std::move(s);
    alvo_ = monitores->front();
    QOR_LOG_INFO(kAlvo, "captura X11 aberta", log::campo("display", nome_), log::campo("monitor", alvo_.nome),
                 log::campo("largura", alvo_.largura), log::campo("altura", alvo_.altura));
    return {};
  }

  std::expected<std::vector<MonitorDaCaptura>, ErroCaptura> telas() override {
    QOR_TRY(garantir_sessao());
    auto monitores = listar_monitores(sessao_->conexao);
    if (!monitores) return perder_ou(erro_da_requisicao("XRRGetMonitors", monitores.error()));
    return *monitores;
  }

  std::expected<void, ErroCaptura> selecionar_tela(std::uint32_t id) override {
    // Listing may itself rebuild the session and so move `alvo_`. An unknown id then leaves the
    // target as it is.
    auto monitores = QOR_TRY(telas());
    auto it = std::ranges::find(monitores, id, &MonitorDaCaptura::id);
    if (it == monitores.end()) return std::unexpected(erro::MonitorInexistente{id});
    alvo_ = *it;
    // The newly selected output may be standing still, in which case no damage would ever bring
    // its first frame.
    forcar_ = true;
    return {};
  }

  Dimensoes dimensoes() const override { return {alvo_.largura, alvo_.altura}; }

  std::expected<void, ErroCaptura> reiniciar() override {
    // The old session goes before the new one is opened. If that fails, `sessao_` stays null and
    // the next call tries again.
    sessao_.reset();
    return reconstruir();
  }

  std::expected<Quadro, ErroCaptura> capturar() override {
    QOR_TRY(garantir_sessao());
    // Subtracting before the grab matters: anything drawn between the two is reported afresh, at
    // worst giving one extra frame, while the opposite order could discard a change the grab
    // missed.
    if (forcar_) {
      // Whatever was damaged so far is in this grab.
      auto limpo = sessao_->conexao.com_armadilha(
          [&] { XDamageSubtract(sessao_->conexao.display(), sessao_->damage, None, None); });
      if (!limpo) return perder_ou(erro_da_requisicao("XDamageSubtract", limpo.error()));
      return agarrar();
    }
    // The deadline is fixed once, so repeated damage on other outputs does not prolong the wait.
    const auto prazo = Relogio::now() + kEspera;
    for (;;) {
      // Checked before polling, because Xlib may already have read events into its own queue,
      // where `poll` on the socket cannot see them.
      const bool mudou = QOR_TRY(houve_dano());
      if (mudou) return agarrar();
      // Rounded up so that a remainder of 0.4 ms waits 1 ms; cut to 0 it would end the wait early.
      const auto resta = std::chrono::ceil<std::chrono::milliseconds>(prazo - Relogio::now());
      if (resta.count() <= 0) return std::unexpected(erro::SemQuadroNovo{});
      pollfd p{.fd = ConnectionNumber(sessao_->conexao.display()), .events = POLLIN, .revents = 0};
      ::poll(&p, 1, static_cast<int>(resta.count()));
    }
  }

 private:
  std::expected<void, ErroCaptura> garantir_sessao() {
    if (sessao_) return {};
    return reconstruir();
  }

  // A new connection, on the output captured before when it is still there,
  // else the first listed; the next grab comes at once.
  std::expected<void, ErroCaptura> reconstruir() {
    // The new session stays local until the outputs are listed too. A failure on the way leaves
    // `alvo_` untouched, so a later attempt still looks for the same output.
    auto s = abrir_sessao(nome_);
    if (!s) return std::unexpected(como_perda(s.error()));
    auto monitores = listar_monitores((*s)->conexao);
    if (!monitores) return std::unexpected(como_perda(erro_da_requisicao("XRRGetMonitors", monitores.error())));
    // Matched by id alone and then replaced by the new entry, so a changed position or size is
    // picked up.
    auto it = std::ranges::find(*monitores, alvo_.id, &MonitorDaCaptura::id);
    alvo_ = it != monitores->end() ? *it : monitores->front();
    sessao_ = std::move(*s);
    forcar_ = true;
    QOR_LOG_INFO(kAlvo, "captura X11 refeita", log::campo("display", nome_), log::campo("monitor", alvo_.nome),
                 log::campo("largura", alvo_.largura), log::campo("altura", alvo_.altura));
    return {};
  }

  // Makes a failed rebuild count as temporary, so a server that is still down gives a loss on each
  // attempt. An error that is already a loss passes through, which keeps its text from being
  // wrapped twice.
  static ErroCaptura como_perda(const ErroCaptura& e) {
    if (e.eh<erro::AcessoPerdido>()) return e;
    return erro::AcessoPerdido{e.texto()};
  }

  // A temporary loss drops the connection, so the next call rebuilds.
  std::unexpected<ErroCaptura> perder_ou(ErroCaptura e) {
    // Other errors leave the session in place, and the connection goes on being used.
    if (e.eh<erro::AcessoPerdido>()) {
      QOR_LOG_DEBUG(kAlvo, "captura X11 perdida", log::campo("erro", e));
      sessao_.reset();
      forcar_ = true;
    }
    return std::unexpected(std::move(e));
  }

  // Reads the events that arrived; true when damage reached the selected
  // output (its parts are taken out of the damage either way).
  std::expected<bool, ErroCaptura> houve_dano() {
    Display* d = sessao_->conexao.display();
    bool notificado = false;
    bool raiz_mudou = false;
    // Drains the whole queue without blocking, since `XNextEvent` is called only when an event is
    // pending. The loss test is repeated because reading can be what reveals a dead connection.
    while (!sessao_->conexao.perdida() && XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == sessao_->base_damage + XDamageNotify) {
        notificado = true;
      } else if (ev.type == ConfigureNotify && ev.xconfigure.window == sessao_->conexao.raiz()) {
        const Dimensoes agora{static_cast<std::uint32_t>(ev.xconfigure.width),
                              static_cast<std::uint32_t>(ev.xconfigure.height)};
        // Once set it stays set, so a size that changes and changes back within one batch still
        // counts. Events that report the known size are ignored.
        raiz_mudou = raiz_mudou || agora != sessao_->raiz;
      }
    }
    if (sessao_->conexao.perdida()) return perder_ou(erro::AcessoPerdido{"conexão com o servidor X perdida"});
    if (raiz_mudou) return perder_ou(erro::AcessoPerdido{"o tamanho da tela mudou"});
    // Without a notification there is nothing to fetch, which saves a round trip to the server.
    if (!notificado) return false;
    auto r = sessao_->conexao.com_armadilha([&] {
      // Moves all accumulated damage into `partes` and lets the server report again. A
      // notification left over from before a forced grab may find the region empty, and the answer
      // is then false.
      XDamageSubtract(d, sessao_->damage, None, sessao_->partes);
      int n = 0;
      XRectangle* partes = XFixesFetchRegion(d, sessao_->partes, &n);
      bool dentro = false;
      for (int i = 0; i < n && !dentro; ++i) dentro = toca(partes[i], alvo_);
      if (partes) XFree(partes);
      return dentro;
    });
    if (!r) return perder_ou(erro_da_requisicao("XDamageSubtract", r.error()));
    return *r;
  }

  std::expected<Quadro, ErroCaptura> agarrar() {
    auto segmento = sessao_->pool->livre(alvo_.largura, alvo_.altura);
    if (!segmento) return perder_ou(segmento.error());
    PoolShm::Segmento* s = *segmento;
    auto r = sessao_->conexao.com_armadilha([&] {
      return XShmGetImage(sessao_->conexao.display(), sessao_->conexao.raiz(), s->imagem, alvo_.x, alvo_.y,
                          AllPlanes);
    });
    // Taken once the server has answered, so the pixels are no newer than this instant.
    const auto instante = Relogio::now();
    if (!r) return perder_ou(falha_do_agarre(r.error()));
    if (!*r) return std::unexpected(erro::Falha{"XShmGetImage falhou"});
    forcar_ = false;
    const auto stride = static_cast<std::uint32_t>(s->imagem->bytes_per_line);
    // `dono` shares the segment's memory, so the frame stays readable even after the session and
    // its pool are gone.
    return Quadro{.pixels = std::span<const std::uint8_t>(s->memoria->bytes(), std::size_t{stride} * alvo_.altura),
                  .instante = instante,
                  .stride = stride,
                  .largura = alvo_.largura,
                  .altura = alvo_.altura,
                  .dono = s->memoria};
  }

  // A grab that fails because the screen changed under it (a mode change) is
  // a temporary loss; otherwise it is the failure the server reported.
  ErroCaptura falha_do_agarre(const qor::x11::ErroX11& e) {
    ErroCaptura falha = erro_da_requisicao("XShmGetImage", e);
    if (falha.eh<erro::AcessoPerdido>()) return falha;
    auto raiz = tamanho_da_raiz(sessao_->conexao);
    auto monitores = listar_monitores(sessao_->conexao);
    // When the screen cannot even be queried, the cause stays unknown and the failure counts as a
    // loss, which leads to a rebuild.
    if (!raiz || !monitores) return erro::AcessoPerdido{falha.texto()};
    // Compares the whole monitor entry, not just its id, so an output that moved or was resized
    // counts as changed. If nothing changed, as with an output reaching past the root's edge, the
    // server's own error is returned and the session stays.
    const bool mesmo = *raiz == sessao_->raiz && std::ranges::find(*monitores, alvo_) != monitores->end();
    if (!mesmo) return erro::AcessoPerdido{fmt::format("a tela mudou ({})", falha.texto())};
    return falha;
  }

  std::string nome_;
  std::unique_ptr<Sessao> sessao_;
  MonitorDaCaptura alvo_;
  // Makes the next `capturar` grab without waiting. It is cleared only by a successful grab, so a
  // forced grab that fails is tried again.
  bool forcar_ = true;
};

}  // namespace

std::expected<std::unique_ptr<Capturador>, ErroCaptura> abrir_captura_x11(std::string_view display) {
  auto c = std::make_unique<CapturadorX11>(std::string(display));
  QOR_TRY(c->abrir());
  return c;
}

}  // namespace qor::capture::x11
