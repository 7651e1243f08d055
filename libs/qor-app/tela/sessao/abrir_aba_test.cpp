#include "qor-app/tela/sessao/abrir_aba.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "qor-app/armazenamento/catalogo.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/tela/testes/sessao_de_teste.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"

namespace qor::app {
namespace {

proto::PeerId id(std::uint32_t n) { return *proto::PeerId::novo(n); }

TEST(AbrirAba, TheCommandCarriesTheTrimmedServerAndThePasswordAsTyped) {
  testes::AmbienteTemporario ambiente;
  testes::AplicativoDeTeste t;
  t.app.servidor = "  wss://sinal.exemplo:8443 ";
  std::strcpy(t.app.senha_digitada.buffer(), " Abc ");
  testes::SessaoFalsa s = t.abrir(123456789);
  EXPECT_EQ(s.servidor, "wss://sinal.exemplo:8443");
  EXPECT_EQ(s.senha, " Abc ");
  EXPECT_FALSE(s.com_segredo);
  EXPECT_EQ(s.peer, id(123456789));
  EXPECT_EQ(s.mudo, t.app.mudo);
  EXPECT_EQ(t.app.status, "conectando a 123 456 789…");
  EXPECT_EQ(t.app.ultimo_peer_aberto, id(123456789));
  EXPECT_TRUE(t.app.em_sessao);
  // The session's ends work: an event in, a key out.
  ASSERT_TRUE(s.enviar(viewer::evento_da_sessao::Chat{"oi"}));
  EXPECT_EQ(t.app.aba_ativa.eventos_da_sessao->na_fila(), 1u);
}

TEST(AbrirAba, ABlankPasswordWithAnOrganisationSecretSendsTheDerivedSecret) {
  testes::AmbienteTemporario ambiente;
  ASSERT_TRUE(gravar_segredo_organizacao(std::string(64, 'a')));
  testes::AplicativoDeTeste t;
  std::strcpy(t.app.senha_digitada.buffer(), "   ");
  testes::SessaoFalsa s = t.abrir(123456789);
  EXPECT_TRUE(s.com_segredo);
  EXPECT_EQ(s.senha, "   ");
}

TEST(AbrirAba, TheLabelComesFromTheMostRecentContactAndTheVisitIsSaved) {
  testes::AmbienteTemporario ambiente;
  testes::AplicativoDeTeste t;
  t.app.caminho_do_catalogo = ambiente.raiz() / "catalogo.json";
  t.app.catalogo.contatos = {{id(111111111), "  ", std::nullopt, ""},
                             {id(222222222), " Oficina ", 10, ""},
                             {id(222222222), "Antiga", 5, ""}};
  testes::SessaoFalsa a = t.abrir(111111111);
  EXPECT_EQ(t.app.aba_ativa.nome, "111 111 111");  // a blank label
  testes::SessaoFalsa b = t.abrir(222222222);
  EXPECT_EQ(t.app.aba_ativa.nome, "Oficina");
  testes::SessaoFalsa c = t.abrir(333333333);
  EXPECT_EQ(t.app.aba_ativa.nome, "333 333 333");
  proto::Catalogo salvo = ler_catalogo(*t.app.caminho_do_catalogo);
  ASSERT_EQ(salvo.contatos.size(), 4u);
  EXPECT_EQ(salvo.contatos[3].id, id(333333333));
  EXPECT_TRUE(salvo.contatos[3].rotulo.empty());
  EXPECT_TRUE(salvo.contatos[3].ultimo_acesso.has_value());
  EXPECT_TRUE(salvo.contatos[0].ultimo_acesso.has_value());
}

}  // namespace
}  // namespace qor::app
