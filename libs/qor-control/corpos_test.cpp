// The bodies of the screen, video, cursor, browsing and session messages.
#include <gtest/gtest.h>

#include "qor-base/base64.hpp"
#include "qor-control/controle.hpp"
#include "qor-control/testes/ida_e_volta.hpp"

namespace qor::control {
namespace {

using testes::Caso;
using testes::ida_e_volta;
using testes::recusa;

TEST(Corpos, tela_video_e_cursor) {
  const std::string tela = R"({"t":"tela","largura":1920,"altura":1080,"x":-1920,"y":0,"nome":"tela"})";
  const std::string cursor = R"({"t":"cursor","x":1,"y":2,"serial":3,"forma":null})";
  const std::string telas = R"({"t":"telas_disponiveis","telas":[{"id":0,"nome":"a","largura":1,"altura":2,"primary":true}]})";
  const Caso casos[] = {
      {R"({"t":"pedir_keyframe"})", R"({"t":"pedir_keyframe"})"},
      {R"({"t":"cursor_oculto","x":1})", R"({"t":"cursor_oculto"})"},
      {R"({"t":"nack","frame_id":7,"fragmentos":[]})", R"({"t":"nack","frame_id":7,"fragmentos":[]})"},
      {R"({"t":"nack","frame_id":7,"fragmentos":null})", recusa("invalid type: null, expected a sequence")},
      {R"({"t":"nack","frame_id":7,"fragmentos":[1,65536]})", recusa("invalid value: integer `65536`, expected u16")},
      {R"({"t":"nack","frame_id":7,"fragmentos":[1,"2"]})", recusa("invalid type: string \"2\", expected u16")},
      {tela, tela},
      {R"({"nome":"tela","y":0,"x":-1920,"altura":1080,"largura":1920,"t":"tela"})", tela},
      {R"(["tela",1920,1080,-1920,0,"tela"])", tela},
      {R"({"t":"tela","largura":1920,"altura":1080,"x":-2147483648,"y":2147483647,"nome":""})",
       R"({"t":"tela","largura":1920,"altura":1080,"x":-2147483648,"y":2147483647,"nome":""})"},
      {R"({"t":"tela","largura":1,"altura":1,"x":2147483648,"y":0,"nome":""})",
       recusa("invalid value: integer `2147483648`, expected i32")},
      {R"({"t":"tela","largura":1,"altura":1,"x":0,"y":-2147483649,"nome":""})",
       recusa("invalid value: integer `-2147483649`, expected i32")},
      {R"({"t":"tela","largura":1,"altura":1,"x":0,"y":0})", recusa("missing field `nome`")},
      {R"({"t":"tela","x":0})", recusa("missing field `largura`")},
      // The cursor's shape is optional in the object form only.
      {R"({"t":"cursor","x":1,"y":2,"serial":3})", cursor},
      {cursor, cursor},
      {R"(["cursor",1,2,3,null])", cursor},
      {R"(["cursor",1,2,3])", recusa("invalid length 3, expected struct variant Controle::Cursor with 4 elements")},
      {R"({"t":"cursor","x":1,"y":2,"serial":4294967296})", recusa("invalid value: integer `4294967296`, expected u32")},
      {R"({"t":"cursor","x":1,"y":2,"serial":3,"forma":{}})", recusa("missing field `largura`")},
      {R"({"t":"cursor","x":1,"y":2,"serial":3,"forma":"x"})", recusa("invalid type: string \"x\", expected struct FormaCursor")},
      {R"({"t":"cursor","x":1,"y":2,"serial":3,"forma":[65535,0,65535,0,"",7]})",
       recusa("invalid length 6, expected 5 elements in sequence")},
      {R"({"t":"cursor","x":1,"y":2,"serial":3,"forma":[65535,1,65535,2,"AA=="]})",
       R"({"t":"cursor","x":1,"y":2,"serial":3,"forma":{"largura":65535,"altura":1,"hotspot_x":65535,"hotspot_y":2,"pixels_argb_b64":"AA=="}})"},
      {R"({"t":"cursor","x":1,"y":2,"serial":3,"forma":{"largura":1,"altura":1,"hotspot_x":65536,"hotspot_y":0,"pixels_argb_b64":""}})",
       recusa("invalid value: integer `65536`, expected u16")},
      {R"({"t":"cursor","x":1,"y":2,"serial":3,"forma":[1,1,1,1]})",
       recusa("invalid length 4, expected struct FormaCursor with 5 elements")},
      // Screens.
      {telas, telas},
      {R"({"t":"telas_disponiveis","telas":[[0,"a",1,2,true]]})", telas},
      {R"({"t":"telas_disponiveis","telas":[]})", R"({"t":"telas_disponiveis","telas":[]})"},
      {R"({"t":"telas_disponiveis","telas":[[0,"a",1,2]]})", recusa("invalid length 4, expected struct TelaInfo with 5 elements")},
      {R"({"t":"telas_disponiveis","telas":[{"id":0,"nome":"a","largura":1,"altura":2,"primary":1}]})",
       recusa("invalid type: integer `1`, expected a boolean")},
      {R"({"t":"telas_disponiveis","telas":[{"id":0,"nome":"a","largura":1,"altura":2}]})", recusa("missing field `primary`")},
      {R"({"t":"telas_disponiveis","telas":[{"id":0,"nome":"a","largura":1,"altura":2,"primary":true,"id":1}]})",
       recusa("duplicate field `id`")},
      {R"({"t":"telas_disponiveis","telas":[5]})", recusa("invalid type: integer `5`, expected struct TelaInfo")},
      {R"({"t":"telas_disponiveis","telas":{}})", recusa("invalid type: map, expected a sequence")},
      // Nothing beyond the types is checked.
      {R"({"t":"nitidez","largura":1,"altura":1,"dados_b64":"não é base64"})",
       R"({"t":"nitidez","largura":1,"altura":1,"dados_b64":"não é base64"})"},
      {R"(["nitidez",1,2,"A"])", R"({"t":"nitidez","largura":1,"altura":2,"dados_b64":"A"})"},
      {R"({"t":"ajustar_resolucao","largura":0,"altura":4294967295})", R"({"t":"ajustar_resolucao","largura":0,"altura":4294967295})"},
      {R"({"t":"teto_de_quadros","fps":true})", recusa("invalid type: boolean `true`, expected u32")},
      {R"({"t":"selecionar_tela","id":[]})", recusa("invalid type: sequence, expected u32")},
  };
  for (const auto& c : casos) EXPECT_EQ(ida_e_volta(c.quadro), c.esperado) << c.quadro;
}

TEST(Corpos, arquivos_do_host_e_avisos) {
  const std::string raiz = R"({"t":"conteudo_diretorio","caminho":"/","pai":null,"entradas":[]})";
  const std::string um = R"({"t":"conteudo_diretorio","caminho":"/","pai":null,"entradas":[{"nome":"a","eh_diretorio":false,"tamanho":12}]})";
  const Caso casos[] = {
      {R"({"t":"listar_diretorio","caminho":""})", R"({"t":"listar_diretorio","caminho":""})"},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[]})", raiz},
      {raiz, raiz},
      {R"(["conteudo_diretorio","/",null,[]])", raiz},
      {R"(["conteudo_diretorio","/",null])",
       recusa("invalid length 2, expected struct variant Controle::ConteudoDiretorio with 3 elements")},
      {R"({"t":"conteudo_diretorio","caminho":"/","pai":5,"entradas":[]})", recusa("invalid type: integer `5`, expected a string")},
      {um, um},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[["a",false,12]]})", um},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[{"x":1,"tamanho":12,"nome":"a","eh_diretorio":false}]})", um},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[["a",false]]})",
       recusa("invalid length 2, expected struct EntradaFs with 3 elements")},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[{"nome":"a","eh_diretorio":1,"tamanho":12}]})",
       recusa("invalid type: integer `1`, expected a boolean")},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":null})", recusa("invalid type: null, expected a sequence")},
      {R"({"t":"conteudo_diretorio","caminho":"/"})", recusa("missing field `entradas`")},
      {R"({"t":"conteudo_diretorio"})", recusa("missing field `caminho`")},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[{"nome":"a","eh_diretorio":false,"tamanho":18446744073709551615}]})",
       R"({"t":"conteudo_diretorio","caminho":"/","pai":null,"entradas":[{"nome":"a","eh_diretorio":false,"tamanho":18446744073709551615}]})"},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[{"nome":"a","eh_diretorio":false,"tamanho":-1}]})",
       recusa("invalid value: integer `-1`, expected u64")},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[{"nome":"a","eh_diretorio":false,"tamanho":12.0}]})",
       recusa("invalid type: floating point `12.0`, expected u64")},
      {R"({"t":"conteudo_diretorio","caminho":"/","entradas":[{"nome":"a","eh_diretorio":false,"tamanho":18446744073709551616}]})",
       recusa("invalid type: floating point `18446744073709551616.0`, expected u64")},
      // Files copied on the viewer.
      {R"({"t":"clipboard_arquivos_oferta","grupo":18446744073709551615,"arquivos":[{"nome":"a","tamanho":12,"x":0}]})",
       R"({"t":"clipboard_arquivos_oferta","grupo":18446744073709551615,"arquivos":[{"nome":"a","tamanho":12}]})"},
      {R"({"t":"clipboard_arquivos_oferta","grupo":1,"arquivos":[["a",12]]})",
       R"({"t":"clipboard_arquivos_oferta","grupo":1,"arquivos":[{"nome":"a","tamanho":12}]})"},
      {R"({"t":"clipboard_arquivos_oferta","grupo":1,"arquivos":[["a"]]})",
       recusa("invalid length 1, expected struct ArquivoOfertado with 2 elements")},
      {R"({"t":"clipboard_arquivos_oferta","grupo":-1,"arquivos":[]})", recusa("invalid value: integer `-1`, expected u64")},
      {R"({"t":"clipboard_arquivos_oferta","grupo":12.0,"arquivos":[]})", recusa("invalid type: floating point `12.0`, expected u64")},
      {R"({"t":"clipboard_arquivos_pedido","grupo":1,"indice":4294967295})",
       R"({"t":"clipboard_arquivos_pedido","grupo":1,"indice":4294967295})"},
      {R"({"t":"clipboard_arquivos_pedido","grupo":1,"indice":4294967296})",
       recusa("invalid value: integer `4294967296`, expected u32")},
      // Commands and notices.
      {R"({"t":"ctrl_alt_del","x":1})", R"({"t":"ctrl_alt_del"})"},
      {R"(["bloquear_tela",1])", recusa("invalid length 1, expected 0 elements in sequence")},
      {R"({"t":"aviso"})", recusa("missing field `texto`")},
      {R"({"t":"chat","texto":null})", recusa("invalid type: null, expected a string")},
      {R"(["encerrando"])", recusa("invalid length 0, expected struct variant Controle::Encerrando with 1 element")},
      {R"(["erro_fs","/x"])", recusa("invalid length 1, expected struct variant Controle::ErroFs with 2 elements")},
  };
  for (const auto& c : casos) EXPECT_EQ(ida_e_volta(c.quadro), c.esperado) << c.quadro;
}

TEST(Corpos, aviso_com_aspas_barras_e_acentos_vai_e_volta) {
  const std::string aviso =
      "Na máquina acessada, um administrador precisa habilitar a política: reg add "
      "\"HKLM\\SOFTWARE\\Policies\\System\" /v Valor /t REG_DWORD /d 3 /f\n\tfim";
  auto escrita = Controle{Controle::Aviso{aviso}}.codificar();
  ASSERT_TRUE(escrita);
  auto lida = Controle::decodificar(*escrita);
  ASSERT_TRUE(lida);
  EXPECT_EQ(std::get<Controle::Aviso>(lida->v).texto, aviso);
}

// The shape's pixels travel as the strict base64 the viewer decodes: padding
// where the length needs it, nowhere else, no spare bits, nothing outside the
// alphabet.
TEST(Corpos, pixels_do_cursor_em_base64_estrito) {
  std::vector<std::uint8_t> pixels(32 * 32 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  Controle c{Controle::Cursor{10, 20, 1, FormaCursor{32, 32, 0, 0, base64::codificar(pixels)}}};
  auto lida = Controle::decodificar(*c.codificar());
  const auto& texto = std::get<Controle::Cursor>(lida->v).forma->pixels_argb_b64;
  EXPECT_EQ(texto.size(), 5464u);
  EXPECT_EQ(*base64::decodificar(texto), pixels);

  const std::uint8_t um[] = {0xFF};
  EXPECT_EQ(base64::codificar(um), "/w==");
  for (std::string_view ruim : {"/w", "/w=", "/x==", "/w==\n", " /w==", "/w==/w==", "/=w=", "/w=="
                                                                                          "AAAA"})
    EXPECT_FALSE(base64::decodificar(ruim)) << ruim;
}

}  // namespace
}  // namespace qor::control
