// The diagnostic forms of the helper pipe's values, as the window's failure
// texts and the log lines show them.
#include <gtest/gtest.h>

#include <limits>

#include "qor-proto/depuracao.hpp"
#include "qor-proto/evento.hpp"
#include "qor-proto/pedido.hpp"

namespace qor::proto {
namespace {

using P = Pedido;
using E = Evento;

TEST(Depuracao, pedidos_ao_ajudante) {
  struct Caso {
    Pedido p;
    std::string_view esperado;
  };
  const Caso casos[] = {
      {{P::Apresentar{1}}, "Apresentar { versao: 1 }"},
      {{P::IniciarVideo{{}, 25, 6000}}, "IniciarVideo { tela: None, fps: 25, bitrate_kbps: 6000 }"},
      {{P::IniciarVideo{2, 25, 6000}}, "IniciarVideo { tela: Some(2), fps: 25, bitrate_kbps: 6000 }"},
      {{P::PararVideo{}}, "PararVideo"},
      {{P::PedirKeyframe{}}, "PedirKeyframe"},
      {{P::Feedback{0.5f, 30, {}}}, "Feedback { perda: 0.5, rtt_ms: 30, banda_kbps: None }"},
      {{P::Feedback{std::numeric_limits<float>::quiet_NaN(), 30, 800}},
       "Feedback { perda: NaN, rtt_ms: 30, banda_kbps: Some(800) }"},
      {{P::MaxBitrate{6000}}, "MaxBitrate { kbps: 6000 }"},
      {{P::MaxFps{30}}, "MaxFps { fps: 30 }"},
      {{P::TrocarTela{1}}, "TrocarTela { id: 1 }"},
      {{P::AbrirEntrada{1920, 1080, -1920, 0}},
       "AbrirEntrada { host_largura: 1920, host_altura: 1080, host_x: -1920, host_y: 0 }"},
      {{P::Injetar{{InputEvent::MouseMove{100, 200}}}}, "Injetar(MouseMove { x: 100, y: 200 })"},
      {{P::Injetar{{InputEvent::Key{Key::ArrowUp, true}}}}, "Injetar(Key { key: ArrowUp, pressed: true })"},
      {{P::Injetar{{InputEvent::ReleaseAll{}}}}, "Injetar(ReleaseAll)"},
      {{P::TamanhoDoViewer{1280, 720}}, "TamanhoDoViewer { largura: 1280, altura: 720 }"},
      {{P::GeometriaDoViewer{1920, 1080, -1920, 0}},
       "GeometriaDoViewer { largura: 1920, altura: 1080, x: -1920, y: 0 }"},
      {{P::FecharEntrada{}}, "FecharEntrada"},
      {{P::EnumerarTelas{}}, "EnumerarTelas"},
      {{P::CtrlAltDel{}}, "CtrlAltDel"},
  };
  for (const auto& c : casos) EXPECT_EQ(depuracao(c.p), c.esperado);
}

TEST(Depuracao, eventos_do_ajudante) {
  const GeometriaDaTela g{1280, 1024, -1280, 0, "tela"};
  struct Caso {
    Evento e;
    std::string_view esperado;
  };
  const Caso casos[] = {
      {{E::Apresentado{1, true}}, "Apresentado { versao: 1, como_system: true }"},
      {{E::VideoIniciado{CodecNoCanal::H264, g}},
       "VideoIniciado { codec: H264, tela: "
       R"(GeometriaDaTela { largura: 1280, altura: 1024, x: -1280, y: 0, nome: "tela" } })"},
      {{E::Geometria{g}},
       R"(Geometria(GeometriaDaTela { largura: 1280, altura: 1024, x: -1280, y: 0, nome: "tela" }))"},
      {{E::Telas{}}, "Telas { telas: [] }"},
      {{E::Telas{{TelaInfo{0, "tela", 1920, 1080, true}}}},
       R"(Telas { telas: [TelaInfo { id: 0, nome: "tela", largura: 1920, altura: 1080, primary: true }] })"},
      {{E::EntradaSemDesktop{"acesso negado"}}, R"(EntradaSemDesktop { motivo: "acesso negado" })"},
      {{E::EntradaMorreu{}}, "EntradaMorreu"},
      {{E::Erro{"diz \"não\"\n"}}, R"(Erro { mensagem: "diz \"não\"\n" })"},
  };
  for (const auto& c : casos) EXPECT_EQ(depuracao(c.e), c.esperado);
  EXPECT_EQ(depuracao(CodecNoCanal::Vp8), "Vp8");
  EXPECT_EQ(depuracao(CodecNoCanal::H264), "H264");
  EXPECT_EQ(depuracao(g), R"(GeometriaDaTela { largura: 1280, altura: 1024, x: -1280, y: 0, nome: "tela" })");
}

}  // namespace
}  // namespace qor::proto
