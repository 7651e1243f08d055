#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-session/session_config.hpp"

namespace qor::session {
namespace {

constexpr std::string_view kPadrao = R"(politica = "prompt_and_password"
controle_de_peers = "qualquer_um"
peers_permitidos = []
peers_bloqueados = []

[limites]
max_tentativas = 5
backoff_base_segundos = 30
backoff_maximo_segundos = 3600
max_sessoes_simultaneas = 1
ocioso_ate_encerrar_segundos = 900
eventos_de_auditoria_em_memoria = 500

[clipboard]
host_para_viewer = "desligado"
viewer_para_host = "desligado"
limite_bytes = 3145728
)";

proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

SessionConfig ler(std::string_view texto) {
  auto c = SessionConfig::de_toml(texto);
  EXPECT_TRUE(c) << texto << "\n" << c.error().texto();
  return c ? *c : SessionConfig{};
}

std::string escrever(const SessionConfig& c) {
  auto t = c.para_toml();
  EXPECT_TRUE(t) << t.error().texto();
  return t ? *t : std::string{};
}

TEST(PoliticaToml, padrao_escreve_exatamente_o_layout_e_volta) {
  EXPECT_EQ(escrever(SessionConfig::padrao()), kPadrao);
  EXPECT_EQ(ler(kPadrao), SessionConfig::padrao());
  for (std::string_view vazio : {"", "\n\n", "# só comentários\n  # e mais um\n"})
    EXPECT_EQ(ler(vazio), SessionConfig::padrao()) << vazio;
}

TEST(PoliticaToml, linhas_da_senha_das_listas_e_do_caminho) {
  auto c = SessionConfig::padrao();
  c.senha_nao_supervisionada = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA";
  c.peers_permitidos = {id(555555555)};
  c.peers_bloqueados = {id(123456789), id(987654321)};
  c.arquivo_de_auditoria = std::filesystem::path(R"(D:\registros\auditoria.jsonl)");
  const std::string esperado = R"(politica = "prompt_and_password"
senha_nao_supervisionada = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA"
controle_de_peers = "qualquer_um"
peers_permitidos = ["555555555"]
peers_bloqueados = [
    "123456789",
    "987654321",
]
arquivo_de_auditoria = 'D:\registros\auditoria.jsonl'

[limites]
)";
  auto texto = escrever(c);
  EXPECT_EQ(texto.substr(0, esperado.size()), esperado);
  EXPECT_EQ(ler(texto), c);
}

TEST(PoliticaToml, cada_registro_volta_igual) {
  std::vector<std::string> caminhos = {
      "/var/log/qor/auditoria.jsonl", "/home/o'neil/auditoria.jsonl", R"(C:\a 'b'\c)", "com\ttab",
      R"(aspa " e 'apóstrofo' e \)",  "quebra\nde linha",             "controle\x01\x7f",  "ünïcødé/日本",
  };
  for (const auto& caminho : caminhos) {
    SessionConfig c;
    c.politica = AccessPolicy::unattended_fixed_password;
    c.senha_nao_supervisionada = caminho;  // any string goes through the same forms
    c.controle_de_peers = ControleDePeers::somente_lista;
    c.peers_permitidos = {id(100000000), id(999999999), id(100000000)};
    c.limites = {4294967295u, 1, UINT64_MAX, SIZE_MAX, 0, 0};
    c.clipboard = {ModoClipboard::manual, ModoClipboard::automatico, 0};
    c.arquivo_de_auditoria = caminho;
    auto texto = escrever(c);
    EXPECT_EQ(ler(texto), c) << texto;
  }
}

TEST(PoliticaToml, aceita_o_que_o_toml_le_como_o_mesmo_documento) {
  auto esperado = SessionConfig::padrao();
  esperado.limites.max_tentativas = 3;
  EXPECT_EQ(ler("[limites]\nmax_tentativas = 3\n"), esperado);
  EXPECT_EQ(ler("limites.max_tentativas = 3\n"), esperado);
  EXPECT_EQ(ler("limites = { max_tentativas = 0x3 }\n"), esperado);
  EXPECT_EQ(ler("\"limites\".'max_tentativas' = 0b11 # comentário\n"), esperado);

  auto clip = SessionConfig::padrao();
  clip.clipboard.limite_bytes = 1048576;
  EXPECT_EQ(ler("[clipboard]\nlimite_bytes = 1048576\n"), clip);
  EXPECT_EQ(ler("clipboard = { limite_bytes = 1_048_576 }\n"), clip);

  auto editado = ler(R"(# editado à mão
[clipboard]
limite_bytes = 0x300000
viewer_para_host = "manual"

[limites]
backoff_maximo_segundos = 0o7020  # 3600
)");
  auto e = SessionConfig::padrao();
  e.clipboard.viewer_para_host = ModoClipboard::manual;
  EXPECT_EQ(editado, e);
  EXPECT_EQ(escrever(editado).find('#'), std::string::npos);

  auto peers = ler(R"(peers_bloqueados = ["123 456 789", "123-456-789"])");
  ASSERT_EQ(peers.peers_bloqueados, (std::vector{id(123456789), id(123456789)}));
  EXPECT_NE(escrever(peers).find("peers_bloqueados = [\n    \"123456789\",\n    \"123456789\",\n]\n"),
            std::string::npos);

  auto grande = ler("[limites]\nbackoff_maximo_segundos = 18446744073709551615\n");
  EXPECT_EQ(grande.limites.backoff_maximo_segundos, UINT64_MAX);
  EXPECT_EQ(ler("limites.ocioso_ate_encerrar_segundos = 0xffff_ffff_ffff_ffff\n").limites.ocioso_ate_encerrar_segundos,
            UINT64_MAX);
  EXPECT_EQ(ler("limites.max_tentativas = 0\n").limites.max_tentativas, 0u);
  for (std::string_view alto : {"limites = { backoff_base_segundos = +18_446_744_073_709_551_615 }",
                                "limites.backoff_base_segundos = 0b1111111111111111111111111111111111111111111111111111111111111111",
                                "limites.backoff_base_segundos = 0o1777777777777777777777"})
    EXPECT_EQ(ler(alto).limites.backoff_base_segundos, UINT64_MAX) << alto;
  auto dois = ler("[limites]\nbackoff_base_segundos = 9223372036854775808\nbackoff_maximo_segundos = 9223372036854775809\n");
  EXPECT_EQ(dois.limites.backoff_base_segundos, 9223372036854775808u);
  EXPECT_EQ(dois.limites.backoff_maximo_segundos, 9223372036854775809u);
}

TEST(PoliticaToml, relatorio_completo_com_marcas) {
  struct Caso {
    std::string_view texto;
    std::string_view relatorio;
  };
  for (auto [texto, relatorio] : {
           Caso{"[limites]\nmax_tentativas = 4294967296\n",
                "TOML parse error at line 2, column 18\n"
                "  |\n"
                "2 | max_tentativas = 4294967296\n"
                "  |                  ^^^^^^^^^^\n"
                "invalid value: integer `4294967296`, expected u32\n"},
           Caso{"senha = \"x\"\n",
                "TOML parse error at line 1, column 1\n"
                "  |\n"
                "1 | senha = \"x\"\n"
                "  | ^^^^^\n"
                "unknown field `senha`, expected one of `politica`, `senha_nao_supervisionada`, "
                "`controle_de_peers`, `peers_permitidos`, `peers_bloqueados`, `limites`, `clipboard`, "
                "`arquivo_de_auditoria`\n"},
           Caso{"\n\n\n\n\n\n\n\n\n[limites]\nsenha = 1\r\n",
                "TOML parse error at line 11, column 1\n"
                "   |\n"
                "11 | senha = 1\n"
                "   | ^^^^^\n"
                "unknown field `senha`, expected one of `max_tentativas`, `backoff_base_segundos`, "
                "`backoff_maximo_segundos`, `max_sessoes_simultaneas`, `ocioso_ate_encerrar_segundos`, "
                "`eventos_de_auditoria_em_memoria`\n"},
           Caso{"pólítica = 1\ncontrole_de_peers = \"Qualquer_um\"\n",
                "TOML parse error at line 2, column 21\n"
                "  |\n"
                "2 | controle_de_peers = \"Qualquer_um\"\n"
                "  |                     ^^^^^^^^^^^^^\n"
                "unknown variant `Qualquer_um`, expected `somente_lista` or `qualquer_um`\n"},
           // Columns and carets count characters, not bytes.
           Caso{"clipboard = { \"ã\" = 1, host_para_viewer = \"sempre\" }\n",
                "TOML parse error at line 1, column 43\n"
                "  |\n"
                "1 | clipboard = { \"ã\" = 1, host_para_viewer = \"sempre\" }\n"
                "  |                                           ^^^^^^^^\n"
                "unknown variant `sempre`, expected one of `desligado`, `manual`, `automatico`\n"},
           Caso{"clipboard = { \"ã\" = 1 }\n",
                "TOML parse error at line 1, column 15\n"
                "  |\n"
                "1 | clipboard = { \"ã\" = 1 }\n"
                "  |               ^^^\n"
                "unknown field `ã`, expected one of `host_para_viewer`, `viewer_para_host`, `limite_bytes`\n"},
           Caso{"peers_permitidos = [\"ç\", \n\"123\"]\n",
                "TOML parse error at line 1, column 21\n"
                "  |\n"
                "1 | peers_permitidos = [\"ç\", \n"
                "  |                     ^^^\n"
                "ID de peer deve ter 9 dígitos, recebido \"ç\"\n"},
           // A value that runs past its line is marked to the end of the line.
           Caso{"limites = [\n  1,\n]\n",
                "TOML parse error at line 1, column 11\n"
                "  |\n"
                "1 | limites = [\n"
                "  |           ^\n"
                "invalid type: sequence, expected struct Limites\n"},
       }) {
    auto r = SessionConfig::de_toml(texto);
    ASSERT_FALSE(r) << texto;
    EXPECT_EQ(r.error().texto(), relatorio) << texto;
  }
}

TEST(PoliticaToml, causas_das_recusas) {
  struct Caso {
    std::string_view texto;
    std::string_view causa;
  };
  for (auto [texto, causa] : {
           Caso{"limites.max_tentativas = -1", "invalid value: integer `-1`, expected u32"},
           Caso{"limites.max_tentativas = 18446744073709551615",
                "invalid value: integer `18446744073709551615`, expected u32"},
           Caso{"limites.max_tentativas = 2.5", "invalid type: floating point `2.5`, expected u32"},
           Caso{"limites.backoff_base_segundos = true", "invalid type: boolean `true`, expected u64"},
           Caso{"limites.max_sessoes_simultaneas = \"1\"", "invalid type: string \"1\", expected usize"},
           Caso{"limites.ocioso_ate_encerrar_segundos = [1]", "invalid type: sequence, expected u64"},
           Caso{"limites.eventos_de_auditoria_em_memoria = {}", "invalid type: map, expected usize"},
           Caso{"clipboard.limite_bytes = 1979-05-27", "invalid type: map, expected usize"},
           Caso{"clipboard.limite_bytes = -9223372036854775808",
                "invalid value: integer `-9223372036854775808`, expected usize"},
           Caso{"politica = 1", "wanted string or table"},
           Caso{"politica = \"livre\"\nzeta = 1",
                "unknown variant `livre`, expected one of `prompt_and_password`, `password_only`, "
                "`unattended_fixed_password`"},
           Caso{"clipboard.host_para_viewer = \"Manual\"",
                "unknown variant `Manual`, expected one of `desligado`, `manual`, `automatico`"},
           Caso{"peers_bloqueados = [123456789]", "invalid type: integer `123456789`, expected a string"},
           Caso{"peers_bloqueados = [\"123456789\", 18446744073709551615]",
                "invalid type: integer `18446744073709551615`, expected a string"},
           Caso{"peers_bloqueados = \"123456789\"", "invalid type: string \"123456789\", expected a sequence"},
           Caso{"peers_bloqueados = [\"12345678\"]", "ID de peer deve ter 9 dígitos, recebido \"12345678\""},
           Caso{"peers_permitidos = [\"099999999\"]", "ID de peer fora da faixa válida: 99999999"},
           Caso{"senha_nao_supervisionada = 5", "invalid type: integer `5`, expected a string"},
           Caso{"arquivo_de_auditoria = false", "invalid type: boolean `false`, expected path string"},
           Caso{"limites = 5", "invalid type: integer `5`, expected struct Limites"},
           Caso{"clipboard = \"x\"", "invalid type: string \"x\", expected struct ClipboardConfig"},
       }) {
    auto r = SessionConfig::de_toml(texto);
    ASSERT_FALSE(r) << texto;
    EXPECT_EQ(r.error().causa, causa) << texto;
  }
  // Root keys are checked in byte order, not in the order written.
  auto abc = SessionConfig::de_toml("politica = \"livre\"\nabc = 1");
  ASSERT_FALSE(abc);
  EXPECT_TRUE(abc.error().causa.starts_with("unknown field `abc`")) << abc.error().causa;
  EXPECT_EQ(abc.error().linha, 2u);
}

TEST(PoliticaToml, erro_de_sintaxe_traz_a_posicao_do_leitor) {
  for (std::string_view texto : {"politica = \"a\"\npolitica = \"b\"\n", "[limites]\n[limites]\n", "x = \n",
                                 "limites.max_tentativas = 99999999999999999999999\n"}) {
    auto r = SessionConfig::de_toml(texto);
    ASSERT_FALSE(r) << texto;
    EXPECT_TRUE(r.error().texto().starts_with("TOML parse error at line ")) << r.error().texto();
    EXPECT_TRUE(r.error().texto().ends_with("^\n" + r.error().causa + "\n")) << r.error().texto();
  }
}

// Documents that once aborted the reader, ran it into undefined behaviour or
// out of stack: each is now a reading error.
TEST(PoliticaToml, arquivo_danificado_e_um_erro_e_nao_uma_queda) {
  struct Caso {
    std::string texto;
    std::string_view causa;
    std::uint32_t linha;
    std::uint32_t coluna;
  };
  std::string chave_funda;
  for (int i = 0; i < 200000; ++i) chave_funda += "a.";
  chave_funda += "b = 1\n";
  const Caso casos[] = {
      {"[#", "documento que o leitor de TOML não sabe ler (is_bare_key_character(*cp) || is_string_delimiter(*cp))",
       1, 1},
      {chave_funda, "chave de mais de 64 partes", 1, 130},
      {"a = \"\xc2\"", "o texto não é UTF-8 válido", 1, 6},
      {std::string((1 << 20) + 1, '#'), "arquivo de 1048577 bytes, acima do máximo de 1048576", 0, 0},
  };
  for (const auto& caso : casos) {
    auto r = SessionConfig::de_toml(caso.texto);
    ASSERT_FALSE(r) << caso.causa;
    EXPECT_EQ(r.error().causa, caso.causa);
    EXPECT_EQ(r.error().linha, caso.linha) << caso.causa;
    EXPECT_EQ(r.error().coluna, caso.coluna) << caso.causa;
  }
  // Characters in the holes of the reader's Unicode tables are simply not
  // what it looked for.
  for (std::string_view texto : {"\xc2\xa1", "politica = 1\nx = \xe3\x80\x81", "a = 1\xef\xbb\xbe"}) {
    auto r = SessionConfig::de_toml(texto);
    ASSERT_FALSE(r) << texto;
    EXPECT_TRUE(r.error().texto().starts_with("TOML parse error at line ")) << r.error().texto();
  }
  // What lies in strings and comments still reaches the reader, and a key of
  // 64 parts is still a key.
  auto c = ler("# ¡ção\narquivo_de_auditoria = \"/var/log/ação ¡\" # ¡\n");
  EXPECT_EQ(c.arquivo_de_auditoria, std::filesystem::path("/var/log/ação ¡"));
  std::string funda_aceita;
  for (int i = 0; i < 64; ++i) funda_aceita += "a.";
  auto r = SessionConfig::de_toml(funda_aceita + "b = 1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().causa.starts_with("unknown field `a`")) << r.error().causa;
}

TEST(PoliticaToml, caminho_que_nao_e_unicode_nao_se_escreve) {
  auto c = SessionConfig::padrao();
  c.arquivo_de_auditoria = std::filesystem::path(std::string("/tmp/\xff\xfe.jsonl"));
  auto t = c.para_toml();
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().texto(), "path contains invalid UTF-8 characters");
}

class ArquivoDePolitica : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/qor-politica-XXXXXX";
    pasta_ = ::mkdtemp(modelo);
  }
  void TearDown() override { std::filesystem::remove_all(pasta_); }

  static void gravar(const std::filesystem::path& p, std::string_view texto) {
    std::ofstream(p, std::ios::binary) << texto;
  }

  std::filesystem::path pasta_;
};

TEST_F(ArquivoDePolitica, sem_arquivo_nem_pasta_e_o_padrao) {
  EXPECT_EQ(*SessionConfig::carregar(pasta_ / "politica.toml"), SessionConfig::padrao());
  EXPECT_EQ(*SessionConfig::carregar(pasta_ / "nao" / "existe" / "politica.toml"), SessionConfig::padrao());
}

TEST_F(ArquivoDePolitica, falhas_de_leitura) {
  auto pasta = SessionConfig::carregar(pasta_);
  ASSERT_FALSE(pasta);
  EXPECT_EQ(pasta.error().tipo, ConfigError::Tipo::Leitura);
  EXPECT_EQ(pasta.error().caminho, pasta_);

  auto caminho = pasta_ / "politica.toml";
  gravar(caminho, "politica = \"password_only\" # \xff\n");
  auto binario = SessionConfig::carregar(caminho);
  ASSERT_FALSE(binario);
  EXPECT_EQ(binario.error().tipo, ConfigError::Tipo::Leitura);

  gravar(caminho, "[limites]\nmax_tentativas = 4294967296\n");
  auto malformada = SessionConfig::carregar(caminho);
  ASSERT_FALSE(malformada);
  EXPECT_EQ(malformada.error().texto(),
            "configuração malformada em " + caminho.string() +
                ": TOML parse error at line 2, column 18\n  |\n2 | max_tentativas = 4294967296\n"
                "  |                  ^^^^^^^^^^\ninvalid value: integer `4294967296`, expected u32\n");

  gravar(caminho, "limites.backoff_maximo_segundos = 18446744073709551615\n");
  EXPECT_EQ(SessionConfig::carregar(caminho)->limites.backoff_maximo_segundos, UINT64_MAX);
  gravar(caminho, "[limites]\nmax_tentativas = 0\n");
  EXPECT_EQ(SessionConfig::carregar(caminho).error().tipo, ConfigError::Tipo::LimiteInvalido);
  gravar(caminho, "limites.backoff_maximo_segundos = 18446744073709551615\nlimites.backoff_base_segundos = 0\n");
  EXPECT_EQ(SessionConfig::carregar(caminho).error().campo, "backoff_base_segundos");
  gravar(caminho, "politica = \"unattended_fixed_password\"\n");
  EXPECT_EQ(SessionConfig::carregar(caminho).error().tipo, ConfigError::Tipo::SemSenhaFixa);
}

TEST_F(ArquivoDePolitica, salvar_e_carregar) {
  auto caminho = pasta_ / "a" / "b" / "politica.toml";
  auto c = SessionConfig::padrao();
  c.peers_bloqueados = {id(123456789)};
  c.limites.ocioso_ate_encerrar_segundos = 600;
  c.arquivo_de_auditoria = pasta_ / "it's here" / "auditoria.jsonl";
  ASSERT_TRUE(c.salvar(caminho));
  EXPECT_EQ(*SessionConfig::carregar(caminho), c);
  EXPECT_EQ(*qor::ler_arquivo(caminho), *c.para_toml());
  struct stat st{};
  ::stat(caminho.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::stat((pasta_ / "a").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "a" / "b" / "politica.toml.tmp"));
}

TEST_F(ArquivoDePolitica, salvar_que_falha_nao_toca_no_arquivo) {
  auto caminho = pasta_ / "politica.toml";
  ASSERT_TRUE(SessionConfig::padrao().salvar(caminho));
  const auto antigo = *qor::ler_arquivo(caminho);
  auto novo = SessionConfig::padrao();
  novo.politica = AccessPolicy::password_only;

  // Invalid: refused before the disk is touched, folders included.
  auto invalida = novo;
  invalida.limites.max_sessoes_simultaneas = 0;
  EXPECT_EQ(invalida.salvar(pasta_ / "nova" / "politica.toml").error().tipo, ConfigError::Tipo::LimiteInvalido);
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "nova"));

  auto nao_unicode = novo;
  nao_unicode.arquivo_de_auditoria = std::filesystem::path(std::string("\xc3("));
  EXPECT_EQ(nao_unicode.salvar(caminho).error().tipo, ConfigError::Tipo::Serializacao);
  EXPECT_EQ(*qor::ler_arquivo(caminho), antigo);
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "politica.toml.tmp"));

  // The temporary cannot be written: the old file stays, the error names the target.
  std::filesystem::create_directory(pasta_ / "politica.toml.tmp");
  auto r = novo.salvar(caminho);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().tipo, ConfigError::Tipo::Gravacao);
  EXPECT_EQ(r.error().caminho, caminho);
  EXPECT_EQ(*qor::ler_arquivo(caminho), antigo);

  // Any extension gives way to "toml.tmp".
  std::filesystem::create_directory(pasta_ / "outra.toml.tmp");
  EXPECT_EQ(novo.salvar(pasta_ / "outra.conf").error().tipo, ConfigError::Tipo::Gravacao);
  ASSERT_TRUE(novo.salvar(pasta_ / "sem_extensao"));
  EXPECT_EQ(*SessionConfig::carregar(pasta_ / "sem_extensao"), novo);
}

}  // namespace
}  // namespace qor::session
