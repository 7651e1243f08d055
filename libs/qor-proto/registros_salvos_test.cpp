// The records kept on disk (credential, account, deployment, contacts), the
// downloaded update manifest and a chat line's author.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qor-proto/autor.hpp"
#include "qor-proto/catalogo.hpp"
#include "qor-proto/conta_salva.hpp"
#include "qor-proto/credencial_salva.hpp"
#include "qor-proto/implantacao.hpp"
#include "qor-proto/manifesto.hpp"

namespace qor::proto {
namespace {

PeerId id(std::uint32_t v) { return *PeerId::novo(v); }
const std::string kHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// A table of texts for one reader: what it gives, or the message it fails with.
template <class T>
struct Caso {
  std::string_view entrada;
  std::optional<T> lido;
  std::string_view erro = "";
};
template <class T, class F>
void conferir(const std::vector<Caso<T>>& casos, F ler) {
  for (const auto& c : casos) {
    auto r = ler(c.entrada);
    if (c.lido) {
      ASSERT_TRUE(r) << c.entrada << ": " << r.error().texto();
      EXPECT_EQ(*r, *c.lido) << c.entrada;
    } else {
      ASSERT_FALSE(r) << c.entrada;
      EXPECT_EQ(r.error().texto(), c.erro) << c.entrada;
    }
  }
}

TEST(CredencialSalva, escrita_pelos_dois_caminhos_e_lida_de_volta) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const SegredoPake segredo(bytes);
  for (auto [origem, nome] : {std::pair{OrigemDaCredencial::Senha, "senha"},
                              std::pair{OrigemDaCredencial::Organizacao, "organizacao"}}) {
    auto c = CredencialSalva::de(id(123456789), segredo, origem);
    auto texto = escrever_credencial(c);
    EXPECT_EQ(texto.texto(), fmt::format(R"({{"id":123456789,"segredo_hex":"{}","origem":"{}"}})",
                                         segredo_em_hex(segredo).texto(), nome));
    auto lido = ler_credencial(texto.texto());
    ASSERT_TRUE(lido) << lido.error().texto();
    EXPECT_EQ(*lido, c);
    auto de_volta = lido->segredo();
    ASSERT_TRUE(de_volta);
    EXPECT_TRUE(std::ranges::equal(de_volta->bytes(), bytes));
  }
}

TEST(CredencialSalva, leitura) {
  auto cred = [](std::uint32_t n, OrigemDaCredencial o = OrigemDaCredencial::Senha) {
    return CredencialSalva{n, TextoSecreto(kHex), o};
  };
  const auto hex = kHex;
  std::vector<std::string> textos = {
      R"({"id":123456789,"segredo_hex":")" + hex + R"("})",
      R"([123456789,")" + hex + R"("])",
      R"({"id":123456789,"segredo_hex":")" + hex + R"(","origem":{"senha":null}})",
      R"({"id":0,"segredo_hex":")" + hex + R"(","origem":"organizacao"})",
      R"({"id":4294967295,"segredo_hex":")" + hex + "\"}\n  ",
      R"({"id":"123456789","segredo_hex":")" + hex + R"("})",
      R"({"id":-1,"segredo_hex":")" + hex + R"("})",
      R"({"id":4294967296,"segredo_hex":")" + hex + R"("})",
      R"({"id":1.5,"segredo_hex":")" + hex + R"("})",
      R"({"id":1,"segredo_hex":")" + hex + R"(","origem":"Senha"})",
      R"({"id":1,"segredo_hex":")" + hex + R"(","origem":1})",
      R"({"id":1})",
      R"([1])",
      R"([1,")" + hex + R"(","senha",4])",
      R"("x")",
      R"({"id":1,"segredo_hex":")" + hex + R"("}x)",
  };
  conferir<CredencialSalva>(
      {
          {textos[0], cred(123456789)},
          {textos[1], cred(123456789)},
          {textos[2], cred(123456789)},
          {textos[3], cred(0, OrigemDaCredencial::Organizacao)},
          {textos[4], cred(4294967295)},
          {textos[5], {}, R"(invalid type: string "123456789", expected u32 at line 1 column 17)"},
          {textos[6], {}, "invalid value: integer `-1`, expected u32 at line 1 column 8"},
          {textos[7], {}, "invalid value: integer `4294967296`, expected u32 at line 1 column 16"},
          {textos[8], {}, "invalid type: floating point `1.5`, expected u32 at line 1 column 9"},
          {textos[9], {}, "unknown variant `Senha`, expected `senha` or `organizacao` at line 1 column 105"},
          {textos[10], {}, "invalid type: integer `1`, expected string or map at line 1 column 99"},
          {textos[11], {}, "missing field `segredo_hex` at line 1 column 8"},
          {textos[12], {}, "invalid length 1, expected struct CredencialSalva with 3 elements"},
          {textos[13], {}, "invalid length 4, expected 3 elements in sequence"},
          {textos[14], {}, R"(invalid type: string "x", expected struct CredencialSalva at line 1 column 3)"},
          {textos[15], {}, "trailing characters at line 1 column 90"},
      },
      [](std::string_view t) { return ler_credencial(t); });
}

TEST(CredencialSalva, segredo_so_com_64_digitos) {
  EXPECT_TRUE((CredencialSalva{1, TextoSecreto(kHex), {}}.segredo()));
  EXPECT_FALSE((CredencialSalva{1, TextoSecreto(kHex.substr(1)), {}}.segredo()));
  EXPECT_FALSE((CredencialSalva{1, TextoSecreto(kHex.substr(1) + "g"), {}}.segredo()));
  EXPECT_FALSE((CredencialSalva{1, TextoSecreto(""), {}}.segredo()));
}

TEST(ContaSalva, escrita_e_leitura) {
  const ContaSalva conta{TextoSecreto("tok"), "Ana", "Org \"X\"", false};
  auto texto = escrever_conta(conta);
  EXPECT_EQ(texto.texto(), R"({"token":"tok","nome":"Ana","organizacao":"Org \"X\"","gestor":false})");
  EXPECT_EQ(*ler_conta(texto.texto()), conta);
  const ContaSalva gestor{TextoSecreto("t"), "Ana", "Org", true};
  conferir<ContaSalva>(
      {
          {R"({"token":"t","nome":"Ana","organizacao":"Org","gestor":true})", gestor},
          {R"({"token":"t","nome":"Ana","organizacao":"Org"})", ContaSalva{TextoSecreto("t"), "Ana", "Org", false}},
          {R"(["t","Ana","Org"])", ContaSalva{TextoSecreto("t"), "Ana", "Org", false}},
          {R"(["t","Ana","Org",true])", gestor},
          {R"(["t","Ana"])", {}, "invalid length 2, expected struct ContaSalva with 4 elements"},
          {R"({"token":"t","nome":"Ana"})", {}, "missing field `organizacao` at line 1 column 26"},
          {R"({"token":"t","nome":"Ana","organizacao":"Org","gestor":1})",
           {},
           "invalid type: integer `1`, expected a boolean at line 1 column 56"},
          {R"({"token":"t","nome":"Ana","organizacao":"Org","gestor":"true"})",
           {},
           R"(invalid type: string "true", expected a boolean at line 1 column 61)"},
          {R"({"token":null,"nome":"Ana","organizacao":"Org"})",
           {},
           "invalid type: null, expected a string at line 1 column 13"},
      },
      [](std::string_view t) { return ler_conta(t); });
}

TEST(Implantacao, json_ou_token_em_texto_puro) {
  const Implantacao com_segredo{TextoSecreto("tok"), TextoSecreto(kHex)};
  EXPECT_EQ(escrever_implantacao(com_segredo).texto(),
            R"({"token":"tok","segredo_org_hex":")" + kHex + R"("})");
  EXPECT_EQ(escrever_implantacao({TextoSecreto("tok"), {}}).texto(), R"({"token":"tok","segredo_org_hex":""})");

  struct Caso {
    std::string entrada;
    std::optional<Implantacao> lido;  // when it reads
    bool vazia = false;               // reads as no deployment
    std::string_view erro = "";
  };
  const Caso casos[] = {
      {R"({"token":"tok"})", Implantacao{TextoSecreto("tok"), {}}},
      {R"({"token":"tok","segredo_org_hex":")" + kHex + R"("})", Implantacao{TextoSecreto("tok"), TextoSecreto(kHex)}},
      {R"(["tok"])", Implantacao{TextoSecreto("tok"), {}}},
      {" \n\ttok-123 \r\n", Implantacao{TextoSecreto("tok-123"), {}}},
      {"tok com espaço", Implantacao{TextoSecreto("tok com espaço"), {}}},
      {"", {}, true},
      {" \n ", {}, true},
      {R"({"token":"  "})", {}, true},
      {R"({"token":"tok","segredo_org_hex":"0011)", {}, false, "EOF while parsing a string at line 1 column 38"},
      {"\n  [\"tok\"", {}, false, "EOF while parsing a list at line 2 column 8"},
      {R"({"segredo_org_hex":")" + kHex + R"("})", {}, false, "missing field `token` at line 1 column 86"},
  };
  for (const auto& c : casos) {
    auto r = ler_implantacao(c.entrada);
    if (!c.erro.empty()) {
      ASSERT_FALSE(r) << c.entrada;
      EXPECT_EQ(r.error().texto(), c.erro) << c.entrada;
      continue;
    }
    ASSERT_TRUE(r) << c.entrada << ": " << r.error().texto();
    if (c.vazia) {
      EXPECT_FALSE(*r) << c.entrada;
    } else {
      ASSERT_TRUE(*r) << c.entrada;
      EXPECT_EQ(**r, *c.lido) << c.entrada;
    }
  }
}

TEST(Catalogo, escrito_indentado_sem_quebra_no_fim) {
  EXPECT_EQ(escrever_catalogo({}), "{\n  \"contatos\": []\n}");
  const Catalogo dois{{Contato{id(123456789), "Casa", 1700000000, ""}, Contato{id(987654321), "", {}, "a\nb"}}};
  const auto texto = escrever_catalogo(dois);
  EXPECT_EQ(texto,
            "{\n"
            "  \"contatos\": [\n"
            "    {\n"
            "      \"id\": \"123456789\",\n"
            "      \"rotulo\": \"Casa\",\n"
            "      \"ultimo_acesso\": 1700000000,\n"
            "      \"nota\": \"\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"987654321\",\n"
            "      \"rotulo\": \"\",\n"
            "      \"ultimo_acesso\": null,\n"
            "      \"nota\": \"a\\nb\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(*ler_catalogo(texto), dois);
}

TEST(Catalogo, leitura) {
  const Catalogo so_id{{Contato{id(123456789), "", {}, ""}}};
  conferir<Catalogo>(
      {
          {R"({"contatos":[{"id":"123456789"}]})", so_id},
          {R"({"contatos":[["123456789"]]})", so_id},
          {R"({"contatos":[{"id":"123 456-789","ultimo_acesso":null}]})", so_id},
          {R"({"contatos":[["123456789","r",18446744073709551615,"n"]]})",
           Catalogo{{Contato{id(123456789), "r", 18446744073709551615u, "n"}}}},
          {"{}", Catalogo{}},
          {"[]", Catalogo{}},
          {"{}\n\n", Catalogo{}},
          {R"({"contatos":[{"id":"12345678"}]})",
           {},
           R"(ID de peer deve ter 9 dígitos, recebido "12345678" at line 1 column 29)"},
          {R"({"contatos":[{"id":123456789}]})",
           {},
           "invalid type: integer `123456789`, expected a string at line 1 column 28"},
          {R"({"contatos":[{"id":"123456789","ultimo_acesso":-1}]})",
           {},
           "invalid value: integer `-1`, expected u64 at line 1 column 49"},
          {R"({"contatos":[{"id":"123456789","ultimo_acesso":1.5}]})",
           {},
           "invalid type: floating point `1.5`, expected u64 at line 1 column 50"},
          {R"({"contatos":[{"id":"123456789","rotulo":null}]})",
           {},
           "invalid type: null, expected a string at line 1 column 44"},
          {R"({"contatos":null})", {}, "invalid type: null, expected a sequence at line 1 column 16"},
          {R"({"contatos":[]} x)", {}, "trailing characters at line 1 column 17"},
          {R"({"contatos":[[]]})", {}, "invalid length 0, expected struct Contato with 4 elements"},
      },
      [](std::string_view t) { return ler_catalogo(t); });
}

TEST(Manifesto, leitura) {
  const Pacote win{"https://x/a.msi", "ab", "MSI"};
  const Pacote lin{"https://x/a.run", "cd", "run"};
  Manifesto completo{"1.2.3", "https://x/a.exe", "ef", "notas", {{"linux-x86_64", lin}, {"windows-x86_64", win}}};
  conferir<Manifesto>(
      {
          {R"({"versao":"1.2.3"})", Manifesto{"1.2.3", "", "", "", {}}},
          {R"(["1.2.3"])", Manifesto{"1.2.3", "", "", "", {}}},
          {R"({"versao":"v9-beta","url":"https://x/a.exe","sha256":"ef","notas":"notas","plataformas":{)"
           R"("windows-x86_64":{"url":"old","sha256":"00","formato":"exe"},)"
           R"("linux-x86_64":["https://x/a.run","cd","run"],)"
           R"("windows-x86_64":{"url":"https://x/a.msi","sha256":"ab","formato":"MSI"}}})",
           [&] {
             auto m = completo;
             m.versao = "v9-beta";
             return m;
           }()},
          {R"({"versao":"1.2.3","notas":null})", {}, "invalid type: null, expected a string at line 1 column 30"},
          {R"({"url":"u"})", {}, "missing field `versao` at line 1 column 11"},
          {R"({"versao":"1","plataformas":{"w":{"url":"u","sha256":"s"}}})",
           {},
           "missing field `formato` at line 1 column 57"},
          {R"({"versao":"1","plataformas":[]})", {}, "invalid type: sequence, expected a map at line 1 column 28"},
          {R"({"versao":"1","plataformas":null})", {}, "invalid type: null, expected a map at line 1 column 32"},
          {R"(["1","u","s","n",{},5])", {}, "invalid length 6, expected 5 elements in sequence"},
      },
      [](std::string_view t) { return ler_manifesto(t); });

  const std::uint8_t nao_utf8[] = {'{', '"', 'v', 'e', 'r', 's', 'a', 'o', '"', ':', '"', 0xC3, 0x28, '"', '}'};
  EXPECT_FALSE(ler_manifesto(std::span<const std::uint8_t>(nao_utf8)));
}

TEST(Manifesto, pacote_da_plataforma_ou_o_geral) {
  const Manifesto m{"1.0.0", "https://x/geral.exe", "ef", "", {{"windows-x86_64", {"https://x/a.msi", "ab", "MSI"}}}};
  auto win = m.pacote_para("windows-x86_64");
  ASSERT_TRUE(win);
  EXPECT_TRUE(win->eh_msi());
  EXPECT_EQ(m.pacote_para("linux-x86_64"), (Pacote{"https://x/geral.exe", "ef", "exe"}));
  EXPECT_FALSE(m.pacote_para("linux-x86_64")->eh_msi());
  EXPECT_FALSE((Manifesto{"1.0.0", "https://x/geral.exe", "", "", {}}.pacote_para("linux-x86_64")));
  EXPECT_FALSE((Manifesto{"1.0.0", "", "ef", "", {}}.pacote_para("linux-x86_64")));
  // Keys are compared byte for byte.
  EXPECT_EQ(m.pacote_para("Windows-x86_64")->formato, "exe");
  for (auto [formato, msi] : {std::pair{"msi", true}, {"Msi", true}, {"msix", false}, {"exe", false}, {"", false}})
    EXPECT_EQ((Pacote{"", "", formato}.eh_msi()), msi) << formato;
}

TEST(Autor, nome_exato_ou_objeto_de_um_membro) {
  EXPECT_EQ(json::escrever_texto(Autor::Eu), R"("Eu")");
  EXPECT_EQ(json::escrever_texto(Autor::Outro), R"("Outro")");
  conferir<Autor>(
      {
          {R"("Outro")", Autor::Outro},
          {R"({"Outro":null})", Autor::Outro},
          {R"("Eu")", Autor::Eu},
          {R"("outro")", {}, "unknown variant `outro`, expected `Eu` or `Outro` at line 1 column 7"},
          {"1", {}, "invalid type: integer `1`, expected string or map at line 1 column 1"},
      },
      [](std::string_view t) { return json::ler_texto<Autor>(t); });
}

}  // namespace
}  // namespace qor::proto
