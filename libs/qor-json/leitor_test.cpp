// The reader's refusals, with their exact texts and positions, over a few
// small types that exercise every table kind.
#include "qor-json/tipos.hpp"

#include <gtest/gtest.h>

namespace qor::json {
namespace teste {

struct Ponto {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct Opcional {
  std::optional<std::string> nome;
  std::vector<std::uint8_t> bytes;
  bool ligado = false;
  float taxa = 0;
};
enum class Botao { Left, Middle, Right };
struct Mover {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct Tecla {
  Botao botao = Botao::Left;
  bool pressed = false;
};
struct Soltar {};
using Evento = std::variant<Mover, Tecla, Soltar>;
struct Pong {};
struct Injetar {
  Evento evento;
};
struct Apresentar {
  std::uint32_t versao = 0;
};
struct Pedido {
  std::variant<Pong, Injetar, Apresentar> v;
};

}  // namespace teste

template <> struct Registro<teste::Ponto> {
  static constexpr std::string_view nome = "Ponto";
  static constexpr auto campos = std::tuple{campo("x", &teste::Ponto::x), campo("y", &teste::Ponto::y)};
};
template <> struct Registro<teste::Opcional> {
  static constexpr std::string_view nome = "Opcional";
  static constexpr auto campos =
      std::tuple{campo("nome", &teste::Opcional::nome), campo("bytes", &teste::Opcional::bytes, kOmitirSeVazio),
                 campo("ligado", &teste::Opcional::ligado, kOmitirSeVazio), campo("taxa", &teste::Opcional::taxa)};
};
template <> struct Nomes<teste::Botao> {
  static constexpr std::array<std::string_view, 3> nomes = {"left", "middle", "right"};
};
template <> struct Registro<teste::Mover> {
  static constexpr std::string_view nome = "Mover";
  static constexpr auto campos = std::tuple{campo("x", &teste::Mover::x), campo("y", &teste::Mover::y)};
};
template <> struct Registro<teste::Tecla> {
  static constexpr std::string_view nome = "Tecla";
  static constexpr auto campos =
      std::tuple{campo("button", &teste::Tecla::botao), campo("pressed", &teste::Tecla::pressed)};
};
template <> struct Etiquetado<teste::Evento> {
  static constexpr std::string_view nome = "Evento";
  static constexpr std::string_view chave = "e";
  static constexpr std::array<std::string_view, 3> nomes = {"mouse_move", "tecla", "release_all"};
};
template <> struct Envelope<teste::Injetar> {
  static constexpr auto membro = &teste::Injetar::evento;
};
template <> struct Registro<teste::Apresentar> {
  static constexpr std::string_view nome = "Apresentar";
  static constexpr auto campos = std::tuple{campo("versao", &teste::Apresentar::versao)};
};
template <> struct Etiquetado<teste::Pedido> {
  static constexpr std::string_view nome = "Pedido";
  static constexpr std::string_view chave = "p";
  static constexpr std::array<std::string_view, 3> nomes = {"pong", "injetar", "apresentar"};
};

namespace {

using namespace teste;

template <class T>
std::string erro_de(std::string_view entrada) {
  auto r = ler_texto<T>(entrada);
  if (r) return "(leu sem erro)";
  return r.error().texto();
}

struct Caso {
  std::string_view entrada;
  std::string_view texto;
};

TEST(Leitor, erros_de_sintaxe_com_posicao) {
  for (auto [entrada, texto] : {
           Caso{"", "EOF while parsing a value at line 1 column 0"},
           Caso{"  \n ", "EOF while parsing a value at line 2 column 1"},
           Caso{"\xEF\xBB\xBF{\"x\":1,\"y\":2}", "expected value at line 1 column 1"},
           Caso{R"({"x":1,"y":2} x)", "trailing characters at line 1 column 15"},
           Caso{R"({"x":1,"y":2}{})", "trailing characters at line 1 column 14"},
           Caso{R"({"x":1,})", "trailing comma at line 1 column 8"},
           Caso{R"({"x" 1})", "expected `:` at line 1 column 6"},
           Caso{R"({"x":1 "y":2})", "expected `,` or `}` at line 1 column 8"},
           Caso{R"({x:1})", "key must be a string at line 1 column 2"},
           Caso{R"({"x":tru})", "expected ident at line 1 column 9"},
           Caso{R"({"x":01})", "invalid number at line 1 column 7"},
           Caso{R"({"x":1e999})", "number out of range at line 1 column 10"},
           Caso{"{\"x\":1,\n\"y\":2", "EOF while parsing an object at line 2 column 5"},
           Caso{"{\"x\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
           Caso{R"({"x":"\q"})", "invalid escape at line 1 column 8"},
           Caso{R"({"x":"\ud800x"})", "lone leading surrogate in hex escape at line 1 column 13"},
           Caso{"{\"x\":\"\xC3\x28\"}", "invalid unicode code point at line 1 column 7"},
           Caso{R"({"x":"abc)", "EOF while parsing a string at line 1 column 9"},
       }) {
    EXPECT_EQ(erro_de<Ponto>(entrada), texto) << entrada;
  }
}

TEST(Leitor, sobra_tem_o_seu_proprio_tipo) {
  EXPECT_EQ(ler_texto<Ponto>(R"({"x":1,"y":2} x)").error().tipo, TipoDeErro::Sobra);
  EXPECT_EQ(ler_texto<Ponto>(R"({"x":1,"y":2)").error().tipo, TipoDeErro::Sintaxe);
}

TEST(Leitor, erros_de_tipo_e_de_campo) {
  for (auto [entrada, texto] : {
           Caso{R"({"x":1.0,"y":2})", "invalid type: floating point `1.0`, expected i32 at line 1 column 8"},
           Caso{R"({"x":1e0,"y":2})", "invalid type: floating point `1.0`, expected i32 at line 1 column 8"},
           Caso{R"({"x":-0,"y":2})", "invalid type: floating point `-0.0`, expected i32 at line 1 column 7"},
           Caso{R"({"x":2147483648,"y":2})", "invalid value: integer `2147483648`, expected i32 at line 1 column 15"},
           Caso{R"({"x":18446744073709551616,"y":2})",
                "invalid type: floating point `18446744073709551616.0`, expected i32 at line 1 column 25"},
           Caso{R"({"x":"1","y":2})", "invalid type: string \"1\", expected i32 at line 1 column 8"},
           Caso{R"({"x":1})", "missing field `y` at line 1 column 7"},
           Caso{R"({"x":1,"x":2,"y":3})", "duplicate field `x` at line 1 column 10"},
           Caso{R"([1])", "invalid length 1, expected struct Ponto with 2 elements"},
           Caso{R"([1,2,3])", "invalid length 3, expected 2 elements in sequence"},
           Caso{R"(5)", "invalid type: integer `5`, expected struct Ponto at line 1 column 1"},
       }) {
    EXPECT_EQ(erro_de<Ponto>(entrada), texto) << entrada;
  }
  EXPECT_EQ(ler_texto<Ponto>(R"({"x":-2147483648,"y":0,"X":[{"a":null}]})")->x, -2147483648);
  EXPECT_EQ(ler_texto<Ponto>("[3,4]")->y, 4);
}

TEST(Leitor, profundidade_maxima_vale_tambem_sob_membros_desconhecidos_retidos) {
  auto aninhado = [](int niveis) {
    std::string s(static_cast<std::size_t>(niveis), '[');
    return s + std::string(static_cast<std::size_t>(niveis), ']');
  };
  // The outer object counts as one level.
  EXPECT_TRUE(ler_texto<Pedido>(R"({"p":"pong","z":)" + aninhado(126) + "}"));
  EXPECT_EQ(erro_de<Pedido>(R"({"p":"pong","z":)" + aninhado(127) + "}"),
            "recursion limit exceeded at line 1 column 143");
  EXPECT_TRUE(ler_texto<Valor>(aninhado(127)));
  EXPECT_EQ(erro_de<Valor>(aninhado(128)), "recursion limit exceeded at line 1 column 128");
}

TEST(Leitor, valores_opcionais_listas_e_bytes) {
  auto o = ler_texto<Opcional>(R"({"nome":null,"taxa":1})");
  ASSERT_TRUE(o) << o.error().texto();
  EXPECT_FALSE(o->nome);
  EXPECT_TRUE(o->bytes.empty());
  EXPECT_EQ(o->taxa, 1.0f);
  EXPECT_EQ(escrever_texto(*o), R"({"nome":null,"taxa":1.0})");
  EXPECT_EQ(erro_de<Opcional>(R"({"taxa":0,"bytes":null})"),
            "invalid type: null, expected a sequence at line 1 column 22");
  EXPECT_EQ(erro_de<Opcional>(R"({"taxa":0,"bytes":[256]})"),
            "invalid value: integer `256`, expected u8 at line 1 column 22");
  EXPECT_EQ(erro_de<Opcional>(R"({"taxa":0,"ligado":1})"),
            "invalid type: integer `1`, expected a boolean at line 1 column 20");
  Opcional cheio{"a\n\x1f/é\x7f\"\\", {0, 16, 255}, true, 0.015f};
  EXPECT_EQ(escrever_texto(cheio),
            "{\"nome\":\"a\\n\\u001f/é\x7f\\\"\\\\\",\"bytes\":[0,16,255],\"ligado\":true,\"taxa\":0.015}");
}

// Long strings are judged many bytes at a time: one byte that needs care,
// anywhere in a run, must still be escaped on the way out, unescaped or
// refused on the way in.
TEST(Leitor, strings_longas_com_um_byte_especial_em_qualquer_lugar) {
  const std::string especiais[] = {"\"", "\\", "\n", std::string(1, '\x01'), "é", "\x7f"};
  for (std::size_t tamanho : {15u, 16u, 17u, 63u, 64u, 65u, 200u}) {
    for (std::size_t pos = 0; pos < tamanho; ++pos) {
      for (const auto& e : especiais) {
        std::string texto(tamanho, 'a');
        texto.replace(pos, 1, e);
        auto escrito = escrever_texto(texto);
        auto lido = ler_texto<std::string>(escrito);
        ASSERT_TRUE(lido) << escrito << ": " << lido.error().texto();
        ASSERT_EQ(*lido, texto) << tamanho << " " << pos;
      }
      // Unescaped in the input: a control byte is refused, a broken UTF-8 byte too.
      for (char ruim : {'\x01', '\xff'}) {
        std::string entrada = "\"" + std::string(tamanho, 'a') + "\"";
        entrada[1 + pos] = ruim;
        ASSERT_FALSE(ler_texto<std::string>(entrada)) << tamanho << " " << pos << " " << int(ruim);
      }
    }
  }
}

TEST(Leitor, etiqueta_em_qualquer_lugar_e_formas_de_array) {
  auto a = ler_texto<Pedido>(R"({"x":1,"p":"injetar","y":2,"e":"mouse_move"})");
  ASSERT_TRUE(a) << a.error().texto();
  auto& mover = std::get<Mover>(std::get<Injetar>(a->v).evento);
  EXPECT_EQ(mover.x, 1);
  EXPECT_EQ(mover.y, 2);
  EXPECT_EQ(escrever_texto(*a), R"({"p":"injetar","e":"mouse_move","x":1,"y":2})");

  EXPECT_TRUE(ler_texto<Pedido>(R"({"p":"pong","extra":[1,2]})"));
  EXPECT_TRUE(ler_texto<Pedido>(R"(["pong"])"));
  EXPECT_EQ(escrever_texto(Pedido{Pong{}}), R"({"p":"pong"})");
  // Held members: the nested tag may be an index; a name-only value may be a
  // one-member object.
  auto tecla = ler_texto<Pedido>(R"(["injetar",1,{"right":{}},true])");
  ASSERT_TRUE(tecla) << tecla.error().texto();
  EXPECT_EQ(std::get<Tecla>(std::get<Injetar>(tecla->v).evento).botao, Botao::Right);
  EXPECT_EQ(ler_texto<Evento>(R"(["tecla","left",true])")->index(), 1u);
}

TEST(Leitor, erros_de_valores_etiquetados) {
  for (auto [entrada, texto] : {
           Caso{R"({"a":1})", "missing field `p` at line 1 column 7"},
           Caso{R"({"p":"pong","p":"pong"})", "duplicate field `p` at line 1 column 15"},
           Caso{R"({"p":"Pong"})", "unknown variant `Pong`, expected one of `pong`, `injetar`, `apresentar` at line 1 column 11"},
           Caso{R"({"p":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 6"},
           Caso{R"({"p":"pong",)", "EOF while parsing a value at line 1 column 12"},
           Caso{R"({"Type":"pong"})", "missing field `p` at line 1 column 15"},
           Caso{R"("pong")", "invalid type: string \"pong\", expected internally tagged enum Pedido at line 1 column 6"},
           Caso{R"([])", "missing field `p` at line 1 column 2"},
           Caso{R"(["pong",1])", "invalid length 1, expected 0 elements in sequence"},
           Caso{R"({"p":"apresentar","versao":-1})", "invalid value: integer `-1`, expected u32"},
           Caso{R"({"p":"apresentar"})", "missing field `versao`"},
           Caso{R"({"p":"apresentar","versao":1,"versao":2})", "duplicate field `versao`"},
           Caso{R"(["apresentar"])", "invalid length 0, expected struct variant Pedido::Apresentar with 1 element"},
           Caso{R"(["apresentar",1,2])", "invalid length 2, expected 1 element in sequence"},
           Caso{R"({"p":"injetar","e":"mouse_move","e":"tecla","x":1,"y":2})", "duplicate field `e`"},
           Caso{R"({"p":"injetar","e":"mouse_move","x":1,"x":2,"y":3})", "duplicate field `x`"},
           Caso{R"({"p":"injetar","e":3})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
           Caso{R"({"p":"injetar","e":"tecla","button":"Left","pressed":true})",
                "unknown variant `Left`, expected one of `left`, `middle`, `right`"},
           Caso{R"({"p":"injetar","e":"tecla","button":0,"pressed":true})",
                "invalid type: integer `0`, expected string or map"},
           Caso{R"({"p":"injetar","e":"tecla","button":{},"pressed":true})",
                "invalid value: map, expected map with a single key"},
           Caso{R"({"p":"injetar","e":"tecla","button":{"left":1},"pressed":true})",
                "invalid type: integer `1`, expected unit"},
       }) {
    EXPECT_EQ(erro_de<Pedido>(entrada), texto) << entrada;
  }
}

TEST(Escritor, numeros_de_ponto_flutuante) {
  struct CasoF {
    double valor;
    std::string_view f64;
    std::string_view f32;
  };
  for (auto [valor, f64, f32] : {
           CasoF{0.0, "0.0", "0.0"},
           CasoF{1.0, "1.0", "1.0"},
           CasoF{0.015, "0.015", "0.015"},
           CasoF{-2.5, "-2.5", "-2.5"},
           CasoF{1e20, "1e20", "1e20"},
           CasoF{1.5e-7, "1.5e-7", "1.5e-7"},
           CasoF{std::nan(""), "null", "null"},
       }) {
    std::string a, b;
    anexar_f64(a, valor);
    anexar_f32(b, static_cast<float>(valor));
    EXPECT_EQ(a, f64);
    EXPECT_EQ(b, f32);
  }
}

TEST(Valor, chaves_em_ordem_de_bytes_e_ida_e_volta) {
  auto v = ler_texto<Valor>(R"({"kind":"ice_candidate","sdp_mid":"0","candidate":"c","sdp_m_line_index":0,"b":1,"b":[1.5,-3,null,true]})");
  ASSERT_TRUE(v) << v.error().texto();
  auto texto = escrever_texto(*v);
  EXPECT_EQ(texto, R"({"b":[1.5,-3,null,true],"candidate":"c","kind":"ice_candidate","sdp_m_line_index":0,"sdp_mid":"0"})");
  EXPECT_EQ(escrever_texto(*ler_texto<Valor>(texto)), texto);
  // A typed value through a generic one and back.
  auto pedido = ler_texto<Pedido>(R"({"p":"injetar","e":"mouse_move","x":-1,"y":2})");
  auto generico = para_valor(*pedido);
  EXPECT_EQ(escrever_texto(generico), R"({"e":"mouse_move","p":"injetar","x":-1,"y":2})");
  auto de_volta = de_valor<Pedido>(generico);
  ASSERT_TRUE(de_volta);
  EXPECT_EQ(escrever_texto(*de_volta), escrever_texto(*pedido));
}

TEST(Escritor, forma_indentada) {
  EXPECT_EQ(indentar(R"({"a":[],"b":[1,{"c":"x,y"}],"d":{}})"),
            "{\n  \"a\": [],\n  \"b\": [\n    1,\n    {\n      \"c\": \"x,y\"\n    }\n  ],\n  \"d\": {}\n}");
}

}  // namespace
}  // namespace qor::json
