// The contacts catalogue and the two histories.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "qor-app/armazenamento/catalogo.hpp"
#include "qor-app/armazenamento/historicos.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/auxiliares.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;
using testes::AmbienteTemporario;
using testes::id;

TEST(Catalogo, GravadoByteAByteERelidoIgual) {
  AmbienteTemporario amb;
  auto caminho = amb.config() / "catalogo.json";
  ASSERT_TRUE(gravar_catalogo({}, caminho));
  EXPECT_EQ(AmbienteTemporario::ler(caminho), "{\n  \"contatos\": []\n}");

  proto::Catalogo c;
  c.contatos = {{id(123456789), "casa", 1700000000, ""}, {id(987654321), "", std::nullopt, "nota"}};
  ASSERT_TRUE(gravar_catalogo(c, caminho));
  EXPECT_EQ(AmbienteTemporario::ler(caminho),
            "{\n"
            "  \"contatos\": [\n"
            "    {\n"
            "      \"id\": \"123456789\",\n"
            "      \"rotulo\": \"casa\",\n"
            "      \"ultimo_acesso\": 1700000000,\n"
            "      \"nota\": \"\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"987654321\",\n"
            "      \"rotulo\": \"\",\n"
            "      \"ultimo_acesso\": null,\n"
            "      \"nota\": \"nota\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(ler_catalogo(caminho), c);
}

TEST(Catalogo, FormasInvalidasLemVazio) {
  AmbienteTemporario amb;
  auto caminho = amb.config() / "catalogo.json";
  const std::string contato = R"({"id":"123456789","rotulo":"","ultimo_acesso":null,"nota":""})";
  const std::string invalidos[] = {"não é json", "{\"contatos\": [" + contato + "], \"contatos\": []}",
                                   "[" + contato + "]", "{\"contatos\": [" + contato.substr(0, 20)};
  for (const auto& texto : invalidos) {
    AmbienteTemporario::escrever(caminho, texto);
    EXPECT_TRUE(ler_catalogo(caminho).contatos.empty()) << texto;
  }
  EXPECT_TRUE(ler_catalogo(amb.config() / "nao-existe").contatos.empty());
  AmbienteTemporario::escrever(caminho, "{\"outra\": 1, \"contatos\": [" + contato + "]}");
  EXPECT_EQ(ler_catalogo(caminho).contatos.size(), 1u);
}

TEST(Catalogo, RegistrarAcessoERemover) {
  proto::Catalogo c;
  c.contatos = {{id(111111111), "a", std::nullopt, ""}, {id(111111111), "b", std::nullopt, ""}};
  registrar_acesso(c, id(111111111), 50);
  EXPECT_EQ(c.contatos[0].ultimo_acesso, 50u);
  EXPECT_EQ(c.contatos[1].ultimo_acesso, std::nullopt);
  registrar_acesso(c, id(222222222), 60);
  EXPECT_EQ(c.contatos.back(), (proto::Contato{id(222222222), "", 60, ""}));
  auto antes = c;
  remover(c, id(333333333));
  EXPECT_EQ(c, antes);
  remover(c, id(111111111));
  EXPECT_EQ(c.contatos.size(), 1u);
}

TEST(Historicos, UmaLinhaParcialCustaSoElaMesma) {
  AmbienteTemporario amb;
  auto caminho = amb.dados() / "chat" / "123456789.jsonl";
  ASSERT_TRUE(anotar_mensagem(caminho, {1, proto::Autor::Eu, "oi"}));
  EXPECT_EQ(AmbienteTemporario::ler(caminho), "{\"epoch\":1,\"autor\":\"Eu\",\"texto\":\"oi\"}\n");
  // What a failed append leaves: part of a line, no line feed.
  int fd = ::open(caminho.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "{\"epoch\":2,\"au", 14), 14);
  ::close(fd);
  ASSERT_TRUE(anotar_mensagem(caminho, {3, proto::Autor::Outro, "tudo bem?"}));
  auto chat = ler_chat(caminho);
  EXPECT_EQ(chat, (std::vector<MensagemDeChat>{{1, proto::Autor::Eu, "oi"}, {3, proto::Autor::Outro, "tudo bem?"}}));
}

TEST(Historicos, LinhasComCrBrancasEInvalidas) {
  AmbienteTemporario amb;
  auto caminho = amb.dados() / "acessos.jsonl";
  AmbienteTemporario::escrever(caminho,
                               "{\"peer\":\"123456789\",\"inicio\":10,\"duracao_seg\":5}\r\n"
                               "   \n"
                               "{\"peer\":\"123456789\",\"inicio\":30}\n"
                               "{\"peer\":\"123456789\",\"inicio\":31,\"inicio\":32}\n"
                               "{\"peer\":\"123456789\"}\n"
                               "{\"peer\":\"123456789\",\"inicio\":20,\"duracao_seg\":null} x\n"
                               "{\"peer\":\"123456789\",\"inicio\":20,\"duracao_seg\":null,\"extra\":1}\n");
  auto acessos = ler_acessos(caminho, 2);
  ASSERT_EQ(acessos.size(), 2u);
  EXPECT_EQ(acessos[0], (Acesso{id(123456789), 30, std::nullopt}));
  EXPECT_EQ(acessos[1], (Acesso{id(123456789), 20, std::nullopt}));
  EXPECT_EQ(ler_acessos(caminho, 10).back(), (Acesso{id(123456789), 10, 5}));
}

TEST(Historicos, InicioIgualVoltaNaOrdemInversaDoArquivo) {
  AmbienteTemporario amb;
  auto caminho = amb.dados() / "acessos.jsonl";
  ASSERT_TRUE(anotar_acesso(caminho, {id(111111111), 7, 1}));
  ASSERT_TRUE(anotar_acesso(caminho, {id(222222222), 7, std::nullopt}));
  EXPECT_EQ(AmbienteTemporario::ler(caminho),
            "{\"peer\":\"111111111\",\"inicio\":7,\"duracao_seg\":1}\n"
            "{\"peer\":\"222222222\",\"inicio\":7,\"duracao_seg\":null}\n");
  auto acessos = ler_acessos(caminho, 5);
  ASSERT_EQ(acessos.size(), 2u);
  EXPECT_EQ(acessos[0].peer, id(222222222));
}

TEST(Historicos, TextoDeDuracao) {
  const std::pair<std::optional<std::uint64_t>, std::string_view> casos[] = {
      {std::nullopt, "\u2014"}, {0, "0 s"},       {59, "59 s"},  {60, "1 min"},
      {3599, "59 min"},         {3600, "1 h"},    {3659, "1 h"}, {3660, "1 h 1 min"},
      {90061, "25 h 1 min"}};
  for (auto [s, texto] : casos) EXPECT_EQ(texto_de_duracao(s), texto);
}

}  // namespace
}  // namespace qor::app
