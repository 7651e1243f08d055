/*
 * Runs the whole local capture path against a private X server: real capturer, real H.264 encoder,
 * the "qor-captura" thread and a collector that reads its frames. VideoNoXvfb sets this up and
 * replaces the clock and the environment variables, so intervals of seconds can be skipped. Tests
 * steer through FonteDeVideo and then wait on evidence, either a keyframe whose SPS has a given
 * size or a log line. Those waits matter because the loop runs on its own thread.
 */
#include <atomic>
#include <fstream>
#include <iterator>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-capture/passe_de_nitidez.hpp"
#include "qor-capture/x11/capturador_x11.hpp"
#include "qor-host/captura/fonte_de_video.hpp"
#include "qor-host/testes/captura_roteirizada.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/pasta_temporaria.hpp"
#include "qor-host/testes/pintor.hpp"
#include "qor-video/decodificador/decodificador_h264.hpp"
#include "qor-video/decodificador/sps.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;
using teste::ColetorDeQuadros;
using x11::teste::Xvfb;

// The longest a wait may last before the test fails, not an expected duration.
constexpr auto kPrazo = 30s;

// Real capture of a private X server and the real encoder; the variables
// the test gives; a clock the test may move forward.
struct VideoNoXvfb {
  // Declared first and so destroyed last: the X server is still up while the source and collector
  // below go away.
  Xvfb xvfb;
  boost::asio::io_context io;
  // Nanoseconds added to the real clock. Shared and atomic because the capture thread reads it
  // through `agora` while the test thread advances it.
  std::shared_ptr<std::atomic<std::int64_t>> adiante = std::make_shared<std::atomic<std::int64_t>>(0);
  // Copied when iniciar runs, so a test must fill it before that.
  std::map<std::string, std::string> variaveis;
  Receptor<proto::GeometriaDaTela> geometrias;
  Receptor<std::vector<std::uint8_t>> passes;
  FonteDeVideo fonte;
  std::optional<ColetorDeQuadros> coletor;

  explicit VideoNoXvfb(Xvfb x) : xvfb(std::move(x)) {}
  // The thread first: the collector reads until it ends.
  ~VideoNoXvfb() { fonte.parar(); }

  // The ASSERT macros return from this function alone, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void iniciar(std::uint32_t largura, std::uint32_t altura) {
    AmbienteDaCaptura a;
    a.abrir_captura = [nome = xvfb.nome()] { return capture::x11::abrir_captura_x11(nome); };
    a.agora = [adiante = adiante] { return std::chrono::steady_clock::now() + std::chrono::nanoseconds(adiante->load()); };
    // Stands in for the process environment, so variables set on the machine that runs the tests
    // have no influence.
    a.variavel = [v = variaveis](std::string_view nome) -> std::optional<std::string> {
      auto i = v.find(std::string(nome));
      if (i == v.end()) return std::nullopt;
      return i->second;
    };
    // With the adaptive choice off, the scale changes only when QOR_ESCALA_FORCA asks for it.
    a.adaptativa = [] { return false; };
    auto [g_tx, g_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = kGeometriasNoCanal});
    auto [p_tx, p_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = kPassesNoCanal});
    geometrias = std::move(g_rx);
    passes = std::move(p_rx);
    auto codificador = abrir_codificador({largura, altura, 0, 0, "tela"}, 30, 4000, {});
    ASSERT_TRUE(codificador) << codificador.error().texto();
    auto f = iniciar_captura(io.get_executor(), std::move(*codificador), 30, 4000, std::move(g_tx), std::move(p_tx),
                             std::nullopt, std::move(a));
    ASSERT_TRUE(f) << f.error().texto();
    fonte = std::move(*f);
    coletor.emplace(std::move(*fonte.quadros));
    // Moving the receiver out leaves the optional engaged, and parar would then close a moved-from
    // receiver. The collector now keeps reading while parar joins, so a keyframe waiting for room
    // can get through.
    fonte.quadros.reset();
  }

  void adiantar(std::chrono::nanoseconds d) { *adiante += d.count(); }

  std::size_t quantos() { return coletor->quadros().size(); }
  bool esperar_mais_que(std::size_t n) {
    return coletor->esperar([n](const auto& q) { return q.size() > n; }, kPrazo);
  }
  // Waits for a keyframe after the first `depois` frames whose SPS has this size.
  bool esperar_sps(std::size_t depois, capture::Dimensoes d) {
    // Looks from index `depois` on, so a test that takes quantos before a command isn't satisfied
    // by an older keyframe. Keyframes of another size are passed over.
    return coletor->esperar(
        [&](const std::vector<QuadroDaCaptura>& q) {
          for (std::size_t i = depois; i < q.size(); ++i)
            if (q[i].chave && video::dimensoes_do_sps(q[i].dados.span()) == std::optional(d)) return true;
          return false;
        },
        kPrazo);
  }
};

// Waits for a log line holding `trecho`.
class EsperaDeLinha {
 public:
  // The callback captures `this` and runs on the thread that writes the line. Lines written before
  // construction aren't seen; those written after it are counted, so esperar returns at once if
  // the line has already come.
  EsperaDeLinha(teste::LinhasDeLog& log, std::string trecho) : trecho_(std::move(trecho)) {
    log.ao_escrever([this](std::string_view l) {
      if (l.find(trecho_) == std::string_view::npos) return;
      std::lock_guard g(m_);
      ++vistas_;
      cv_.notify_all();
    });
  }
  bool esperar() {
    std::unique_lock g(m_);
    return cv_.wait_for(g, kPrazo, [&] { return vistas_ > 0; });
  }

 private:
  std::string trecho_;
  std::mutex m_;
  std::condition_variable cv_;
  int vistas_ = 0;
};

TEST(FonteDeVideoNoXvfb, CapturaRealDecodificavelUmPasseNaTelaParadaEPararLogo) {
  auto x = Xvfb::iniciar_com_tela("1280x720x24");
  ASSERT_TRUE(x) << x.error();
  teste::LinhasDeLog log("info");
  // Declared before `v`, which is therefore destroyed first and joins the capture thread while
  // this callback's target still exists.
  EsperaDeLinha passe(log, "passe de nitidez enviado: a tela parada vira exata");
  VideoNoXvfb v(std::move(*x));
  ASSERT_NO_FATAL_FAILURE(v.iniciar(1280, 720));
  ASSERT_TRUE(v.esperar_mais_que(0));
  const auto primeiro = std::chrono::steady_clock::now();
  ASSERT_TRUE(passe.esperar()) << "no sharpness pass on a still screen";
  const auto ate_o_passe = std::chrono::steady_clock::now() - primeiro;
  // Within a second on an idle machine; the deadline allows a loaded one.
  EXPECT_LT(ate_o_passe, 10s);
  // No further wait is needed: the loop logs the line after the packet has entered the channel.
  auto pacote = v.passes.tentar_receber();
  ASSERT_TRUE(pacote);
  // An empty viewer side, so this succeeds only if the first pass can be applied without an
  // earlier one.
  capture::PasseDeNitidez visor;
  ASSERT_TRUE(visor.aplicar(*pacote));
  EXPECT_EQ(visor.dimensoes(), (capture::Dimensoes{1280, 720}));

  const auto antes = std::chrono::steady_clock::now();
  v.fonte.parar();
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 5s);
  v.fonte.parar();
  // Commands to the stopped source must be ignored, not crash.
  v.fonte.pedir_keyframe();
  v.fonte.trocar_tela(1);
  // The frames end because the loop drops its sender as it finishes; from here on the list no
  // longer grows.
  ASSERT_TRUE(v.coletor->esperar_fim());

  auto quadros = v.coletor->quadros();
  ASSERT_FALSE(quadros.empty());
  EXPECT_TRUE(quadros[0].chave);
  // One decoder takes the frames in order, because delta frames build on the pictures before them.
  auto decodificador = video::DecodificadorH264::novo(1280, 720);
  ASSERT_TRUE(decodificador);
  for (auto& q : quadros) {
    auto imagens = (*decodificador)->decodificar(q.dados.span());
    ASSERT_TRUE(imagens) << imagens.error().texto();
    for (auto& i : *imagens) EXPECT_EQ((capture::Dimensoes{i.largura, i.altura}), (capture::Dimensoes{1280, 720}));
  }
  EXPECT_EQ((*decodificador)->dimensoes(), std::optional(capture::Dimensoes{1280, 720}));
}

// Opens a capturer of its own just to list the monitors. 0 stands for not found, which the caller
// checks with ASSERT_NE.
std::uint32_t id_do_monitor(const std::string& display, const std::string& nome) {
  auto c = capture::x11::abrir_captura_x11(display);
  if (!c) return 0;
  auto telas = (*c)->telas();
  if (!telas) return 0;
  for (auto& t : *telas)
    if (t.nome == nome) return t.id;
  return 0;
}

TEST(FonteDeVideoNoXvfb, TrocarDeTelaRecriaSoQuandoOTamanhoMudaEReportaAGeometria) {
  auto x = Xvfb::iniciar();
  ASSERT_TRUE(x) << x.error();
  // A monitor's geometry is pixels/millimetres per side, then the offset. B and C share a size and
  // differ in position, so switching between them tests a change of screen without a change of
  // size.
  ASSERT_EQ(x->executar({"xrandr", "--setmonitor", "*A", "1280/338x720/190+0+0", "none"}), 0);
  ASSERT_EQ(x->executar({"xrandr", "--setmonitor", "B", "640/169x480/127+1280+0", "none"}), 0);
  ASSERT_EQ(x->executar({"xrandr", "--setmonitor", "C", "640/169x480/127+1280+480", "none"}), 0);
  const auto b = id_do_monitor(x->nome(), "B");
  const auto c = id_do_monitor(x->nome(), "C");
  ASSERT_NE(b, 0u);
  ASSERT_NE(c, 0u);
  teste::LinhasDeLog log("info");
  EsperaDeLinha recusa(log, "não foi possível trocar de tela; mantendo a atual");
  VideoNoXvfb v(std::move(*x));
  ASSERT_NO_FATAL_FAILURE(v.iniciar(1280, 720));
  ASSERT_TRUE(v.esperar_sps(0, {1280, 720}));

  auto n = v.quantos();
  v.fonte.trocar_tela(b);
  ASSERT_TRUE(v.esperar_sps(n, {640, 480})) << "the switch to another size rebuilt nothing";
  // The loop reports the geometry before it captures the new screen, so once the keyframe has been
  // seen the report is already queued.
  auto g = v.geometrias.tentar_receber();
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, (proto::GeometriaDaTela{640, 480, 1280, 0, "B"}));
  const auto recriacoes = log.com("limites da sessão aplicados ao pipeline").size();
  EXPECT_EQ(recriacoes, 2u) << "set-up and the rebuild";

  n = v.quantos();
  v.fonte.trocar_tela(c);
  // The pipeline is kept here, so a keyframe depends on the one the loop forces after a switch.
  ASSERT_TRUE(v.esperar_sps(n, {640, 480})) << "no keyframe after a switch to the same size";
  g = v.geometrias.tentar_receber();
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, (proto::GeometriaDaTela{640, 480, 1280, 480, "C"}));
  EXPECT_EQ(log.com("limites da sessão aplicados ao pipeline").size(), recriacoes) << "same size, no rebuild";

  v.fonte.trocar_tela(999);
  ASSERT_TRUE(recusa.esperar());
  EXPECT_EQ(log.com("WARN qor_host::captura: não foi possível trocar de tela; mantendo a atual erro=monitor 999 não "
                    "existe tela=999")
                .size(),
            1u);
  // A refused switch must leave the session's geometry alone.
  EXPECT_FALSE(v.geometrias.tentar_receber());
}

TEST(FonteDeVideoNoXvfb, AEscalaForcadaDaUmSpsDaMetadeTresSegundosDepois) {
  auto x = Xvfb::iniciar_com_tela("1280x720x24");
  ASSERT_TRUE(x) << x.error();
  teste::LinhasDeLog log("info");
  VideoNoXvfb v(std::move(*x));
  v.variaveis["QOR_ESCALA_FORCA"] = "2";
  ASSERT_NO_FATAL_FAILURE(v.iniciar(1280, 720));
  ASSERT_TRUE(v.esperar_sps(0, {1280, 720}));
  const auto n = v.quantos();
  // Three seconds is the loop's interval between evaluations of the scale, so its next pass
  // evaluates without a real wait.
  v.adiantar(3s);
  // The last picture, encoded again by the new pipeline at half size.
  ASSERT_TRUE(v.esperar_sps(n, {640, 360}));
  EXPECT_EQ(log.com("resolução adaptativa ajustada escala=2 de=\"1280x720\" para=\"640x360\"").size(), 1u);
}

TEST(FonteDeVideoNoXvfb, AGravacaoPorVariavelViraH264DecodificavelEAEscalaNaoMudaEnquantoGrava) {
  auto x = Xvfb::iniciar_com_tela("1280x720x24");
  ASSERT_TRUE(x) << x.error();
  teste::PastaTemporaria pasta;
  ASSERT_TRUE(pasta.criada());
  teste::LinhasDeLog log("info");
  VideoNoXvfb v(std::move(*x));
  auto pintor = teste::Pintor::abrir(v.xvfb.nome());
  ASSERT_TRUE(pintor);
  // The extension is replaced to match the codec: the file on disk is sessao.h264.
  v.variaveis["QOR_GRAVAR_H264"] = (pasta / "sessao.mp4").string();
  // Would halve the picture after three seconds, but an open recording holds the scale where it
  // is.
  v.variaveis["QOR_ESCALA_FORCA"] = "2";
  ASSERT_NO_FATAL_FAILURE(v.iniciar(1280, 720));
  ASSERT_TRUE(v.esperar_mais_que(0));
  v.adiantar(3s);
  // The pass that captures the second painting began after the clock moved.
  for (unsigned long cor : {0xff0000ul, 0x00ff00ul}) {
    const auto n = v.quantos();
    pintor->pintar(100, 100, 200, 200, cor);
    ASSERT_TRUE(v.esperar_mais_que(n));
  }
  // Joins the thread, which closes the recording as it ends, so the file can be read below.
  v.fonte.parar();
  ASSERT_TRUE(v.coletor->esperar_fim());
  EXPECT_TRUE(log.com("resolução adaptativa ajustada").empty());
  EXPECT_EQ(log.com("gravação da sessão iniciada (somente vídeo) arquivo=\"" + (pasta / "sessao.h264").string() +
                    "\" codec=\"h264\" largura=1280 altura=720 fps=30")
                .size(),
            1u);
  auto quadros = v.coletor->quadros();
  ASSERT_FALSE(quadros.empty());
  for (auto& q : quadros) {
    if (!q.chave) continue;
    EXPECT_EQ(video::dimensoes_do_sps(q.dados.span()), std::optional(capture::Dimensoes{1280, 720}));
  }

  std::ifstream arquivo(pasta / "sessao.h264", std::ios::binary);
  ASSERT_TRUE(arquivo) << "no .h264 recording";
  const std::vector<std::uint8_t> gravado((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  std::size_t total = 0;
  for (auto& q : quadros) total += q.dados.size();
  // At least, not exactly: frames are written before delivery, so a delta dropped by a full
  // channel is in the file but not among those collected.
  EXPECT_GE(gravado.size(), total) << "every frame handed over was recorded";
  ASSERT_GE(gravado.size(), quadros[0].dados.size());
  // The file begins with the first frame's own bytes, with no container header ahead of them.
  ASSERT_TRUE(std::equal(quadros[0].dados.span().begin(), quadros[0].dados.span().end(), gravado.begin()));
  auto decodificador = video::DecodificadorH264::novo(1280, 720);
  ASSERT_TRUE(decodificador);
  auto imagens = (*decodificador)->decodificar(std::span(gravado).first(quadros[0].dados.size()));
  ASSERT_TRUE(imagens) << imagens.error().texto();
  EXPECT_EQ((*decodificador)->dimensoes(), std::optional(capture::Dimensoes{1280, 720}));
}

}  // namespace
}  // namespace qor::host
