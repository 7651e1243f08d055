// Clipboard contents as the body of "clipboard".
#include <gtest/gtest.h>

#include "qor-control/controle.hpp"
#include "qor-control/testes/ida_e_volta.hpp"

namespace qor::control {
namespace {

using testes::Caso;
using testes::ida_e_volta;
using testes::recusa;

TEST(Clipboard, escrita_e_leitura_de_volta) {
  using Conteudo = ClipboardConteudo;
  struct Exemplo {
    ClipboardMensagem mensagem;
    std::string_view texto;
  };
  const Exemplo exemplos[] = {
      {{1, {Conteudo::Texto{""}}}, R"({"t":"clipboard","seq":1,"tipo":"texto","texto":""})"},
      {{0, {Conteudo::Texto{"\"\\\n é"}}}, R"({"t":"clipboard","seq":0,"tipo":"texto","texto":"\"\\\n é"})"},
      {{2, {Conteudo::Arquivos{}}}, R"({"t":"clipboard","seq":2,"tipo":"arquivos","arquivos":[]})"},
      {{8, {Conteudo::Arquivos{{{"arquivo", {111, 105, 10}}}}}},
       R"({"t":"clipboard","seq":8,"tipo":"arquivos","arquivos":[{"nome":"arquivo","dados":[111,105,10]}]})"},
      {{18446744073709551615u, {Conteudo::Arquivos{{{"arquivo", {}}, {"b", {0, 9, 10, 99, 100, 255}}}}}},
       R"({"t":"clipboard","seq":18446744073709551615,"tipo":"arquivos","arquivos":)"
       R"([{"nome":"arquivo","dados":[]},{"nome":"b","dados":[0,9,10,99,100,255]}]})"},
  };
  for (const auto& [mensagem, texto] : exemplos) {
    Controle c{Controle::Clipboard{mensagem}};
    EXPECT_EQ(*c.codificar(), texto);
    auto lida = Controle::decodificar(texto);
    ASSERT_TRUE(lida) << lida.error().texto();
    EXPECT_EQ(*lida, c) << texto;
  }
}

TEST(Clipboard, leitura_do_corpo) {
  const std::string x = R"({"t":"clipboard","seq":3,"tipo":"texto","texto":"x"})";
  const std::string vazio = R"({"t":"clipboard","seq":3,"tipo":"arquivos","arquivos":[]})";
  const std::string um = R"({"t":"clipboard","seq":3,"tipo":"arquivos","arquivos":[{"nome":"a","dados":[1,2]}]})";
  auto arquivos = [](std::string_view lista) {
    return R"({"t":"clipboard","seq":3,"tipo":"arquivos","arquivos":)" + std::string(lista) + "}";
  };
  const Caso casos[] = {
      {R"({"texto":"x","tipo":"texto","t":"clipboard","seq":3})", x},
      {R"({"t":"clipboard","seq":3,"tipo":0,"texto":"x"})", x},
      {R"({"t":"clipboard","seq":3,"tipo":1,"arquivos":[]})", vazio},
      {R"({"t":"clipboard","seq":3,"tipo":"texto","texto":"x","arquivos":5,"conteudo":{}})", x},
      {R"({"t":"clipboard","seq":3,"tipo":"arquivos","arquivos":[],"texto":5})", vazio},
      {R"({"t":"clipboard","seq":3,"tipo":2})", recusa("invalid value: integer `2`, expected variant index 0 <= i < 2")},
      {R"({"t":"clipboard","seq":3,"tipo":"Texto","texto":"x"})", recusa("unknown variant `Texto`, expected `texto` or `arquivos`")},
      {R"({"t":"clipboard","seq":3,"tipo":-1})", recusa("invalid type: integer `-1`, expected variant identifier")},
      {R"({"t":"clipboard","seq":3,"tipo":null})", recusa("invalid type: null, expected variant identifier")},
      {R"({"t":"clipboard","seq":3})", recusa("missing field `tipo`")},
      {R"({"t":"clipboard","seq":3,"tipo":"texto","tipo":"texto","texto":"x"})", recusa("duplicate field `tipo`")},
      // "seq" is settled before the content is looked at.
      {R"({"t":"clipboard","tipo":"texto","texto":"x"})", recusa("missing field `seq`")},
      {R"({"t":"clipboard","tipo":"Texto"})", recusa("missing field `seq`")},
      {R"({"t":"clipboard"})", recusa("missing field `seq`")},
      {R"({"t":"clipboard","tipo":"texto","seq":-1})", recusa("invalid value: integer `-1`, expected u64")},
      {R"({"t":"clipboard","tipo":"x","seq":1.0})", recusa("invalid type: floating point `1.0`, expected u64")},
      {R"({"t":"clipboard","tipo":"x","seq":-0})", recusa("invalid type: floating point `-0.0`, expected u64")},
      {R"({"t":"clipboard","tipo":"x","seq":"1"})", recusa("invalid type: string \"1\", expected u64")},
      {R"({"t":"clipboard","seq":1,"seq":1,"tipo":"texto","texto":"x"})", recusa("duplicate field `seq`")},
      {R"({"t":"clipboard","seq":1,"tipo":"texto"})", recusa("missing field `texto`")},
      {R"({"t":"clipboard","seq":1,"tipo":"texto","texto":[]})", recusa("invalid type: sequence, expected a string")},
      {R"({"t":"clipboard","seq":1,"tipo":"texto","texto":"a","texto":"b"})", recusa("duplicate field `texto`")},
      {R"({"t":"clipboard","seq":1,"tipo":"arquivos"})", recusa("missing field `arquivos`")},
      {R"({"t":"clipboard","seq":1,"tipo":"arquivos","arquivos":{}})", recusa("invalid type: map, expected a sequence")},
      {R"({"t":"clipboard","seq":1,"tipo":"arquivos","arquivos":[],"arquivos":[]})", recusa("duplicate field `arquivos`")},
      // Files.
      {arquivos(R"([{"nome":"a","dados":[1,2]}])"), um},
      {arquivos(R"([{"dados":[1,2],"x":"y","nome":"a"}])"), um},
      {arquivos(R"([["a",[1,2]]])"), um},
      {arquivos(R"([["a"]])"), recusa("invalid length 1, expected struct ArquivoClipboard with 2 elements")},
      {arquivos(R"([["a",[],[]]])"), recusa("invalid length 3, expected 2 elements in sequence")},
      {arquivos(R"([{}])"), recusa("missing field `nome`")},
      {arquivos(R"([{"nome":"a"}])"), recusa("missing field `dados`")},
      {arquivos(R"([{"nome":"a","nome":"b","dados":[]}])"), recusa("duplicate field `nome`")},
      {arquivos(R"([{"nome":"a","dados":[],"dados":[]}])"), recusa("duplicate field `dados`")},
      {arquivos(R"(["a"])"), recusa("invalid type: string \"a\", expected struct ArquivoClipboard")},
      {arquivos(R"([{"nome":1,"dados":[]}])"), recusa("invalid type: integer `1`, expected a string")},
      {arquivos(R"([{"nome":"a","dados":[256]}])"), recusa("invalid value: integer `256`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[-1]}])"), recusa("invalid value: integer `-1`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[1.0]}])"), recusa("invalid type: floating point `1.0`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[-0]}])"), recusa("invalid type: floating point `-0.0`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[null]}])"), recusa("invalid type: null, expected u8")},
      {arquivos(R"([{"nome":"a","dados":"0102"}])"), recusa("invalid type: string \"0102\", expected a sequence")},
      {arquivos(R"([{"nome":"a","dados":[1,2]},5])"), recusa("invalid type: integer `5`, expected struct ArquivoClipboard")},
      // Byte lists long and short, plain and not: the same texts wherever a run of plain bytes stops.
      {arquivos(R"([{"nome":"a","dados":[1,2,3,4,5,6,7,8,9,10,99,100,200,255,0]}])"),
       arquivos(R"([{"nome":"a","dados":[1,2,3,4,5,6,7,8,9,10,99,100,200,255,0]}])")},
      {arquivos(R"([{"nome":"a","dados":[0]}])"), arquivos(R"([{"nome":"a","dados":[0]}])")},
      {arquivos(R"([{"nome":"a","dados":[ 1 ,2, 3 ]}])"), arquivos(R"([{"nome":"a","dados":[1,2,3]}])")},
      {arquivos(R"([{"nome":"a","dados":[1,2,3,1000]}])"), recusa("invalid value: integer `1000`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[9,99,999]}])"), recusa("invalid value: integer `999`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[1,2,3e0]}])"), recusa("invalid type: floating point `3.0`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[1,2,3.5]}])"), recusa("invalid type: floating point `3.5`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[1,2,-3]}])"), recusa("invalid value: integer `-3`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[12345678901234567890123]}])"),
       recusa("invalid type: floating point `1.2345678901234568e22`, expected u8")},
      {arquivos(R"([{"nome":"a","dados":[1,2,01]}])"), recusa("invalid number at line 1 column 82")},
      {arquivos(R"([{"nome":"a","dados":[1,2,]}])"), recusa("trailing comma at line 1 column 81")},
      {arquivos(R"([{"nome":"a","dados":[1,2,3a]}])"), recusa("expected `,` or `]` at line 1 column 82")},
      {R"({"t":"clipboard","seq":1,"tipo":"arquivos","arquivos":[{"nome":"a","dados":[1,2)",
       recusa("EOF while parsing a list at line 1 column 79")},
      // The array form of the control message has no place for the flattened content.
      {R"(["clipboard",3,"texto","x"])", recusa("invalid type: sequence, expected struct ClipboardMensagem")},
  };
  for (const auto& c : casos) EXPECT_EQ(ida_e_volta(c.quadro), c.esperado) << c.quadro;
}

// A clipboard of files near the channel's cap still reads as bytes, in one go.
TEST(Clipboard, mensagem_de_8_mib) {
  std::uint32_t x = 12345;
  ClipboardMensagem m{9, {ClipboardConteudo::Arquivos{{{"grande.bin", {}}}}}};
  auto& bytes = std::get<ClipboardConteudo::Arquivos>(m.conteudo.v).arquivos[0].dados;
  // Random bytes take 3.6 characters each on average.
  while (bytes.size() < 2'300'000) {
    x = x * 1103515245 + 12345;
    bytes.push_back(static_cast<std::uint8_t>(x >> 16));
  }
  Controle c{Controle::Clipboard{m}};
  auto texto = *c.codificar();
  ASSERT_LE(texto.size(), kTetoDaMensagem);
  ASSERT_GT(texto.size(), kTetoDaMensagem * 9 / 10);
  auto lida = Controle::decodificar(texto);
  ASSERT_TRUE(lida) << lida.error().texto();
  EXPECT_EQ(*lida, c);
}

}  // namespace
}  // namespace qor::control
