#include "qor-proto/pedido.hpp"

#include <gtest/gtest.h>

#include "qor-proto/testes/tabela_de_leitura.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "qor-proto/moldura.hpp"

namespace qor::proto {
namespace {

using P = Pedido;
using Bytes = std::vector<std::uint8_t>;
Pedido ped(auto v) { return Pedido{std::move(v)}; }
Pedido injetar(auto e) { return Pedido{P::Injetar{InputEvent{std::move(e)}}}; }

TEST(Pedido, cada_variante_escrita_exatamente_e_lida_da_moldura) {
  struct Caso {
    Pedido p;
    std::string_view escrito;
  };
  const Caso casos[] = {
      {ped(P::Apresentar{1}), R"({"p":"apresentar","versao":1})"},
      {ped(P::IniciarVideo{{}, 25, 6000}), R"({"p":"iniciar_video","tela":null,"fps":25,"bitrate_kbps":6000})"},
      {ped(P::IniciarVideo{2, 30, 8000}), R"({"p":"iniciar_video","tela":2,"fps":30,"bitrate_kbps":8000})"},
      {ped(P::PararVideo{}), R"({"p":"parar_video"})"},
      {ped(P::PedirKeyframe{}), R"({"p":"pedir_keyframe"})"},
      {ped(P::Feedback{0.015f, 30, {}}), R"({"p":"feedback","perda":0.015,"rtt_ms":30,"banda_kbps":null})"},
      {ped(P::Feedback{0.0f, 0, 5000}), R"({"p":"feedback","perda":0.0,"rtt_ms":0,"banda_kbps":5000})"},
      {ped(P::MaxBitrate{4294967295}), R"({"p":"max_bitrate","kbps":4294967295})"},
      {ped(P::MaxFps{60}), R"({"p":"max_fps","fps":60})"},
      {ped(P::TrocarTela{1}), R"({"p":"trocar_tela","id":1})"},
      {ped(P::AbrirEntrada{1920, 1080, -1920, -2147483648}),
       R"({"p":"abrir_entrada","host_largura":1920,"host_altura":1080,"host_x":-1920,"host_y":-2147483648})"},
      {injetar(InputEvent::MouseMove{100, 200}), R"({"p":"injetar","e":"mouse_move","x":100,"y":200})"},
      {injetar(InputEvent::Key{Key::NumpadEnter, true}),
       R"({"p":"injetar","e":"key","key":"NumpadEnter","pressed":true})"},
      {injetar(InputEvent::Text{"ç\"\n"}), R"({"p":"injetar","e":"text","text":"ç\"\n"})"},
      {injetar(InputEvent::ReleaseAll{}), R"({"p":"injetar","e":"release_all"})"},
      {ped(P::TamanhoDoViewer{1280, 720}), R"({"p":"tamanho_do_viewer","largura":1280,"altura":720})"},
      {ped(P::GeometriaDoViewer{1920, 1080, -1920, 0}),
       R"({"p":"geometria_do_viewer","largura":1920,"altura":1080,"x":-1920,"y":0})"},
      {ped(P::FecharEntrada{}), R"({"p":"fechar_entrada"})"},
      {ped(P::EnumerarTelas{}), R"({"p":"enumerar_telas"})"},
      {ped(P::CtrlAltDel{}), R"({"p":"ctrl_alt_del"})"},
  };
  for (const auto& c : casos) {
    auto quadro = moldura_de_pedido(c.p);
    ASSERT_TRUE(quadro) << c.escrito;
    ASSERT_EQ(quadro->size(), c.escrito.size() + 5) << c.escrito;
    auto cabecalho = ler_cabecalho(std::span<const std::uint8_t, 5>(quadro->data(), 5));
    ASSERT_TRUE(cabecalho);
    EXPECT_EQ(*cabecalho, (CabecalhoDeMoldura{kMolduraJson, static_cast<std::uint32_t>(c.escrito.size())}));
    std::span<const std::uint8_t> payload(quadro->data() + 5, quadro->size() - 5);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), c.escrito);
    auto lido = pedido_da_moldura(payload);
    ASSERT_TRUE(lido) << c.escrito << ": " << lido.error().texto();
    EXPECT_EQ(*lido, c.p) << c.escrito;
  }
}

TEST(Pedido, apresentar_e_uma_moldura_de_34_bytes) {
  auto quadro = moldura_de_pedido(ped(P::Apresentar{1}));
  ASSERT_TRUE(quadro);
  ASSERT_EQ(quadro->size(), 34u);
  EXPECT_EQ(Bytes(quadro->begin(), quadro->begin() + 5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x1D}));
}

// A figure nobody could read back would make the helper drop the whole
// request, so the writer keeps it in 0..1.
TEST(Pedido, perda_fora_da_faixa_e_escrita_dentro_dela) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, std::string_view> casos[] = {
      {nan, "0.0"}, {inf, "1.0"}, {-inf, "0.0"}, {1.5f, "1.0"}, {-0.25f, "0.0"}, {0.5f, "0.5"}, {1.0f, "1.0"},
  };
  for (auto [perda, escrito] : casos) {
    auto texto = texto_do_pedido(ped(P::Feedback{perda, 30, {}}));
    EXPECT_EQ(texto, fmt::format(R"({{"p":"feedback","perda":{},"rtt_ms":30,"banda_kbps":null}})", escrito));
    EXPECT_TRUE(pedido_da_moldura(texto)) << texto;
  }
  auto nulo = pedido_da_moldura(R"({"p":"feedback","perda":null,"rtt_ms":30,"banda_kbps":null})");
  ASSERT_FALSE(nulo);
  EXPECT_EQ(nulo.error().mensagem, "invalid type: null, expected f32");
}

TEST(Pedido, leitura_do_ajudante) {
  struct Caso {
    std::string_view entrada;
    std::optional<Pedido> lido;
    std::string_view erro = "";
  };
  const Caso casos[] = {
      {R"({"p":"iniciar_video","fps":25,"bitrate_kbps":6000})", ped(P::IniciarVideo{{}, 25, 6000})},
      {R"({"p":"feedback","perda":0.5,"rtt_ms":30})", ped(P::Feedback{0.5f, 30, {}})},
      {R"({"p":"feedback","perda":1,"rtt_ms":30,"banda_kbps":7})", ped(P::Feedback{1.0f, 30, 7})},
      {R"({"p":"feedback","rtt_ms":30,"banda_kbps":null})", {}, "missing field `perda`"},
      {R"({"p":"max_bitrate","kbps":4294967295})", ped(P::MaxBitrate{4294967295})},
      {R"({"p":"max_bitrate","kbps":4294967296})", {}, "invalid value: integer `4294967296`, expected u32"},
      {R"({"p":"max_bitrate","kbps":-1})", {}, "invalid value: integer `-1`, expected u32"},
      {R"({"p":"max_bitrate","kbps":1.0})", {}, "invalid type: floating point `1.0`, expected u32"},
      {R"({"p":"abrir_entrada","host_largura":1,"host_altura":1,"host_x":-1920,"host_y":0})",
       ped(P::AbrirEntrada{1, 1, -1920, 0})},
      {R"({"p":"abrir_entrada","host_largura":1,"host_altura":1,"host_x":2147483648,"host_y":0})",
       {},
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"x":1,"p":"injetar","y":2,"e":"mouse_move"})", injetar(InputEvent::MouseMove{1, 2})},
      {R"({"p":"injetar","e":"mouse_move","x":1,"x":2,"y":3})", {}, "duplicate field `x`"},
      {R"({"p":"injetar","x":1,"y":2})", {}, "missing field `e`"},
      {R"({"p":"parar_video","extra":[1,{"a":null}]})", ped(P::PararVideo{})},
      {R"(["apresentar",1])", ped(P::Apresentar{1})},
      {R"(["iniciar_video",null,25,6000])", ped(P::IniciarVideo{{}, 25, 6000})},
      {R"(["iniciar_video",25,6000])",
       {},
       "invalid length 2, expected struct variant Pedido::IniciarVideo with 3 elements"},
      {R"(["apresentar"])", {}, "invalid length 0, expected struct variant Pedido::Apresentar with 1 element"},
      {R"(["ctrl_alt_del"])", ped(P::CtrlAltDel{})},
      {R"(["ctrl_alt_del",1])", {}, "invalid length 1, expected 0 elements in sequence"},
      {"5", {}, "invalid type: integer `5`, expected internally tagged enum Pedido"},
      {R"({"versao":1})", {}, "missing field `p`"},
      {R"({"p":"apresentar","p":"apresentar","versao":1})", {}, "duplicate field `p`"},
      {R"({"p":"Apresentar","versao":1})",
       {},
       "unknown variant `Apresentar`, expected one of `apresentar`, `iniciar_video`, `parar_video`, `pedir_keyframe`, "
       "`feedback`, `max_bitrate`, `max_fps`, `trocar_tela`, `abrir_entrada`, `injetar`, `tamanho_do_viewer`, "
       "`geometria_do_viewer`, `fechar_entrada`, `enumerar_telas`, `ctrl_alt_del`"},
  };
  teste::conferir_leituras(casos, [](std::string_view e) { return pedido_da_moldura(e); });
}

TEST(Pedido, texto_acima_do_teto_nao_vira_moldura) {
  // 33554432 bytes of JSON in all, then one more.
  const std::size_t envelope = std::string_view(R"({"p":"injetar","e":"text","text":""})").size();
  std::string texto(kTetoDaMoldura - envelope, 'a');
  auto no_teto = moldura_de_pedido(injetar(InputEvent::Text{texto}));
  ASSERT_TRUE(no_teto);
  EXPECT_EQ(no_teto->size(), kTetoDaMoldura + 5u);
  texto += 'a';
  auto demais = moldura_de_pedido(injetar(InputEvent::Text{texto}));
  ASSERT_FALSE(demais);
  EXPECT_EQ(demais.error(), "moldura de 33554433 bytes passa do teto de 33554432");
}

}  // namespace
}  // namespace qor::proto
