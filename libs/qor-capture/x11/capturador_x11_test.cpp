#include "qor-capture/x11/capturador_x11.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::capture::x11 {
namespace {

using qor::x11::Conexao;
using qor::x11::teste::Xvfb;

constexpr auto kPrazo = std::chrono::seconds(20);

// Another client of the same server: draws on the root and reads it back.
class Cliente {
 public:
  explicit Cliente(Conexao c) : c_(std::move(c)), gc_(XCreateGC(c_.display(), c_.raiz(), 0, nullptr)) {}
  ~Cliente() { XFreeGC(c_.display(), gc_); }

  // Fills a rectangle with the colour 0xRRGGBB and waits until the server has
  // drawn it.
  void pintar(int x, int y, unsigned largura, unsigned altura, unsigned long rgb) {
    XSetForeground(c_.display(), gc_, rgb);
    XFillRectangle(c_.display(), c_.raiz(), gc_, x, y, largura, altura);
    XSync(c_.display(), False);
  }

  // The root's rectangle as B,G,R,X rows of largura × 4 bytes.
  std::vector<std::uint8_t> ler(int x, int y, unsigned largura, unsigned altura) {
    XImage* img = XGetImage(c_.display(), c_.raiz(), x, y, largura, altura, AllPlanes, ZPixmap);
    std::vector<std::uint8_t> r;
    if (!img) return r;
    for (unsigned row = 0; row < altura; ++row) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(img->data) + std::size_t(row) * img->bytes_per_line;
      r.insert(r.end(), p, p + std::size_t{largura} * 4);
    }
    XDestroyImage(img);
    return r;
  }

  Conexao& conexao() { return c_; }

 private:
  Conexao c_;
  GC gc_;
};

// Xvfb with two monitors splitting the screen: A on the left, B on the right.
void com_dois_monitores(Xvfb& xvfb) {
  ASSERT_EQ(xvfb.executar({"xrandr", "--setmonitor", "A", "960/254x1080/286+0+0", "none"}), 0);
  ASSERT_EQ(xvfb.executar({"xrandr", "--setmonitor", "B", "960/254x1080/286+960+0", "none"}), 0);
}

std::unique_ptr<Cliente> cliente_de(const Xvfb& xvfb) {
  auto c = Conexao::abrir(xvfb.nome());
  if (!c) return nullptr;
  return std::make_unique<Cliente>(std::move(*c));
}

const MonitorDaCaptura* achar(const std::vector<MonitorDaCaptura>& lista, std::string_view nome) {
  for (const auto& m : lista)
    if (m.nome == nome) return &m;
  return nullptr;
}

// The frame's rows without the stride's padding.
std::vector<std::uint8_t> bytes_de(const Quadro& q) {
  std::vector<std::uint8_t> r;
  for (std::uint32_t y = 0; y < q.altura; ++y) r.insert(r.end(), q.linha(y), q.linha(y) + std::size_t{q.largura} * 4);
  return r;
}

// Asks until a frame comes; only "no new frame" may come before it.
std::expected<Quadro, ErroCaptura> proximo_quadro(Capturador& c) {
  const auto prazo = std::chrono::steady_clock::now() + kPrazo;
  for (;;) {
    auto r = c.capturar();
    if (r || !r.error().eh<erro::SemQuadroNovo>() || std::chrono::steady_clock::now() > prazo) return r;
  }
}

// A server with two monitors, a drawing client and a capturer.
class DoisMonitores : public testing::Test {
 protected:
  void SetUp() override {
    auto x = Xvfb::iniciar();
    ASSERT_TRUE(x) << x.error();
    xvfb_.emplace(std::move(*x));
    com_dois_monitores(*xvfb_);
    if (HasFatalFailure()) return;
    cliente_ = cliente_de(*xvfb_);
    ASSERT_TRUE(cliente_);
    auto c = abrir_captura_x11(xvfb_->nome());
    ASSERT_TRUE(c) << c.error().texto();
    cap_ = std::move(*c);
    auto t = cap_->telas();
    ASSERT_TRUE(t) << t.error().texto();
    telas_ = std::move(*t);
  }

  std::optional<Xvfb> xvfb_;
  std::unique_ptr<Cliente> cliente_;
  std::unique_ptr<Capturador> cap_;
  std::vector<MonitorDaCaptura> telas_;
};

TEST_F(DoisMonitores, ListaOsMonitoresEMostraODeDireitaComoARaizOTem) {
  const auto* a = achar(telas_, "A");
  const auto* b = achar(telas_, "B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ((std::tuple{a->largura, a->altura, a->x, a->y}), (std::tuple{960u, 1080u, 0, 0}));
  EXPECT_EQ((std::tuple{b->largura, b->altura, b->x, b->y}), (std::tuple{960u, 1080u, 960, 0}));
  EXPECT_NE(a->id, b->id);
  EXPECT_NE(a->id, 0u);
  // Opening captures the first listed.
  EXPECT_EQ(cap_->dimensoes(), (Dimensoes{telas_.front().largura, telas_.front().altura}));

  // Something different on each half, and across the middle.
  cliente_->pintar(0, 0, 1920, 1080, 0x102030);
  cliente_->pintar(100, 100, 200, 300, 0xff0000);
  cliente_->pintar(900, 500, 200, 100, 0x00ff00);
  cliente_->pintar(1800, 1000, 120, 80, 0x0000ff);

  ASSERT_TRUE(cap_->selecionar_tela(b->id));
  EXPECT_EQ(cap_->dimensoes(), (Dimensoes{960, 1080}));
  auto quadro = cap_->capturar();
  ASSERT_TRUE(quadro) << quadro.error().texto();
  ASSERT_TRUE(quadro->tem_pixels());
  ASSERT_EQ((Dimensoes{quadro->largura, quadro->altura}), (Dimensoes{960, 1080}));
  EXPECT_TRUE(bytes_de(*quadro) == cliente_->ler(960, 0, 960, 1080));
  // B, G, R at 0x0000ff's place in B (x 1800 - 960).
  EXPECT_EQ(quadro->linha(1000)[840 * 4], 0xff);
  EXPECT_EQ(quadro->linha(1000)[840 * 4 + 2], 0x00);

  auto sete = cap_->selecionar_tela(7);
  ASSERT_FALSE(sete);
  EXPECT_EQ(sete.error().texto(), "monitor 7 não existe");
  EXPECT_EQ(cap_->dimensoes(), (Dimensoes{960, 1080}));
}

TEST(CapturadorX11, OPrimarioVemPrimeiro) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  com_dois_monitores(*xvfb);
  ASSERT_EQ(xvfb->executar({"xrandr", "--output", "screen", "--primary"}), 0);
  auto cap = abrir_captura_x11(xvfb->nome());
  ASSERT_TRUE(cap) << cap.error().texto();
  auto telas = (*cap)->telas();
  ASSERT_TRUE(telas) << telas.error().texto();
  ASSERT_EQ(telas->size(), 3u);
  EXPECT_EQ((*telas)[0].nome, "screen");
  EXPECT_TRUE((*telas)[0].primario);
  EXPECT_EQ((*telas)[1].nome, "A");
  EXPECT_EQ((*telas)[2].nome, "B");
  EXPECT_EQ((*cap)->dimensoes(), (Dimensoes{1920, 1080}));
}

TEST_F(DoisMonitores, SoDaQuadroNovoQuandoOMonitorEscolhidoMuda) {
  ASSERT_TRUE(cap_->selecionar_tela(achar(telas_, "A")->id));

  // At once after selecting, then nothing while the screen stands still.
  auto primeiro = cap_->capturar();
  ASSERT_TRUE(primeiro) << primeiro.error().texto();
  auto parado = cap_->capturar();
  ASSERT_FALSE(parado);
  EXPECT_EQ(parado.error().texto(), "nenhum quadro novo disponível");

  // Damage on B alone: the server has sent its report before our client's
  // drawing returns, so the capturer has it in hand and must ignore it.
  cliente_->pintar(1200, 300, 100, 100, 0xffffff);
  auto fora = cap_->capturar();
  ASSERT_FALSE(fora);
  EXPECT_TRUE(fora.error().eh<erro::SemQuadroNovo>()) << fora.error().texto();

  cliente_->pintar(40, 30, 20, 10, 0xc08040);
  auto novo = proximo_quadro(*cap_);
  ASSERT_TRUE(novo) << novo.error().texto();
  struct Ponto {
    std::uint32_t x, y;
    std::array<std::uint8_t, 3> bgr;
  };
  const Ponto pontos[] = {{40, 30, {0x40, 0x80, 0xc0}}, {59, 39, {0x40, 0x80, 0xc0}}};
  for (const auto& p : pontos) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    const std::uint8_t* px = novo->linha(p.y) + p.x * 4;
    EXPECT_EQ((std::array<std::uint8_t, 3>{px[0], px[1], px[2]}), p.bgr);
  }
  // Just outside the rectangle, the frame is what it was.
  for (auto [x, y] : {std::pair{39u, 30u}, std::pair{60u, 39u}, std::pair{40u, 40u}})
    EXPECT_EQ(std::memcmp(novo->linha(y) + x * 4, primeiro->linha(y) + x * 4, 3), 0) << x << "," << y;
  // Both frames are held: they cannot share memory.
  EXPECT_NE(novo->pixels.data(), primeiro->pixels.data());
  EXPECT_FALSE(cap_->capturar());
}

TEST(CapturadorX11, UmSegmentoSoVoltaAoUsoQuandoNenhumQuadroOSegura) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto cliente = cliente_de(*xvfb);
  ASSERT_TRUE(cliente);
  auto cap = abrir_captura_x11(xvfb->nome());
  ASSERT_TRUE(cap) << cap.error().texto();

  std::vector<Quadro> retidos;
  for (unsigned long cor : {0x111111ul, 0x222222ul, 0x333333ul}) {
    cliente->pintar(0, 0, 10, 10, cor);
    auto q = retidos.empty() ? (*cap)->capturar() : proximo_quadro(**cap);
    ASSERT_TRUE(q) << q.error().texto();
    for (const auto& r : retidos) EXPECT_NE(r.pixels.data(), q->pixels.data());
    retidos.push_back(std::move(*q));
  }
  const std::uint8_t* solto = retidos[1].pixels.data();
  retidos.erase(retidos.begin() + 1);
  cliente->pintar(0, 0, 10, 10, 0x444444);
  auto q = proximo_quadro(**cap);
  ASSERT_TRUE(q) << q.error().texto();
  EXPECT_EQ(q->pixels.data(), solto);
  // The frames still held kept their pictures.
  EXPECT_EQ(retidos[0].linha(0)[0], 0x11);
  EXPECT_EQ(retidos[1].linha(0)[0], 0x33);
  EXPECT_EQ(q->linha(0)[0], 0x44);
}

TEST(CapturadorX11, OServidorQueMorreDaPerdaTemporariaEOQueVoltaDaQuadros) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  const int numero = xvfb->numero();
  auto cap = abrir_captura_x11(xvfb->nome());
  ASSERT_TRUE(cap) << cap.error().texto();
  auto antes = (*cap)->capturar();
  ASSERT_TRUE(antes) << antes.error().texto();

  xvfb->encerrar();
  for (int i = 0; i < 2; ++i) {
    auto r = (*cap)->capturar();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().eh<erro::AcessoPerdido>()) << r.error().texto();
    EXPECT_TRUE(r.error().texto().starts_with("acesso à captura temporariamente perdido: ")) << r.error().texto();
  }
  // A frame from before the loss still holds its memory.
  EXPECT_EQ(bytes_de(*antes).size(), std::size_t{1920} * 1080 * 4);

  auto de_novo = Xvfb::iniciar_em(numero);
  ASSERT_TRUE(de_novo) << de_novo.error();
  auto depois = (*cap)->capturar();
  ASSERT_TRUE(depois) << depois.error().texto();
  EXPECT_EQ((Dimensoes{depois->largura, depois->altura}), (Dimensoes{1920, 1080}));
  EXPECT_FALSE((*cap)->capturar());
  // reiniciar rebuilds on demand, and the next grab comes at once.
  ASSERT_TRUE((*cap)->reiniciar());
  EXPECT_TRUE((*cap)->capturar());
}

TEST(CapturadorX11, UmaTelaQueMudaDeTamanhoDaPerdaTemporariaEVoltaNoTamanhoNovo) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto cap = abrir_captura_x11(xvfb->nome());
  ASSERT_TRUE(cap) << cap.error().texto();
  ASSERT_TRUE((*cap)->capturar());
  ASSERT_EQ((*cap)->dimensoes(), (Dimensoes{1920, 1080}));

  // xrandr turns the output off to fit it and says so with status 1; the
  // root is 1280 × 720 afterwards either way.
  ASSERT_TRUE(xvfb->executar({"xrandr", "--fb", "1280x720"}));
  auto perdido = proximo_quadro(**cap);
  ASSERT_FALSE(perdido);
  EXPECT_EQ(perdido.error().texto(), "acesso à captura temporariamente perdido: o tamanho da tela mudou");

  auto depois = (*cap)->capturar();
  ASSERT_TRUE(depois) << depois.error().texto();
  EXPECT_EQ((Dimensoes{depois->largura, depois->altura}), (Dimensoes{1280, 720}));
  EXPECT_EQ((*cap)->dimensoes(), (Dimensoes{1280, 720}));
}

TEST(CapturadorX11, UmAgarreQueOServidorRecusaVoltaComoErro) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  // A monitor reaching past the root's right edge: the server refuses its grab.
  ASSERT_EQ(xvfb->executar({"xrandr", "--setmonitor", "C", "960/254x1080/286+1500+0", "none"}), 0);
  auto cap = abrir_captura_x11(xvfb->nome());
  ASSERT_TRUE(cap) << cap.error().texto();
  auto telas = (*cap)->telas();
  ASSERT_TRUE(telas);
  const auto* c = achar(*telas, "C");
  ASSERT_TRUE(c);
  ASSERT_TRUE((*cap)->selecionar_tela(c->id));
  auto r = (*cap)->capturar();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().eh<erro::Falha>()) << r.error().texto();
  EXPECT_TRUE(r.error().texto().starts_with("falha na captura: XShmGetImage: ")) << r.error().texto();
  // The connection goes on.
  ASSERT_TRUE((*cap)->selecionar_tela(achar(*telas, "screen")->id));
  EXPECT_TRUE((*cap)->capturar());
}

TEST(CapturadorX11, SemServidorNaoAbre) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  const std::string nome = xvfb->nome();
  xvfb->encerrar();
  auto cap = abrir_captura_x11(nome);
  ASSERT_FALSE(cap);
  EXPECT_TRUE(cap.error().texto().starts_with("não foi possível conectar ao servidor gráfico: ")) << cap.error().texto();
}

}  // namespace
}  // namespace qor::capture::x11
