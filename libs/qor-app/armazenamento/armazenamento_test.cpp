// The machine's and the user's stored files, each test in a private set of
// directories.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qor-app/armazenamento/acesso_restrito.hpp"
#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/armazenamento/credencial.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/auxiliares.hpp"
#include "qor-app/testes/captura_de_log.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;
using testes::AmbienteTemporario;
using testes::CapturaDeLog;
using testes::id;

mode_t modo(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::string saida_de(const std::string& comando) {
  std::string saida;
  FILE* f = ::popen(comando.c_str(), "r");
  if (f == nullptr) return saida;
  char bloco[512];
  std::size_t n;
  while ((n = std::fread(bloco, 1, sizeof bloco, f)) > 0) saida.append(bloco, n);
  ::pclose(f);
  return saida;
}

TEST(Diretorios, CadaDiretorioVemDaSuaVariavelEAMaquinaCaiNosDadosLocais) {
  AmbienteTemporario amb;
  EXPECT_EQ(diretorio_da_maquina(), amb.maquina());
  EXPECT_TRUE(fs::is_directory(amb.maquina()));
  EXPECT_EQ(diretorio_de_configuracao(), amb.config());
  EXPECT_EQ(caminho_do_chat(id(123456789)), amb.dados() / "chat" / "123456789.jsonl");

  // A ProgramData under a plain file cannot be created: the local-data
  // directory serves, decided anew on every call.
  AmbienteTemporario::escrever(amb.raiz() / "arquivo", "x");
  ::setenv("ProgramData", (amb.raiz() / "arquivo").c_str(), 1);
  EXPECT_EQ(diretorio_da_maquina(), amb.dados_locais());

  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(diretorio_de_configuracao(), amb.raiz() / "casa" / ".config" / "qorbridge");
  ::unsetenv("HOME");
  EXPECT_EQ(diretorio_de_configuracao(), std::nullopt);
  EXPECT_EQ(caminho_do_catalogo(), std::nullopt);
}

TEST(Diretorios, DownloadsEVideosVemDoUserDirsSenaoDaCasa) {
  AmbienteTemporario amb;
  auto casa = amb.raiz() / "casa";
  EXPECT_EQ(pasta_de_downloads(), casa / "Downloads");
  AmbienteTemporario::escrever(amb.raiz() / "config" / "user-dirs.dirs",
                               "# comentario\nXDG_DOWNLOAD_DIR=\"$HOME/Baixados\"\nXDG_VIDEOS_DIR=\"/v/Filmes\"\n");
  EXPECT_EQ(pasta_de_downloads(), casa / "Baixados");
  EXPECT_EQ(pasta_de_videos(), fs::path("/v/Filmes"));
}

TEST(Diretorios, MigrarMoveUmaVezSomenteDonoENuncaSobrepoe) {
  AmbienteTemporario amb;
  CapturaDeLog log;
  auto antigo = amb.config() / "id", novo = amb.maquina() / "id";
  AmbienteTemporario::escrever(antigo, "111 222 333");
  migrar_arquivo(antigo, novo);
  EXPECT_FALSE(fs::exists(antigo));
  EXPECT_EQ(AmbienteTemporario::ler(novo), "111 222 333");
  EXPECT_EQ(modo(novo), 0600u);
  EXPECT_EQ(log.contar("arquivo movido para o diretório local"), 1u);

  AmbienteTemporario::escrever(antigo, "444 555 666");
  migrar_arquivo(antigo, novo);
  EXPECT_EQ(AmbienteTemporario::ler(antigo), "444 555 666");
  EXPECT_EQ(AmbienteTemporario::ler(novo), "111 222 333");

  // A copy that fails (the old "file" is a folder) leaves it in place.
  fs::remove(novo);
  fs::remove(antigo);
  fs::create_directories(antigo);
  migrar_arquivo(antigo, novo);
  EXPECT_TRUE(fs::is_directory(antigo));
  EXPECT_FALSE(fs::exists(novo));
  EXPECT_EQ(log.contar("arquivo movido"), 1u);
}

TEST(AcessoRestrito, UmaListaPadraoDaPastaNaoSobreviveEUmaFalhaGuardaOAntigo) {
  AmbienteTemporario amb;
  auto pasta = amb.raiz() / "compartilhada";
  fs::create_directories(pasta);
  ASSERT_EQ(std::system(("setfacl -d -m u:nobody:rwx " + pasta.string()).c_str()), 0);
  auto caminho = pasta / "segredo";
  ASSERT_TRUE(gravar_restrito(caminho, "primeiro"));
  EXPECT_EQ(modo(caminho), 0600u);
  auto acl = saida_de("getfacl -c " + caminho.string() + " 2>&1");
  EXPECT_EQ(acl.find("nobody"), std::string::npos) << acl;
  EXPECT_NE(acl.find("user::rw-"), std::string::npos) << acl;

  // A plain file that the default list reached: restricting it strips it.
  auto outro = pasta / "outro";
  ASSERT_EQ(std::system(("touch " + outro.string()).c_str()), 0);
  ASSERT_NE(saida_de("getfacl -c " + outro.string()).find("nobody"), std::string::npos);
  ASSERT_TRUE(restringir_acesso(outro));
  EXPECT_EQ(saida_de("getfacl -c " + outro.string()).find("nobody"), std::string::npos);
  EXPECT_EQ(modo(outro), 0600u);

  // The temporary's place is taken by a folder: the write fails, the old
  // content stays.
  fs::create_directories(pasta / "segredo.tmp");
  EXPECT_FALSE(gravar_restrito(caminho, "segundo"));
  EXPECT_EQ(AmbienteTemporario::ler(caminho), "primeiro");

  auto faltando = restringir_acesso(pasta / "nao-existe");
  ASSERT_FALSE(faltando);
  EXPECT_NE(faltando.error().texto().find("não consegui aplicar as permissões em " + (pasta / "nao-existe").string()),
            std::string::npos);
}

TEST(IdDaMaquina, LidoSemReescreverSubstituidoQuandoMalformado) {
  struct Caso {
    std::string conteudo;
    std::optional<std::uint32_t> esperado;  // none: a new random ID
  };
  const Caso casos[] = {{"123-456-789", 123456789}, {"123456789", 123456789}, {"  987 654 321\n", 987654321},
                        {"12345678", std::nullopt}, {"não é um id", std::nullopt}, {"", std::nullopt}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.conteudo);
    AmbienteTemporario amb;
    AmbienteTemporario::escrever(amb.maquina() / "id", caso.conteudo);
    auto lido = id_da_maquina();
    ASSERT_TRUE(lido);
    if (caso.esperado) {
      EXPECT_EQ(lido->valor(), *caso.esperado);
      EXPECT_EQ(AmbienteTemporario::ler(amb.maquina() / "id"), caso.conteudo);
    } else {
      EXPECT_EQ(AmbienteTemporario::ler(amb.maquina() / "id"), lido->formatado());
      EXPECT_EQ(id_da_maquina(), lido);
    }
  }
}

TEST(IdDaMaquina, ProcessosQueDisputamConcordamNoPrimeiroGravado) {
  AmbienteTemporario amb;
  constexpr int kProcessos = 8;
  int canos[kProcessos][2];
  pid_t filhos[kProcessos];
  for (int i = 0; i < kProcessos; ++i) {
    ASSERT_EQ(::pipe(canos[i]), 0);
    filhos[i] = ::fork();
    ASSERT_GE(filhos[i], 0);
    if (filhos[i] == 0) {
      auto lido = id_da_maquina();
      std::uint32_t v = lido ? lido->valor() : 0;
      (void)!::write(canos[i][1], &v, sizeof v);
      ::_exit(0);
    }
    ::close(canos[i][1]);
  }
  std::set<std::uint32_t> vistos;
  for (int i = 0; i < kProcessos; ++i) {
    std::uint32_t v = 0;
    EXPECT_EQ(::read(canos[i][0], &v, sizeof v), static_cast<ssize_t>(sizeof v));
    ::close(canos[i][0]);
    int estado = 0;
    ::waitpid(filhos[i], &estado, 0);
    vistos.insert(v);
  }
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_NE(*vistos.begin(), 0u);
  EXPECT_EQ(id_da_maquina()->valor(), *vistos.begin());
}

TEST(EstadoDaMaquina, SegredoDaOrganizacaoChaveEImplantacao) {
  AmbienteTemporario amb;
  const std::string digitos(64, 'a');
  EXPECT_TRUE(gravar_segredo_organizacao("  " + digitos + "\n"));
  EXPECT_EQ(AmbienteTemporario::ler(amb.maquina() / "segredo_organizacao"), digitos);
  EXPECT_EQ(modo(amb.maquina() / "segredo_organizacao"), 0600u);
  ASSERT_TRUE(ler_segredo_organizacao());
  EXPECT_EQ(ler_segredo_organizacao()->bytes()[0], 0xAA);
  for (std::string ruim : {std::string(63, 'a'), std::string(63, 'a') + "g"}) {
    EXPECT_FALSE(gravar_segredo_organizacao(ruim));
    EXPECT_EQ(AmbienteTemporario::ler(amb.maquina() / "segredo_organizacao"), digitos);
  }

  EXPECT_TRUE(gravar_chave("   "));
  EXPECT_EQ(ler_chave(), std::nullopt);
  EXPECT_TRUE(gravar_chave(" k1 "));
  EXPECT_EQ(ler_chave(), "k1");
  EXPECT_EQ(modo(amb.maquina() / "chave"), 0600u);

  struct Caso {
    std::string conteudo;
    std::optional<std::string> token;
  };
  const Caso casos[] = {{" tok-1 \n", "tok-1"},
                        {R"({"token":"t2","segredo_org_hex":""})", "t2"},
                        {R"({"token":"  ","segredo_org_hex":""})", std::nullopt},
                        {"   ", std::nullopt},
                        {R"({"token":"t3","segr)", std::nullopt}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.conteudo);
    AmbienteTemporario::escrever(amb.maquina() / "implantacao", caso.conteudo);
    auto lida = ler_implantacao();
    ASSERT_EQ(lida.has_value(), caso.token.has_value());
    if (lida) {
      EXPECT_EQ(lida->token.texto(), *caso.token);
      EXPECT_TRUE(lida->segredo_org_hex.empty());
    }
  }
  apagar_implantacao();
  EXPECT_FALSE(fs::exists(amb.maquina() / "implantacao"));
}

TEST(EstadoDaMaquina, MarcaDeSessaoEViewersAtivos) {
  AmbienteTemporario amb;
  CapturaDeLog log;
  EXPECT_FALSE(sessao_em_curso());
  marcar_sessao_em_curso(false);
  EXPECT_EQ(log.linhas().size(), 0u);
  marcar_sessao_em_curso(true);
  EXPECT_EQ(AmbienteTemporario::ler(amb.maquina() / "sessao-em-curso"), "1");
  EXPECT_TRUE(sessao_em_curso());
  marcar_sessao_em_curso(false);
  EXPECT_FALSE(sessao_em_curso());
  ++viewers_ativos;
  EXPECT_TRUE(sessao_em_curso());
  --viewers_ativos;
}

TEST(Credencial, SenhaNormalizadaOutroIdELegadaMigradaUmaVez) {
  AmbienteTemporario amb;
  CapturaDeLog log;
  const auto maquina = id(123456789);
  ASSERT_TRUE(gravar_credencial_da_senha("  Minha Senha Longa ", maquina));
  auto arquivo = amb.maquina() / "credencial_nao_assistida.json";
  EXPECT_EQ(modo(arquivo), 0600u);
  testes::espera_credencial_da_senha("minhasenhalonga", maquina);

  EXPECT_EQ(carregar_credencial(id(111111111)).has_value(), false);
  EXPECT_EQ(log.contar("guardado=123456789 atual=111111111"), 1u);
  EXPECT_TRUE(fs::exists(arquivo));

  // 62 digits: none, silently.
  AmbienteTemporario::escrever(arquivo, R"({"id":123456789,"segredo_hex":")" + std::string(62, 'a') +
                                            R"(","origem":"senha"})");
  auto antes = log.linhas().size();
  EXPECT_FALSE(carregar_credencial(maquina));
  EXPECT_EQ(log.linhas().size(), antes);

  // Blank legacy password: neither migrated nor removed.
  auto legada = amb.config() / "senha_nao_assistida";
  AmbienteTemporario::escrever(legada, " \n ");
  EXPECT_FALSE(carregar_credencial(maquina));
  EXPECT_TRUE(fs::exists(legada));

  AmbienteTemporario::escrever(legada, "senha antiga em claro\n");
  ASSERT_TRUE(carregar_credencial(maquina));
  EXPECT_FALSE(fs::exists(legada));
  ASSERT_TRUE(carregar_credencial(maquina));
  EXPECT_EQ(log.contar("credencial não-assistida migrada"), 1u);

  apagar_credencial();
  EXPECT_FALSE(fs::exists(arquivo));
  apagar_credencial();
}

TEST(Credencial, ArquivosAntigosVemParaAMaquina) {
  AmbienteTemporario amb;
  const auto maquina = id(222333444);
  ASSERT_TRUE(gravar_credencial_da_senha("uma senha qualquer", maquina));
  auto texto = AmbienteTemporario::ler(amb.maquina() / "credencial_nao_assistida.json");
  fs::remove(amb.maquina() / "credencial_nao_assistida.json");
  AmbienteTemporario::escrever(amb.dados_locais() / "credencial_nao_assistida.json", texto);
  AmbienteTemporario::escrever(amb.config() / "implantacao", "tok");
  EXPECT_TRUE(carregar_credencial(maquina));
  EXPECT_FALSE(fs::exists(amb.dados_locais() / "credencial_nao_assistida.json"));
  EXPECT_EQ(AmbienteTemporario::ler(amb.maquina() / "implantacao"), "tok");
  EXPECT_EQ(modo(amb.maquina() / "implantacao"), 0600u);
}

TEST(AjustesDoUsuario, ValoresFlagsEPastaDeArquivos) {
  AmbienteTemporario amb;
  salvar_servidor("  wss://exemplo:8443  ");
  EXPECT_EQ(AmbienteTemporario::ler(amb.config() / "servidor"), "  wss://exemplo:8443  ");
  EXPECT_EQ(ler_servidor(), "wss://exemplo:8443");

  AmbienteTemporario::escrever(amb.config() / "so_favoritos", "0");
  EXPECT_TRUE(so_favoritos());
  definir_so_favoritos(false);
  EXPECT_FALSE(so_favoritos());

  gravar_cert_confiado("/etc/ca.pem");
  EXPECT_EQ(ler_cert_confiado(), fs::path("/etc/ca.pem"));
  gravar_cert_confiado("   ");
  EXPECT_EQ(ler_cert_confiado(), std::nullopt);
  desligar_auto_aceitar();

  // Neither a chosen folder nor Downloads: "recebidos", owner-only.
  EXPECT_EQ(pasta_de_arquivos(), amb.dados() / "recebidos");
  EXPECT_EQ(modo(amb.dados() / "recebidos"), 0700u);
  fs::create_directories(amb.raiz() / "casa" / "Downloads");
  EXPECT_EQ(pasta_de_arquivos(), amb.raiz() / "casa" / "Downloads");
  auto escolhida = amb.raiz() / "escolhida";
  fs::create_directories(escolhida);
  definir_pasta_de_arquivos(escolhida);
  EXPECT_EQ(pasta_de_arquivos(), escolhida);
  fs::remove(escolhida);
  EXPECT_EQ(ler_pasta_de_arquivos(), std::nullopt);
  EXPECT_EQ(pasta_de_arquivos(), amb.raiz() / "casa" / "Downloads");

  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(pasta_de_arquivos(), std::nullopt);
}

}  // namespace
}  // namespace qor::app
