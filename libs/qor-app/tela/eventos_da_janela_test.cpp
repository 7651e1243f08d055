#include "qor-app/tela/eventos_da_janela.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/barras.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"

namespace qor::app {
namespace {

using namespace evento_da_janela;
using Tipo = TipoDeNotificacao;

proto::PeerId id(std::uint32_t n) { return *proto::PeerId::novo(n); }

proto::ContaSalva conta_de_teste() {
  proto::ContaSalva c;
  c.token = proto::TextoSecreto("tok-123");
  c.nome = "Ana";
  c.organizacao = "Oficina";
  return c;
}

struct Esperado {
  std::string status;
  std::optional<Tipo> aviso;  // the notice queued, none when none
};

void conferir(const Aplicativo& app, const Esperado& e, const std::string& caso) {
  EXPECT_EQ(app.status, e.status) << caso;
  if (e.aviso) {
    ASSERT_EQ(app.notificacoes.size(), 1u) << caso;
    EXPECT_EQ(app.notificacoes[0].tipo, *e.aviso) << caso;
    EXPECT_EQ(app.notificacoes[0].texto, e.status) << caso;
  } else {
    EXPECT_TRUE(app.notificacoes.empty()) << caso;
  }
}

TEST(EventosDaJanela, EachConnectionEventSetsItsFieldsStatusAndNotice) {
  testes::AmbienteTemporario ambiente;
  const std::string inicial = Aplicativo{}.status;
  struct Caso {
    std::string nome;
    EventoDaJanela evento;
    Esperado esperado;
    std::function<void(const Aplicativo&)> campos;
  };
  std::vector<Caso> casos;
  casos.push_back({"Registrado", Registrado{id(123456789)}, {"conectado ao servidor", Tipo::Sucesso},
                   [](const Aplicativo& a) {
                     EXPECT_EQ(a.id_registrado, id(123456789));
                     EXPECT_FALSE(a.conectando);
                     EXPECT_STREQ(texto_da_conexao({a.id_registrado.has_value(), a.conectando}), "● conectado");
                   }});
  casos.push_back({"Status", Status{"sem conexão com o servidor; tentando de novo em 5"},
                   {"sem conexão com o servidor; tentando de novo em 5", std::nullopt},
                   [](const Aplicativo& a) { EXPECT_TRUE(a.conectando); }});
  casos.push_back({"Falha", Falha{"não foi possível conectar: %s%n"}, {"não foi possível conectar: %s%n", Tipo::Erro},
                   [](const Aplicativo& a) { EXPECT_FALSE(a.conectando); }});
  casos.push_back({"OrganizacaoVinculada", OrganizacaoVinculada{"Oficina"},
                   {"esta máquina passou a ser atendida por Oficina", Tipo::Sucesso},
                   [](const Aplicativo& a) { EXPECT_EQ(a.atendida_por, "Oficina"); }});
  casos.push_back({"RedeLocalNoAr com endereço", RedeLocalNoAr{"192.168.0.7:9500"},
                   {"rede local no ar — 192.168.0.7:9500", Tipo::Sucesso},
                   [](const Aplicativo& a) { EXPECT_EQ(a.endereco_da_rede_local, "192.168.0.7:9500"); }});
  casos.push_back({"RedeLocalNoAr sem endereço", RedeLocalNoAr{std::nullopt},
                   {"rede local no ar, mas esta máquina não tem endereço de rede para ditar", Tipo::Erro},
                   [](const Aplicativo& a) { EXPECT_FALSE(a.endereco_da_rede_local); }});
  casos.push_back({"Desconectado", Desconectado{}, {"desconectado do servidor", Tipo::Info}, [&](const Aplicativo& a) {
                     EXPECT_FALSE(a.id_registrado);
                     EXPECT_FALSE(a.presenca_disponivel);
                     EXPECT_TRUE(a.maquinas_no_ar.empty());
                     EXPECT_FALSE(a.ultima_consulta_de_presenca);
                     EXPECT_FALSE(a.acessado_por);
                     EXPECT_FALSE(a.conectando);
                   }});
  casos.push_back({"ExigeConta", ExigeConta{true}, {inicial, std::nullopt},
                   [](const Aplicativo& a) { EXPECT_TRUE(a.exige_conta); }});
  casos.push_back({"PoliticasDaOrganizacao", PoliticasDaOrganizacao{proto::Politicas{.proibir_audio = true}},
                   {inicial, std::nullopt}, [](const Aplicativo& a) {
                     ASSERT_TRUE(a.politicas_da_organizacao);
                     EXPECT_TRUE(a.politicas_da_organizacao->proibir_audio);
                   }});
  casos.push_back({"Presenca", Presenca{{id(111111111), id(222222222), id(111111111)}}, {inicial, std::nullopt},
                   [](const Aplicativo& a) {
                     EXPECT_TRUE(a.presenca_disponivel);
                     EXPECT_EQ(a.maquinas_no_ar, (std::set<proto::PeerId>{id(111111111), id(222222222)}));
                   }});
  for (auto& c : casos) {
    Aplicativo app;
    // A connected window with someone on it, so every clearing shows.
    app.conectando = c.nome != "Registrado" && c.nome != "Falha" && c.nome != "Desconectado";
    if (c.nome == "Desconectado") {
      app.conectando = true;
      app.id_registrado = id(123456789);
      app.presenca_disponivel = true;
      app.maquinas_no_ar = {id(111111111)};
      app.ultima_consulta_de_presenca = Relogio::now();
      app.acessado_por = id(333333333);
    }
    tratar_evento_da_janela(app, std::move(c.evento));
    conferir(app, c.esperado, c.nome);
    c.campos(app);
  }
}

TEST(EventosDaJanela, ARegistrationCopiesTheReleaseFlagToTheLoop) {
  for (bool liberar : {false, true}) {
    Aplicativo app;
    app.liberar_ao_registrar = liberar;
    app.sinal_de_registro->store(!liberar);
    tratar_evento_da_janela(app, Registrado{id(123456789)});
    EXPECT_EQ(app.sinal_de_registro->load(), liberar);
  }
}

TEST(EventosDaJanela, ARefusedCredentialForgetsTheAccountThenBlamesTheKey) {
  testes::AmbienteTemporario ambiente;
  salvar_conta(conta_de_teste());
  ASSERT_TRUE(ler_conta());
  Aplicativo app;
  app.conta = ler_conta();

  tratar_evento_da_janela(app, CredencialRecusada{});
  EXPECT_FALSE(ler_conta());
  EXPECT_FALSE(app.conta);
  EXPECT_EQ(app.status, "sua sessão na conta venceu; entre de novo na aba Conta");

  tratar_evento_da_janela(app, CredencialRecusada{});
  EXPECT_EQ(app.status, "a chave desta máquina não foi aceita: ela pode ter sido revogada");
  ASSERT_EQ(app.notificacoes.size(), 2u);
  EXPECT_EQ(app.notificacoes[1].tipo, Tipo::Erro);
}

TEST(EventosDaJanela, AConnectedAccountIsSavedAndItsTypedPasswordWiped) {
  testes::AmbienteTemporario ambiente;
  Aplicativo app;
  app.senha_da_conta = SegredoTexto("segredo");
  tratar_evento_da_janela(app, ContaConectada{conta_de_teste()});
  EXPECT_EQ(app.status, "conectado como Ana · Oficina");
  EXPECT_EQ(app.conta, conta_de_teste());
  EXPECT_EQ(ler_conta(), conta_de_teste());
  EXPECT_TRUE(app.senha_da_conta.texto().empty());
}

TEST(EventosDaJanela, TextsAreMadeInTheLanguageInForce) {
  definir_flag_de_idioma(1);
  Aplicativo app;
  tratar_evento_da_janela(app, Registrado{id(123456789)});
  tratar_evento_da_janela(app, OrganizacaoVinculada{"Oficina"});
  definir_flag_de_idioma(0);
  EXPECT_EQ(app.notificacoes[0].texto, "connected to the server");
  EXPECT_EQ(app.notificacoes[1].texto, "this machine is now served by Oficina");
}

}  // namespace
}  // namespace qor::app
