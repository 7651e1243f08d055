#include "qor-proto/evento.hpp"

#include <gtest/gtest.h>

#include "qor-proto/testes/tabela_de_leitura.hpp"

#include <optional>
#include <vector>

#include "qor-proto/moldura.hpp"

namespace qor::proto {
namespace {

using E = Evento;
using Bytes = std::vector<std::uint8_t>;
Evento ev(auto v) { return Evento{std::move(v)}; }
const GeometriaDaTela kTela{1920, 1080, 0, 0, "tela"};

TEST(Evento, cada_variante_escrita_exatamente_e_lida_da_moldura) {
  struct Caso {
    Evento e;
    std::string_view escrito;
  };
  const Caso casos[] = {
      {ev(E::Apresentado{1, true}), R"({"e":"apresentado","versao":1,"como_system":true})"},
      {ev(E::Apresentado{1, false}), R"({"e":"apresentado","versao":1,"como_system":false})"},
      {ev(E::VideoIniciado{CodecNoCanal::H264, kTela}),
       R"({"e":"video_iniciado","codec":"h264","tela":{"largura":1920,"altura":1080,"x":0,"y":0,"nome":"tela"}})"},
      {ev(E::VideoIniciado{CodecNoCanal::Vp8, {640, 480, -2147483648, 2147483647, "DP-1"}}),
       R"({"e":"video_iniciado","codec":"vp8","tela":{"largura":640,"altura":480,"x":-2147483648,)"
       R"("y":2147483647,"nome":"DP-1"}})"},
      {ev(E::Geometria{{1280, 1024, -1280, 0, "tela"}}),
       R"({"e":"geometria","largura":1280,"altura":1024,"x":-1280,"y":0,"nome":"tela"})"},
      {ev(E::Telas{{TelaInfo{0, "tela", 1920, 1080, true}}}),
       R"({"e":"telas","telas":[{"id":0,"nome":"tela","largura":1920,"altura":1080,"primary":true}]})"},
      {ev(E::Telas{}), R"({"e":"telas","telas":[]})"},
      {ev(E::EntradaSemDesktop{"sem acesso"}), R"({"e":"entrada_sem_desktop","motivo":"sem acesso"})"},
      {ev(E::EntradaMorreu{}), R"({"e":"entrada_morreu"})"},
      {ev(E::Erro{"a captura terminou"}), R"({"e":"erro","mensagem":"a captura terminou"})"},
      {ev(E::Erro{"diz \"não\"\nlinha"}), R"({"e":"erro","mensagem":"diz \"não\"\nlinha"})"},
  };
  for (const auto& c : casos) {
    auto quadro = moldura_de_evento(c.e);
    ASSERT_TRUE(quadro) << c.escrito;
    ASSERT_EQ(quadro->size(), c.escrito.size() + 5) << c.escrito;
    EXPECT_EQ((*quadro)[0], kMolduraJson);
    std::span<const std::uint8_t> payload(quadro->data() + 5, quadro->size() - 5);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), c.escrito);
    auto lido = evento_da_moldura(payload);
    ASSERT_TRUE(lido) << c.escrito << ": " << lido.error().texto();
    EXPECT_EQ(*lido, c.e) << c.escrito;
  }
}

TEST(Evento, codec_do_canal_comparado_ao_anunciado_pela_posicao) {
  EXPECT_TRUE(mesmo_codec(CodecNoCanal::Vp8, CodecKind::Vp8));
  EXPECT_TRUE(mesmo_codec(CodecNoCanal::H264, CodecKind::H264));
  EXPECT_FALSE(mesmo_codec(CodecNoCanal::Vp8, CodecKind::H264));
  EXPECT_FALSE(mesmo_codec(CodecNoCanal::H264, CodecKind::Vp8));
}

TEST(Evento, apresentado_e_uma_moldura_de_54_bytes) {
  auto quadro = moldura_de_evento(ev(E::Apresentado{1, true}));
  ASSERT_TRUE(quadro);
  ASSERT_EQ(quadro->size(), 54u);
  EXPECT_EQ(Bytes(quadro->begin(), quadro->begin() + 5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x31}));
}

TEST(Evento, leitura_da_janela) {
  struct Caso {
    std::string_view entrada;
    std::optional<Evento> lido;
    std::string_view erro = "";
  };
  const GeometriaDaTela g{1280, 1024, -1280, 0, "tela"};
  const Caso casos[] = {
      {R"({"nome":"tela","y":0,"x":-1280,"e":"geometria","altura":1024,"largura":1280})", ev(E::Geometria{g})},
      {R"({"e":"geometria","largura":1280,"altura":1024,"x":-1280,"y":0,"nome":"tela","extra":1})",
       ev(E::Geometria{g})},
      {R"(["geometria",1280,1024,-1280,0,"tela"])", ev(E::Geometria{g})},
      {R"(["geometria",1280,1024,-1280,0])", {}, "invalid length 4, expected struct GeometriaDaTela with 5 elements"},
      {R"({"e":"geometria","largura":1280,"altura":1024,"x":0,"y":0})", {}, "missing field `nome`"},
      {R"({"e":"video_iniciado","codec":"vp8","tela":[1280,1024,-1280,0,"tela"]})",
       ev(E::VideoIniciado{CodecNoCanal::Vp8, g})},
      {R"({"e":"video_iniciado","codec":"H264","tela":[1280,1024,-1280,0,"tela"]})",
       {},
       "unknown variant `H264`, expected `vp8` or `h264`"},
      {R"({"e":"video_iniciado","codec":"h264"})", {}, "missing field `tela`"},
      {R"({"e":"telas","telas":[]})", ev(E::Telas{})},
      {R"({"e":"telas","telas":null})", {}, "invalid type: null, expected a sequence"},
      {R"({"e":"telas","telas":[[0,"a",1,1]]})", {}, "invalid length 4, expected struct TelaInfo with 5 elements"},
      {R"({"e":"entrada_morreu","motivo":"x"})", ev(E::EntradaMorreu{})},
      {R"(["entrada_morreu"])", ev(E::EntradaMorreu{})},
      {R"(["entrada_morreu",1])", {}, "invalid length 1, expected 0 elements in sequence"},
      {R"(["apresentado",1])", {}, "invalid length 1, expected struct variant Evento::Apresentado with 2 elements"},
      {R"(["erro"])", {}, "invalid length 0, expected struct variant Evento::Erro with 1 element"},
      {R"({"e":"apresentado","versao":4294967295,"como_system":false})", ev(E::Apresentado{4294967295, false})},
      {R"({"e":"apresentado","versao":4294967296,"como_system":false})",
       {},
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"e":"apresentado","versao":1,"como_system":1})", {}, "invalid type: integer `1`, expected a boolean"},
      {R"({"e":"geometria","largura":-1,"altura":1,"x":0,"y":0,"nome":"t"})",
       {},
       "invalid value: integer `-1`, expected u32"},
      {R"({"e":"geometria","largura":1.0,"altura":1,"x":0,"y":0,"nome":"t"})",
       {},
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"e":"geometria","largura":1,"altura":1,"x":-2147483648,"y":0,"nome":"t"})",
       ev(E::Geometria{{1, 1, -2147483648, 0, "t"}})},
      {R"({"e":"geometria","largura":1,"altura":1,"x":2147483648,"y":0,"nome":"t"})",
       {},
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"e":"desconhecido"})",
       {},
       "unknown variant `desconhecido`, expected one of `apresentado`, `video_iniciado`, `geometria`, `telas`, "
       "`entrada_sem_desktop`, `entrada_morreu`, `erro`"},
      {R"({"versao":1})", {}, "missing field `e`"},
      {R"({"e":"erro","e":"erro","mensagem":"m"})", {}, "duplicate field `e`"},
      {R"("erro")", {}, "invalid type: string \"erro\", expected internally tagged enum Evento"},
  };
  teste::conferir_leituras(casos, [](std::string_view e) { return evento_da_moldura(e); });
}

TEST(Evento, texto_acima_do_teto_nao_vira_moldura) {
  const std::size_t envelope = std::string_view(R"({"e":"erro","mensagem":""})").size();
  std::string mensagem(kTetoDaMoldura - envelope, 'm');
  EXPECT_TRUE(moldura_de_evento(ev(E::Erro{mensagem})));
  mensagem += 'm';
  auto demais = moldura_de_evento(ev(E::Erro{mensagem}));
  ASSERT_FALSE(demais);
  EXPECT_EQ(demais.error(), "moldura de 33554433 bytes passa do teto de 33554432");
}

}  // namespace
}  // namespace qor::proto
