// The host settings built from the policy file and the catalogue, and the
// policy file's loader and saver.
#include <filesystem>

#include <gtest/gtest.h>

#include "qor-app/ajustes_do_host.hpp"
#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/armazenamento/catalogo.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/armazenamento/politica.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/auxiliares.hpp"
#include "qor-app/testes/captura_de_log.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;
using testes::AmbienteTemporario;
using testes::id;

TEST(AjustesDoHost, SemPoliticaNemFavoritosEOPadraoCom15Minutos) {
  AmbienteTemporario amb;
  auto a = ajustes_do_agente();
  EXPECT_EQ(a.ocioso_minutos, 15u);
  EXPECT_FALSE(a.favoritos);
  EXPECT_EQ(a.limites, session::Limites{});
  EXPECT_TRUE(a.aceitar_arquivos);
  EXPECT_EQ(a.qualidade, host::PresetDeQualidade::Balanceado);
}

TEST(AjustesDoHost, MinutosDeOcio) {
  const std::pair<std::uint64_t, std::uint32_t> casos[] = {{0, 0}, {1, 1}, {59, 1}, {60, 1}, {119, 1}, {120, 2},
                                                           {900, 15}};
  for (auto [segundos, minutos] : casos) EXPECT_EQ(minutos_de_ocio(segundos), minutos) << segundos;
}

TEST(AjustesDoHost, APoliticaTrocaBloqueadosELimitesEGuardaOResto) {
  AmbienteTemporario amb;
  session::Limites limites;
  limites.ocioso_ate_encerrar_segundos = 119;
  limites.max_tentativas = 3;
  ASSERT_TRUE(gravar_politica({id(111111111), id(222222222)}, limites));
  AjustesDoHost antes;
  antes.favoritos = std::vector{id(333333333)};
  antes.gravar = true;
  auto depois = aplicar_politica(antes);
  EXPECT_EQ(depois.bloqueados, (std::vector{id(111111111), id(222222222)}));
  EXPECT_EQ(depois.limites.max_tentativas, 3u);
  EXPECT_EQ(depois.ocioso_minutos, 1u);
  EXPECT_EQ(depois.favoritos, antes.favoritos);
  EXPECT_TRUE(depois.gravar);
}

TEST(AjustesDoHost, FavoritosPorUltimoAcessoENuncaNoFim) {
  AmbienteTemporario amb;
  definir_so_favoritos(true);
  auto a = ajustes_do_agente();
  ASSERT_TRUE(a.favoritos);
  EXPECT_TRUE(a.favoritos->empty());

  proto::Catalogo c;
  c.contatos = {{id(100000010), "", 10, ""}, {id(100000000), "", std::nullopt, ""}, {id(100000020), "", 20, ""},
                {id(100000001), "", std::nullopt, ""}};
  ASSERT_TRUE(gravar_catalogo(c, *caminho_do_catalogo()));
  a = ajustes_do_agente();
  ASSERT_TRUE(a.favoritos);
  EXPECT_EQ(*a.favoritos, (std::vector{id(100000020), id(100000010), id(100000000), id(100000001)}));
}

TEST(Politica, IlegivelDaOPadraoENaoESobrescrita) {
  AmbienteTemporario amb;
  testes::CapturaDeLog log;
  auto caminho = amb.config() / "politica.toml";
  const std::string quebrado = "politica = \n[[isto nao e toml";
  AmbienteTemporario::escrever(caminho, quebrado);
  EXPECT_EQ(carregar_politica(), session::SessionConfig::padrao());
  EXPECT_EQ(log.contar("WARN qorbridge::politica: política de sessão ilegível"), 1u);
  EXPECT_FALSE(gravar_politica({}, session::Limites{}));
  EXPECT_EQ(log.contar("ERROR qorbridge::politica: não consegui gravar a política de sessão"), 1u);
  EXPECT_EQ(AmbienteTemporario::ler(caminho), quebrado);
}

TEST(Politica, LimitesRecusadosNaoMudamODisco) {
  AmbienteTemporario amb;
  ASSERT_TRUE(gravar_politica({id(123456789)}, session::Limites{}));
  auto caminho = amb.config() / "politica.toml";
  auto antes = AmbienteTemporario::ler(caminho);
  session::Limites zero;
  zero.max_tentativas = 0;
  EXPECT_FALSE(gravar_politica({}, zero));
  EXPECT_EQ(AmbienteTemporario::ler(caminho), antes);
}

TEST(Politica, GravarGuardaAsOutrasChaves) {
  AmbienteTemporario amb;
  auto caminho = amb.config() / "politica.toml";
  auto politica = session::SessionConfig::padrao();
  ASSERT_TRUE(politica.definir_senha_fixa("uma senha fixa longa"));
  politica.politica = session::AccessPolicy::unattended_fixed_password;
  politica.controle_de_peers = session::ControleDePeers::somente_lista;
  politica.peers_permitidos = {id(555555555)};
  fs::create_directories(amb.config());
  auto salvo = politica.salvar(caminho);
  ASSERT_TRUE(salvo) << salvo.error().texto();
  ASSERT_TRUE(gravar_politica({id(123456789)}, session::Limites{}));
  auto lida = carregar_politica();
  EXPECT_EQ(lida.politica, session::AccessPolicy::unattended_fixed_password);
  EXPECT_EQ(lida.senha_nao_supervisionada, politica.senha_nao_supervisionada);
  EXPECT_EQ(lida.peers_permitidos, politica.peers_permitidos);
  EXPECT_EQ(lida.controle_de_peers, session::ControleDePeers::somente_lista);
  EXPECT_EQ(lida.peers_bloqueados, std::vector{id(123456789)});
}

}  // namespace
}  // namespace qor::app
