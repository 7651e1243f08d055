#include "qor-control/controle.hpp"

#include <gtest/gtest.h>

#include <set>

#include "qor-control/testes/ida_e_volta.hpp"

namespace qor::control {
namespace {

using testes::Caso;
using testes::ida_e_volta;
using testes::recusa;

constexpr std::string_view kTags =
    "one of `entrada`, `nitidez`, `pedir_keyframe`, `nack`, `redimensionou`, `ctrl_alt_del`, `bloquear_tela`, "
    "`qualidade`, `teto_de_quadros`, `tela`, `telas_disponiveis`, `selecionar_tela`, `ajustar_resolucao`, "
    "`listar_diretorio`, `conteudo_diretorio`, `baixar_arquivo`, `erro_fs`, `clipboard`, `arquivo`, "
    "`clipboard_arquivos_oferta`, `clipboard_arquivos_pedido`, `cursor`, `cursor_oculto`, `aviso`, `chat`, "
    "`encerrando`";

HashConteudo hash_de_teste() {
  HashConteudo h;
  for (std::size_t i = 0; i < h.bytes.size(); ++i) h.bytes[i] = static_cast<std::uint8_t>(i * 8);
  return h;
}

TEST(Controle, mensagem_unitaria_e_so_a_etiqueta) {
  auto texto = Controle{Controle::CtrlAltDel{}}.codificar();
  ASSERT_TRUE(texto);
  EXPECT_EQ(*texto, R"({"t":"ctrl_alt_del"})");
  EXPECT_EQ(texto->size(), 20u);
}

// One message of every kind, with the exact bytes it is written as; reading
// those bytes gives the same message back.
TEST(Controle, cada_variante_vai_e_volta_nos_mesmos_bytes) {
  using C = Controle;
  using proto::InputEvent;
  struct Exemplo {
    Controle mensagem;
    std::string_view texto;
  };
  const Exemplo exemplos[] = {
      {{C::Entrada{{InputEvent::Key{proto::Key::KeyA, true}}}}, R"({"t":"entrada","e":"key","key":"KeyA","pressed":true})"},
      {{C::Nitidez{1920, 1080, "AAEC"}}, R"({"t":"nitidez","largura":1920,"altura":1080,"dados_b64":"AAEC"})"},
      {{C::PedirKeyframe{}}, R"({"t":"pedir_keyframe"})"},
      {{C::Nack{7, {0, 65535}}}, R"({"t":"nack","frame_id":7,"fragmentos":[0,65535]})"},
      {{C::Redimensionou{800, 600}}, R"({"t":"redimensionou","largura":800,"altura":600})"},
      {{C::CtrlAltDel{}}, R"({"t":"ctrl_alt_del"})"},
      {{C::BloquearTela{}}, R"({"t":"bloquear_tela"})"},
      {{C::Qualidade{8000}}, R"({"t":"qualidade","max_kbps":8000})"},
      {{C::TetoDeQuadros{0}}, R"({"t":"teto_de_quadros","fps":0})"},
      {{C::Tela{1920, 1080, -1920, 0, "tela"}}, R"({"t":"tela","largura":1920,"altura":1080,"x":-1920,"y":0,"nome":"tela"})"},
      {{C::TelasDisponiveis{{{0, "DP-1", 2560, 1440, true}, {1, "HDMI-1", 1920, 1080, false}}}},
       R"({"t":"telas_disponiveis","telas":[{"id":0,"nome":"DP-1","largura":2560,"altura":1440,"primary":true},)"
       R"({"id":1,"nome":"HDMI-1","largura":1920,"altura":1080,"primary":false}]})"},
      {{C::SelecionarTela{1}}, R"({"t":"selecionar_tela","id":1})"},
      {{C::AjustarResolucao{0, 768}}, R"({"t":"ajustar_resolucao","largura":0,"altura":768})"},
      {{C::ListarDiretorio{""}}, R"({"t":"listar_diretorio","caminho":""})"},
      {{C::ConteudoDiretorio{"/home/ana", "/home", {{"a", false, 12}, {"z", true, 0}}}},
       R"({"t":"conteudo_diretorio","caminho":"/home/ana","pai":"/home","entradas":)"
       R"([{"nome":"a","eh_diretorio":false,"tamanho":12},{"nome":"z","eh_diretorio":true,"tamanho":0}]})"},
      {{C::BaixarArquivo{"/home/ana/a"}}, R"({"t":"baixar_arquivo","caminho":"/home/ana/a"})"},
      {{C::ErroFs{"/x", "navegação de arquivos desligada neste host"}},
       R"({"t":"erro_fs","caminho":"/x","motivo":"navegação de arquivos desligada neste host"})"},
      {{C::Clipboard{{7, {ClipboardConteudo::Texto{"x"}}}}}, R"({"t":"clipboard","seq":7,"tipo":"texto","texto":"x"})"},
      {{C::Arquivo{{Mensagem::Oferta{{7}, "a.txt", 3, hash_de_teste(), MarcaClipboard{3, 2, 1}}}}},
       R"({"t":"arquivo","tipo":"oferta","id":7,"nome":"a.txt","tamanho":3,)"
       R"("hash":"0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8",)"
       R"("clipboard":{"grupo":3,"total":2,"indice":1}})"},
      {{C::ClipboardArquivosOferta{1, {{"a", 12}}}},
       R"({"t":"clipboard_arquivos_oferta","grupo":1,"arquivos":[{"nome":"a","tamanho":12}]})"},
      {{C::ClipboardArquivosPedido{1, 0}}, R"({"t":"clipboard_arquivos_pedido","grupo":1,"indice":0})"},
      {{C::Cursor{-5, 10, 4242, FormaCursor{32, 32, 1, 2, "AAAA"}}},
       R"({"t":"cursor","x":-5,"y":10,"serial":4242,"forma":)"
       R"({"largura":32,"altura":32,"hotspot_x":1,"hotspot_y":2,"pixels_argb_b64":"AAAA"}})"},
      {{C::CursorOculto{}}, R"({"t":"cursor_oculto"})"},
      {{C::Aviso{"esta sessão é apenas de visualização"}}, R"({"t":"aviso","texto":"esta sessão é apenas de visualização"})"},
      {{C::Chat{"olá \"você\"\n"}}, R"({"t":"chat","texto":"olá \"você\"\n"})"},
      {{C::Encerrando{"sessão encerrada por inatividade (5 min sem teclado ou mouse)"}},
       R"x({"t":"encerrando","motivo":"sessão encerrada por inatividade (5 min sem teclado ou mouse)"})x"},
  };
  std::set<std::size_t> vistas;
  for (const auto& [mensagem, texto] : exemplos) {
    vistas.insert(mensagem.v.index());
    auto escrita = mensagem.codificar();
    ASSERT_TRUE(escrita) << texto;
    EXPECT_EQ(*escrita, texto);
    auto lida = Controle::decodificar(texto);
    ASSERT_TRUE(lida) << lida.error().texto();
    EXPECT_EQ(*lida, mensagem) << texto;
  }
  EXPECT_EQ(vistas.size(), std::variant_size_v<decltype(Controle::v)>);
}

TEST(Controle, teto_medido_antes_de_ler) {
  const std::string inicio = R"({"t":"chat","texto":")";
  const std::string fim = R"("})";
  std::string no_teto = inicio + std::string(kTetoDaMensagem - inicio.size() - fim.size(), 'x') + fim;
  ASSERT_EQ(no_teto.size(), 8388608u);
  auto lida = Controle::decodificar(no_teto);
  ASSERT_TRUE(lida) << lida.error().texto();
  EXPECT_EQ(std::get<Controle::Chat>(lida->v).texto.size(), kTetoDaMensagem - inicio.size() - fim.size());

  const std::string grande_demais = "mensagem de controle inválida: mensagem grande demais: 8388609 bytes (teto 8388608)";
  EXPECT_EQ(ida_e_volta(no_teto + " "), grande_demais);  // valid JSON, one byte too long
  EXPECT_EQ(ida_e_volta(std::string(kTetoDaMensagem + 1, '{')), grande_demais);

  std::vector<std::uint8_t> bytes(no_teto.begin(), no_teto.end());
  EXPECT_TRUE(Controle::decodificar(std::span<const std::uint8_t>(bytes)));
  bytes.push_back(' ');
  EXPECT_EQ(Controle::decodificar(std::span<const std::uint8_t>(bytes)).error().motivo,
            "mensagem grande demais: 8388609 bytes (teto 8388608)");
}

TEST(Controle, envelope_aceita_e_recusa_com_as_posicoes) {
  const std::string desconhecida_chat = "unknown variant `Chat`, expected " + std::string(kTags);
  const Caso casos[] = {
      // Whitespace around the object, "t" anywhere, keys with escapes.
      {" \t\r\n{ \"t\" : \"chat\" , \"texto\" : \"a\" } \n\r\t ", R"({"t":"chat","texto":"a"})"},
      {R"({"texto":"a","t":"chat"})", R"({"t":"chat","texto":"a"})"},
      {R"({"\u0074":"chat","texto":"a"})", R"({"t":"chat","texto":"a"})"},
      {R"({"t":"c\u0068at","texto":"a"})", R"({"t":"chat","texto":"a"})"},
      // Unknown members are ignored in units and records alike.
      {R"({"t":"ctrl_alt_del","x":1})", R"({"t":"ctrl_alt_del"})"},
      {R"({"t":"qualidade","x":[1,{"y":null}],"max_kbps":5,"T":"aviso"})", R"({"t":"qualidade","max_kbps":5})"},
      // Array form.
      {R"(["qualidade",5])", R"({"t":"qualidade","max_kbps":5})"},
      {R"(["pedir_keyframe"])", R"({"t":"pedir_keyframe"})"},
      {R"(["tela",1,2,-3,4,"n"])", R"({"t":"tela","largura":1,"altura":2,"x":-3,"y":4,"nome":"n"})"},

      {"", recusa("EOF while parsing a value at line 1 column 0")},
      {"   ", recusa("EOF while parsing a value at line 1 column 3")},
      {" \n ", recusa("EOF while parsing a value at line 2 column 1")},
      {"x", recusa("expected value at line 1 column 1")},
      {R"("chat")", recusa("invalid type: string \"chat\", expected internally tagged enum Controle at line 1 column 6")},
      {"12", recusa("invalid type: integer `12`, expected internally tagged enum Controle at line 1 column 2")},
      {"null", recusa("invalid type: null, expected internally tagged enum Controle at line 1 column 4")},
      {"true", recusa("invalid type: boolean `true`, expected internally tagged enum Controle at line 1 column 4")},
      {R"({"t":"chat","texto":"a"}{})", recusa("trailing characters at line 1 column 25")},
      {R"({"t":"chat","texto":"a"} 1)", recusa("trailing characters at line 1 column 26")},
      {"{\"a\":1}", recusa("missing field `t` at line 1 column 7")},
      {"{\n}", recusa("missing field `t` at line 2 column 1")},
      {"[]", recusa("missing field `t` at line 1 column 2")},
      {R"({"t":"chat","texto":"a","t":"chat"})", recusa("duplicate field `t` at line 1 column 27")},
      {R"({"t":"Chat"})", recusa(desconhecida_chat + " at line 1 column 11")},
      {R"(["Chat"])", recusa(desconhecida_chat + " at line 1 column 7")},
      {R"({"t":"chat ","texto":"a"})", recusa("unknown variant `chat `, expected " + std::string(kTags) + " at line 1 column 12")},
      {R"({"t":5})", recusa("invalid type: integer `5`, expected variant identifier at line 1 column 6")},
      {R"([0])", recusa("invalid type: integer `0`, expected variant identifier at line 1 column 2")},
      {R"({"t":null})", recusa("invalid type: null, expected variant identifier at line 1 column 9")},
      {R"({"t":{"chat":null}})", recusa("invalid type: map, expected variant identifier at line 1 column 5")},
      // The tag is tested as soon as it is read: a later syntax error is not reached.
      {R"({"t":"Chat",)", recusa(desconhecida_chat + " at line 1 column 11")},
      {R"({"t":"chat","texto":"a",})", recusa("trailing comma at line 1 column 25")},
      {R"({"t":"chat" "texto":"a"})", recusa("expected `,` or `}` at line 1 column 13")},
      {"{\"t\":\"chat\",\"texto\":\"\xff\"}", recusa("invalid unicode code point at line 1 column 22")},
      {R"({"t":"chat","texto":"a")", recusa("EOF while parsing an object at line 1 column 23")},
      // Errors in the body carry no position.
      {R"({"t":"chat","texto":"a","texto":"b"})", recusa("duplicate field `texto`")},
      {R"({"t":"chat"})", recusa("missing field `texto`")},
      {R"({"t":"qualidade","max_kbps":-1})", recusa("invalid value: integer `-1`, expected u32")},
      {R"({"t":"qualidade","max_kbps":1.0})", recusa("invalid type: floating point `1.0`, expected u32")},
      {R"({"t":"qualidade","max_kbps":1e2})", recusa("invalid type: floating point `100.0`, expected u32")},
      {R"({"t":"qualidade","max_kbps":-0})", recusa("invalid type: floating point `-0.0`, expected u32")},
      {R"({"t":"qualidade","max_kbps":"5"})", recusa("invalid type: string \"5\", expected u32")},
      {R"({"t":"chat","texto":5})", recusa("invalid type: integer `5`, expected a string")},
      {R"(["nitidez",1,2])", recusa("invalid length 2, expected struct variant Controle::Nitidez with 3 elements")},
      {R"(["qualidade"])", recusa("invalid length 0, expected struct variant Controle::Qualidade with 1 element")},
      {R"(["qualidade",1,2])", recusa("invalid length 2, expected 1 element in sequence")},
      {R"(["redimensionou",1,2,3,4])", recusa("invalid length 4, expected 2 elements in sequence")},
      {R"(["pedir_keyframe",null])", recusa("invalid length 1, expected 0 elements in sequence")},
  };
  for (const auto& c : casos) EXPECT_EQ(ida_e_volta(c.quadro), c.esperado) << c.quadro;
}

TEST(Controle, limite_de_aninhamento) {
  auto aninhado = [](int niveis) {
    // The outer object is one level; the rest are arrays in an ignored member.
    return R"({"t":"chat","texto":"a","x":)" + std::string(static_cast<std::size_t>(niveis - 1), '[') +
           std::string(static_cast<std::size_t>(niveis - 1), ']') + "}";
  };
  EXPECT_EQ(ida_e_volta(aninhado(127)), R"({"t":"chat","texto":"a"})");
  const std::size_t prefixo = std::string_view(R"({"t":"chat","texto":"a","x":)").size();
  EXPECT_EQ(ida_e_volta(aninhado(128)),
            recusa("recursion limit exceeded at line 1 column " + std::to_string(prefixo + 127)));
}

TEST(Controle, texto_que_nao_e_utf8_nao_e_escrito) {
  // The peer's reader would refuse each of these, so the sender does.
  for (std::string_view ruim : {"a\xff", "0123456789abcdef\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                "\xe2\x82", "ok ok ok ok \xe2\x82"}) {
    auto escrita = Controle{Controle::Chat{std::string(ruim)}}.codificar();
    ASSERT_FALSE(escrita) << ruim;
    EXPECT_EQ(escrita.error().texto(), "mensagem de controle inválida: ao serializar: texto que não é UTF-8 válido");
  }
  EXPECT_TRUE(Controle{Controle::Chat{"ação → 😀 \xf4\x8f\xbf\xbf"}}.codificar());
  EXPECT_EQ(*Controle{Controle::Chat{"\x1f\x7f/"}}.codificar(), R"({"t":"chat","texto":"\u001f)" "\x7f" R"(/"})");
}

}  // namespace
}  // namespace qor::control
