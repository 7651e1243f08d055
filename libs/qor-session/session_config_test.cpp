/*
 * Checks the policy's defaults, validation rules, password hashing and peer decisions, and the
 * exact wording of its errors. The validation and error-text tests run tables of cases, while the
 * others change one configuration step by step, so the order of their statements matters. No test
 * here reads or writes a policy file; the paths in the error cases only feed the messages.
 */
#include "qor-session/session_config.hpp"

#include <sodium.h>

#include <functional>

#include <gtest/gtest.h>

namespace qor::session {
namespace {

// Dereferences the result without checking it, so the number must be one that `novo` accepts.
proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

TEST(SessionConfig, padrao) {
  auto c = SessionConfig::padrao();
  EXPECT_EQ(c.politica, AccessPolicy::prompt_and_password);
  EXPECT_FALSE(c.senha_nao_supervisionada);
  EXPECT_EQ(c.controle_de_peers, ControleDePeers::qualquer_um);
  EXPECT_TRUE(c.peers_permitidos.empty());
  EXPECT_TRUE(c.peers_bloqueados.empty());
  // The values follow the declaration order of `Limites`; a field inserted in the middle shifts
  // them.
  EXPECT_EQ(c.limites, (Limites{5, 30, 3600, 1, 900, 500}));
  EXPECT_EQ(c.clipboard, (ClipboardConfig{ModoClipboard::desligado, ModoClipboard::desligado, 3145728}));
  EXPECT_FALSE(c.arquivo_de_auditoria);
  EXPECT_TRUE(c.validar());
}

// Each case starts from the valid default policy and changes only what it needs, so the expected
// text can be traced to that change. The full message is compared, which ties these cases to the
// wording in `validar` as well as to its rules.
TEST(SessionConfig, validar_relata_a_primeira_regra_quebrada) {
  struct Caso {
    const char* nome;
    std::function<void(SessionConfig&)> mudar;
    std::string_view texto;  // empty: valid
  };
  // Shared by two cases: an open peer control and an empty allow-list break the same rule and give
  // the same error.
  const std::string_view sem_lista =
      "acesso não supervisionado exige lista de peers permitidos (`somente_lista`) com pelo menos uma "
      "entrada; liberar para qualquer peer sem nenhum humano na máquina deixa a senha fixa como única defesa";
  const Caso casos[] = {
      {"tentativas 0", [](auto& c) { c.limites.max_tentativas = 0; },
       "limite inválido: max_tentativas = 0, esperado pelo menos 1; zero bloquearia todo mundo já na primeira "
       "tentativa"},
      {"só a primeira",
       [](auto& c) {
         // Two rules are broken at once; the expected text names only the attempts limit because
         // `validar` checks it before the session limit.
         c.limites.max_tentativas = 0;
         c.limites.max_sessoes_simultaneas = 0;
       },
       "limite inválido: max_tentativas = 0, esperado pelo menos 1; zero bloquearia todo mundo já na primeira "
       "tentativa"},
      {"base 0", [](auto& c) { c.limites.backoff_base_segundos = 0; },
       "limite inválido: backoff_base_segundos = 0, esperado pelo menos 1; backoff de zero segundos é o mesmo que "
       "não ter bloqueio"},
      {"máximo abaixo", [](auto& c) { c.limites.backoff_maximo_segundos = 29; },
       "limite inválido: backoff_maximo_segundos = 29, esperado maior ou igual a backoff_base_segundos"},
      {"máximo igual", [](auto& c) { c.limites.backoff_maximo_segundos = 30; }, ""},
      {"sessões 0", [](auto& c) { c.limites.max_sessoes_simultaneas = 0; },
       "limite inválido: max_sessoes_simultaneas = 0, esperado pelo menos 1; zero torna o host inalcançável"},
      {"ocioso e memória 0",
       [](auto& c) {
         // Zero is accepted for these two limits: `validar` does not look at them.
         c.limites.ocioso_ate_encerrar_segundos = 0;
         c.limites.eventos_de_auditoria_em_memoria = 0;
       },
       ""},
      {"sem senha fixa", [](auto& c) { c.politica = AccessPolicy::unattended_fixed_password; },
       "a política de acesso não supervisionado exige uma senha fixa configurada; defina "
       "`senha_nao_supervisionada` ou volte para `prompt_and_password`"},
      {"só senha, sem senha fixa", [](auto& c) { c.politica = AccessPolicy::password_only; }, ""},
      {"não supervisionado aberto a qualquer um",
       [](auto& c) {
         // Peer control keeps its default, `qualquer_um`, so the case gets past the password check
         // and fails at the list rule.
         c.politica = AccessPolicy::unattended_fixed_password;
         // `validar` checks only that a hash is present, so this text need not be a real PHC
         // string.
         c.senha_nao_supervisionada = "$argon2id$...";
       },
       sem_lista},
      {"não supervisionado com lista vazia",
       [](auto& c) {
         c.politica = AccessPolicy::unattended_fixed_password;
         c.senha_nao_supervisionada = "$argon2id$...";
         // Restricting access to the list is not enough while the list is empty.
         c.controle_de_peers = ControleDePeers::somente_lista;
       },
       sem_lista},
      {"não supervisionado com lista",
       [](auto& c) {
         c.politica = AccessPolicy::unattended_fixed_password;
         c.senha_nao_supervisionada = "$argon2id$...";
         c.controle_de_peers = ControleDePeers::somente_lista;
         // One allowed peer is enough to complete the unattended policy: hash present, list
         // enforced, list not empty.
         c.peers_permitidos = {id(123456789)};
       },
       ""},
  };
  for (const auto& caso : casos) {
    // A fresh configuration per case keeps one case's changes out of the next.
    auto c = SessionConfig::padrao();
    caso.mudar(c);
    auto r = c.validar();
    if (caso.texto.empty()) {
      EXPECT_TRUE(r) << caso.nome << ": " << r.error().texto();
    } else {
      // ASSERT rather than EXPECT, because the next line reads the error, which exists only when
      // validation failed.
      ASSERT_FALSE(r) << caso.nome;
      EXPECT_EQ(r.error().texto(), caso.texto) << caso.nome;
    }
  }
}

// Follows one configuration through two refused passwords and two accepted ones, checking what the
// field holds after each stage.
TEST(SessionConfig, senha_fixa_guarda_so_o_hash) {
  auto c = SessionConfig::padrao();
  // Eleven characters, one below the minimum of 12.
  auto curta = c.definir_senha_fixa("12345678901");
  ASSERT_FALSE(curta);
  EXPECT_EQ(curta.error().texto(),
            "senha de acesso não supervisionado tem 11 caracteres, o mínimo é 12; sem prompt de consentimento ela "
            "é a única barreira que resta");
  // Twelve bytes, but six characters.
  auto poucos = c.definir_senha_fixa("çãçãçã");
  ASSERT_FALSE(poucos);
  EXPECT_EQ(poucos.error().tamanho, 6u);
  // Neither refused password left anything in the field.
  EXPECT_FALSE(c.senha_nao_supervisionada);

  ASSERT_TRUE(c.definir_senha_fixa("cavalo-bateria"));
  ASSERT_TRUE(c.senha_nao_supervisionada);
  const std::string primeiro = *c.senha_nao_supervisionada;
  // The prefix pins the algorithm, version and cost: m is in KiB, t is the passes and p the lanes.
  // Changing the constants in the hashing code breaks this check.
  EXPECT_TRUE(primeiro.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << primeiro;
  EXPECT_EQ(primeiro.find("cavalo"), std::string::npos);
  // 14 is the password's length in bytes: six for "cavalo", one for the hyphen, seven for
  // "bateria".
  EXPECT_EQ(crypto_pwhash_str_verify(primeiro.c_str(), "cavalo-bateria", 14), 0);
  // Differs from the accepted password only in the case of its last letter.
  EXPECT_NE(crypto_pwhash_str_verify(primeiro.c_str(), "cavalo-bateriA", 14), 0);
  // Setting a password does not switch the machine to unattended access; the policy must be
  // changed separately.
  EXPECT_EQ(c.politica, AccessPolicy::prompt_and_password);

  // A fresh salt each time.
  ASSERT_TRUE(c.definir_senha_fixa("cavalo-bateria"));
  // The same password gives a different string, so hashes cannot be compared for equality to check
  // a password.
  EXPECT_NE(*c.senha_nao_supervisionada, primeiro);
}

TEST(SessionConfig, peer_permitido) {
  auto c = SessionConfig::padrao();
  c.peers_bloqueados = {id(111111111)};
  // The first peer is in both lists on purpose, to show that blocking wins.
  c.peers_permitidos = {id(111111111), id(222222222)};
  EXPECT_FALSE(c.peer_permitido(id(111111111)));
  // In neither list, yet admitted, because the default control lets in any peer that is not
  // blocked.
  EXPECT_TRUE(c.peer_permitido(id(333333333)));
  c.controle_de_peers = ControleDePeers::somente_lista;
  EXPECT_FALSE(c.peer_permitido(id(111111111)));
  EXPECT_TRUE(c.peer_permitido(id(222222222)));
  // The same unlisted peer is refused once only the list counts.
  EXPECT_FALSE(c.peer_permitido(id(333333333)));
  c.peers_permitidos.clear();
  // An emptied allow-list admits nobody; it does not mean "no restriction".
  EXPECT_FALSE(c.peer_permitido(id(222222222)));
}

// Compares whole messages. The errno cases end with the system's own English description, and the
// malformed case keeps the line break of the cause it was given.
TEST(ConfigError, textos) {
  struct Caso {
    ConfigError erro;
    std::string_view texto;
  };
  for (const auto& [erro, texto] : {
           Caso{ConfigError::leitura("/x/politica.toml", ENOENT),
                "não foi possível ler a configuração em /x/politica.toml: No such file or directory"},
           Caso{ConfigError::gravacao("/x/politica.toml", EACCES),
                "não foi possível gravar a configuração em /x/politica.toml: Permission denied"},
           Caso{ConfigError::malformada("p.toml", "causa\n"), "configuração malformada em p.toml: causa\n"},
           Caso{ConfigError::serializacao("path contains invalid UTF-8 characters"),
                "não foi possível serializar a configuração: path contains invalid UTF-8 characters"},
           Caso{ConfigError::hash_da_senha("sem memória"), "não foi possível derivar o hash da senha: sem memória"},
           Caso{ConfigError::gravacao_da_auditoria("/a/auditoria.jsonl", ENOENT),
                "não foi possível gravar a trilha de auditoria em /a/auditoria.jsonl: No such file or directory"},
       }) {
    EXPECT_EQ(erro.texto(), texto);
  }
}

}  // namespace
}  // namespace qor::session
