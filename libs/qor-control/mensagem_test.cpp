// File-transfer messages as the body of "arquivo", with their refusal
// reasons, clipboard marks and content hashes.
#include <gtest/gtest.h>

#include "qor-control/controle.hpp"
#include "qor-control/testes/ida_e_volta.hpp"

namespace qor::control {
namespace {

using testes::Caso;
using testes::ida_e_volta;
using testes::recusa;

const std::string kHash = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kHashMaiusculo = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

std::string arquivo(std::string_view corpo) { return R"({"t":"arquivo",)" + std::string(corpo) + "}"; }

TEST(Mensagem, cada_variante_vai_e_volta) {
  HashConteudo h;
  for (std::size_t i = 0; i < 32; ++i) h.bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(h.hex(), kHash);
  struct Exemplo {
    Mensagem mensagem;
    std::string texto;
  };
  const Exemplo exemplos[] = {
      {{Mensagem::Oferta{{7}, "x", 10, std::nullopt, std::nullopt}},
       arquivo(R"("tipo":"oferta","id":7,"nome":"x","tamanho":10,"hash":null,"clipboard":null)")},
      {{Mensagem::Oferta{{7}, "x", 10, h, MarcaClipboard{3, 2, 0}}},
       arquivo(R"("tipo":"oferta","id":7,"nome":"x","tamanho":10,"hash":")" + kHash +
               R"(","clipboard":{"grupo":3,"total":2,"indice":0})")},
      {{Mensagem::Aceite{{7}}}, arquivo(R"("tipo":"aceite","id":7)")},
      {{Mensagem::Recusa{{7}, {MotivoRecusa::Ocupado{}}}}, arquivo(R"("tipo":"recusa","id":7,"motivo":{"motivo":"ocupado"})")},
      {{Mensagem::Recusa{{7}, {MotivoRecusa::Rejeitada{}}}}, arquivo(R"("tipo":"recusa","id":7,"motivo":{"motivo":"rejeitada"})")},
      {{Mensagem::Recusa{{7}, {MotivoRecusa::JaExiste{}}}}, arquivo(R"("tipo":"recusa","id":7,"motivo":{"motivo":"ja_existe"})")},
      {{Mensagem::Recusa{{7}, {MotivoRecusa::NomeInvalido{"tem /"}}}},
       arquivo(R"("tipo":"recusa","id":7,"motivo":{"motivo":"nome_invalido","detalhe":"tem /"})")},
      {{Mensagem::Recusa{{7}, {MotivoRecusa::GrandeDemais{1048576}}}},
       arquivo(R"("tipo":"recusa","id":7,"motivo":{"motivo":"grande_demais","limite":1048576})")},
      {{Mensagem::Bloco{{7}, 0, {{0x01, 0x23, 0xAB}}}}, arquivo(R"("tipo":"bloco","id":7,"indice":0,"dados":"0123ab")")},
      {{Mensagem::Bloco{{7}, 3, {}}}, arquivo(R"("tipo":"bloco","id":7,"indice":3,"dados":"")")},
      {{Mensagem::Fim{{9}, std::nullopt}}, arquivo(R"("tipo":"fim","id":9,"hash":null)")},
      {{Mensagem::Fim{{9}, h}}, arquivo(R"("tipo":"fim","id":9,"hash":")" + kHash + R"(")")},
      {{Mensagem::Concluida{{18446744073709551615u}}}, arquivo(R"("tipo":"concluida","id":18446744073709551615)")},
      {{Mensagem::Cancelamento{{7}, "o clipboard mudou"}}, arquivo(R"("tipo":"cancelamento","id":7,"motivo":"o clipboard mudou")")},
      {{Mensagem::Erro{{7}, "disco cheio"}}, arquivo(R"("tipo":"erro","id":7,"descricao":"disco cheio")")},
  };
  for (const auto& [mensagem, texto] : exemplos) {
    Controle c{Controle::Arquivo{mensagem}};
    EXPECT_EQ(*c.codificar(), texto);
    auto lida = Controle::decodificar(texto);
    ASSERT_TRUE(lida) << lida.error().texto();
    EXPECT_EQ(*lida, c) << texto;
  }
}

TEST(Mensagem, bloco_cheio_vira_32768_digitos) {
  Mensagem::Bloco b{{1}, 0, {std::vector<std::uint8_t>(kTamanhoDoBloco, 0xAB)}};
  std::string digitos;
  for (std::size_t i = 0; i < kTamanhoDoBloco; ++i) digitos += "ab";
  EXPECT_EQ(digitos.size(), 32768u);
  EXPECT_EQ(*Controle{Controle::Arquivo{{b}}}.codificar(),
            arquivo(R"("tipo":"bloco","id":1,"indice":0,"dados":")" + digitos + "\""));
}

TEST(Mensagem, leitura_do_corpo) {
  const std::string fim = arquivo(R"("tipo":"fim","id":9,"hash":null)");
  const std::string oferta = arquivo(R"("tipo":"oferta","id":7,"nome":"x","tamanho":10,"hash":null,"clipboard":null)");
  const std::string bloco = arquivo(R"("tipo":"bloco","id":1,"indice":0,"dados":"0123456789abcdef")");
  const std::string tipos = "one of `oferta`, `aceite`, `recusa`, `bloco`, `fim`, `concluida`, `cancelamento`, `erro`";
  const Caso casos[] = {
      {arquivo(R"("tipo":"fim","id":9)"), fim},
      {fim, fim},
      {arquivo(R"("tipo":"oferta","id":7,"nome":"x","tamanho":10)"), oferta},
      {R"({"id":7,"clipboard":null,"tamanho":10,"x":[1,2],"nome":"x","hash":null,"t":"arquivo","tipo":"oferta"})", oferta},
      {R"({"tipo":"aceite","t":"arquivo","id":7})", arquivo(R"("tipo":"aceite","id":7)")},
      {arquivo(R"("tipo":"Oferta","id":7)"), recusa("unknown variant `Oferta`, expected " + tipos)},
      {arquivo(R"("tipo":3,"id":1,"indice":0,"dados":"0123456789ABCDEF")"), bloco},
      {arquivo(R"("tipo":8,"id":1)"), recusa("invalid value: integer `8`, expected variant index 0 <= i < 8")},
      {arquivo(R"("tipo":-1,"id":1)"), recusa("invalid type: integer `-1`, expected variant identifier")},
      {arquivo(R"("tipo":"fim","id":1,"tipo":"fim")"), recusa("duplicate field `tipo`")},
      {arquivo(R"("id":1)"), recusa("missing field `tipo`")},
      {arquivo(R"("tipo":"bloco","id":1,"indice":0,"dados":"")"), arquivo(R"("tipo":"bloco","id":1,"indice":0,"dados":"")")},
      {arquivo(R"("tipo":"bloco","id":1,"indice":0,"dados":"abc")"), recusa("hexadecimal com número ímpar de dígitos")},
      {arquivo(R"("tipo":"bloco","id":1,"indice":0,"dados":"0g")"), recusa("caractere não hexadecimal")},
      {arquivo(R"("tipo":"bloco","id":1,"indice":0,"dados":"çç")"), recusa("caractere não hexadecimal")},
      {arquivo(R"("tipo":"bloco","id":1,"indice":0,"dados":[1,2])"), recusa("invalid type: sequence, expected a string")},
      {arquivo(R"("tipo":"aceite","id":18446744073709551615)"), arquivo(R"("tipo":"aceite","id":18446744073709551615)")},
      {arquivo(R"("tipo":"aceite","id":-1)"), recusa("invalid value: integer `-1`, expected u64")},
      {arquivo(R"("tipo":"aceite","id":1.0)"), recusa("invalid type: floating point `1.0`, expected u64")},
      {arquivo(R"("tipo":"recusa","id":7)"), recusa("missing field `motivo`")},
      {arquivo(R"("tipo":"oferta","id":7)"), recusa("missing field `nome`")},
      {arquivo(R"("tipo":"aceite","id":1,"id":2)"), recusa("duplicate field `id`")},
      // Array form.
      {R"(["arquivo","oferta",7,"x",10])", oferta},
      {R"(["arquivo","oferta",7,"x",10,null])", oferta},
      {R"(["arquivo","oferta",7,"x"])", recusa("invalid length 2, expected struct variant Mensagem::Oferta with 5 elements")},
      {R"(["arquivo","oferta",7,"x",10,null,null,1])", recusa("invalid length 6, expected 5 elements in sequence")},
      {R"(["arquivo","aceite",7,8])", recusa("invalid length 2, expected 1 element in sequence")},
      {R"(["arquivo","aceite"])", recusa("invalid length 0, expected struct variant Mensagem::Aceite with 1 element")},
      {R"(["arquivo","fim",9])", fim},
      {R"(["arquivo","bloco",1,0])", recusa("invalid length 2, expected struct variant Mensagem::Bloco with 3 elements")},
      {R"(["arquivo"])", recusa("missing field `tipo`")},
  };
  for (const auto& c : casos) EXPECT_EQ(ida_e_volta(c.quadro), c.esperado) << c.quadro;
}

TEST(Mensagem, motivo_marca_e_hash) {
  auto recusa_com = [](std::string_view motivo) { return arquivo(R"("tipo":"recusa","id":7,"motivo":)" + std::string(motivo)); };
  auto oferta_com = [](std::string_view membro) {
    return arquivo(R"("tipo":"oferta","id":7,"nome":"x","tamanho":1,)" + std::string(membro));
  };
  auto oferta_escrita = [](std::string_view hash, std::string_view marca) {
    return arquivo(R"("tipo":"oferta","id":7,"nome":"x","tamanho":1,"hash":)" + std::string(hash) + R"(,"clipboard":)" +
                   std::string(marca));
  };
  const std::string motivos = "one of `rejeitada`, `nome_invalido`, `grande_demais`, `ja_existe`, `ocupado`";
  const Caso casos[] = {
      // Refusal reasons.
      {recusa_com(R"("ocupado")"), recusa("invalid type: string \"ocupado\", expected internally tagged enum MotivoRecusa")},
      {recusa_com("null"), recusa("invalid type: null, expected internally tagged enum MotivoRecusa")},
      {recusa_com(R"({"detalhe":"x","motivo":"nome_invalido"})"), recusa_com(R"({"motivo":"nome_invalido","detalhe":"x"})")},
      {recusa_com(R"({"motivo":"ocupado","detalhe":"x"})"), recusa_com(R"({"motivo":"ocupado"})")},
      {recusa_com(R"({"motivo":2,"limite":10})"), recusa_com(R"({"motivo":"grande_demais","limite":10})")},
      {recusa_com(R"({"motivo":5})"), recusa("invalid value: integer `5`, expected variant index 0 <= i < 5")},
      {recusa_com(R"({"motivo":"Ocupado"})"), recusa("unknown variant `Ocupado`, expected " + motivos)},
      {recusa_com(R"({"motivo":true})"), recusa("invalid type: boolean `true`, expected variant identifier")},
      {recusa_com(R"({"motivo":"grande_demais"})"), recusa("missing field `limite`")},
      {recusa_com(R"({"motivo":"nome_invalido"})"), recusa("missing field `detalhe`")},
      {recusa_com(R"({"motivo":"nome_invalido","detalhe":1})"), recusa("invalid type: integer `1`, expected a string")},
      {recusa_com(R"({"motivo":"grande_demais","limite":-1})"), recusa("invalid value: integer `-1`, expected u64")},
      {recusa_com(R"({"motivo":"grande_demais","limite":1.5})"), recusa("invalid type: floating point `1.5`, expected u64")},
      {recusa_com(R"({"motivo":"grande_demais","limite":1,"limite":2})"), recusa("duplicate field `limite`")},
      {recusa_com(R"({})"), recusa("missing field `motivo`")},
      {recusa_com(R"(["ja_existe"])"), recusa_com(R"({"motivo":"ja_existe"})")},
      {recusa_com(R"([4])"), recusa_com(R"({"motivo":"ocupado"})")},
      {recusa_com(R"(["grande_demais",7])"), recusa_com(R"({"motivo":"grande_demais","limite":7})")},
      {recusa_com(R"(["ja_existe",1])"), recusa("invalid length 1, expected 0 elements in sequence")},
      {recusa_com(R"(["nome_invalido"])"), recusa("invalid length 0, expected struct variant MotivoRecusa::NomeInvalido with 1 element")},
      {recusa_com(R"(["grande_demais"])"), recusa("invalid length 0, expected struct variant MotivoRecusa::GrandeDemais with 1 element")},
      {recusa_com(R"(["grande_demais",1,2])"), recusa("invalid length 2, expected 1 element in sequence")},
      {recusa_com("[]"), recusa("missing field `motivo`")},
      // The key "motivo" at both levels: a repeat at either is refused.
      {R"({"t":"arquivo","tipo":"recusa","id":7,"motivo":{"motivo":"ocupado"},"motivo":{"motivo":"ocupado"}})",
       recusa("duplicate field `motivo`")},
      {recusa_com(R"({"motivo":"ocupado","motivo":"ocupado"})"), recusa("duplicate field `motivo`")},
      // Clipboard marks.
      {oferta_com(R"("clipboard":{"grupo":3,"total":2})"), oferta_escrita("null", R"({"grupo":3,"total":2,"indice":0})")},
      {oferta_com(R"("clipboard":{"indice":1,"x":[],"total":2,"grupo":18446744073709551615})"),
       oferta_escrita("null", R"({"grupo":18446744073709551615,"total":2,"indice":1})")},
      {oferta_com(R"("clipboard":{"grupo":3,"indice":1})"), recusa("missing field `total`")},
      {oferta_com(R"("clipboard":{"total":2})"), recusa("missing field `grupo`")},
      {oferta_com(R"("clipboard":{"grupo":3,"total":2,"indice":null})"), recusa("invalid type: null, expected u32")},
      {oferta_com(R"("clipboard":{"grupo":3,"total":4294967296})"), recusa("invalid value: integer `4294967296`, expected u32")},
      {oferta_com(R"("clipboard":{"grupo":3,"total":-1})"), recusa("invalid value: integer `-1`, expected u32")},
      {oferta_com(R"("clipboard":{"grupo":3,"total":2,"total":2})"), recusa("duplicate field `total`")},
      {oferta_com(R"("clipboard":[3,2])"), oferta_escrita("null", R"({"grupo":3,"total":2,"indice":0})")},
      {oferta_com(R"("clipboard":[3,2,1])"), oferta_escrita("null", R"({"grupo":3,"total":2,"indice":1})")},
      {oferta_com(R"("clipboard":[3])"), recusa("invalid length 1, expected struct MarcaClipboard with 3 elements")},
      {oferta_com(R"("clipboard":[3,2,1,0])"), recusa("invalid length 4, expected 3 elements in sequence")},
      {oferta_com(R"("clipboard":"x")"), recusa("invalid type: string \"x\", expected struct MarcaClipboard")},
      // Content hashes.
      {oferta_com(R"("hash":")" + kHashMaiusculo + R"(")"), oferta_escrita("\"" + kHash + "\"", "null")},
      {oferta_com(R"("hash":")" + kHash.substr(1) + R"(")"), recusa("hexadecimal com número ímpar de dígitos")},
      {oferta_com(R"("hash":")" + kHash.substr(1) + R"(g")"), recusa("caractere não hexadecimal")},
      {oferta_com(R"("hash":")" + kHash + R"(00")"), recusa("hash deve ter 32 bytes (SHA-256)")},
      {oferta_com(R"("hash":"")"), recusa("hash deve ter 32 bytes (SHA-256)")},
      {oferta_com(R"("hash":5)"), recusa("invalid type: integer `5`, expected a string")},
      {arquivo(R"("tipo":"fim","id":9,"hash":")" + kHash + R"(")"), arquivo(R"("tipo":"fim","id":9,"hash":")" + kHash + R"(")")},
  };
  for (const auto& c : casos) EXPECT_EQ(ida_e_volta(c.quadro), c.esperado) << c.quadro;
}

}  // namespace
}  // namespace qor::control
