/*
 * Checks, stores and answers questions about a machine's session policy. Loading reads the text,
 * checks its encoding, converts it from TOML and then validates it; saving validates first and
 * converts and writes afterwards. The fixed password enters through its own method, which puts an
 * Argon2id hash in the field that validation later requires for unattended access. The peer lists
 * are consulted separately, one peer at a time.
 */
#include "qor-session/session_config.hpp"

#include <sodium.h>

#include <algorithm>
#include <cerrno>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-session/utf8.hpp"

namespace qor::session {
namespace {

// Argon2id, version 19, 19456 KiB, 2 passes, 1 lane, 32-byte output: the
// parameters every stored fixed password uses.
constexpr unsigned long long kPassesArgon2 = 2;
// libsodium takes the memory limit in bytes: 19456 * 1024 = 19922944.
constexpr std::size_t kMemoriaArgon2 = 19456u * 1024u;

bool contem(const std::vector<proto::PeerId>& lista, proto::PeerId peer) {
  return std::find(lista.begin(), lista.end(), peer) != lista.end();
}

}  // namespace

std::expected<void, ConfigError> SessionConfig::validar() const {
  if (limites.max_tentativas == 0)
    return std::unexpected(ConfigError::limite_invalido(
        "max_tentativas", 0, "pelo menos 1; zero bloquearia todo mundo já na primeira tentativa"));
  if (limites.backoff_base_segundos == 0)
    return std::unexpected(ConfigError::limite_invalido(
        "backoff_base_segundos", 0, "pelo menos 1; backoff de zero segundos é o mesmo que não ter bloqueio"));
  // Equal values pass, so base 30 with maximum 30 is valid and maximum 29 is refused.
  if (limites.backoff_maximo_segundos < limites.backoff_base_segundos)
    return std::unexpected(ConfigError::limite_invalido("backoff_maximo_segundos",
                                                        limites.backoff_maximo_segundos,
                                                        "maior ou igual a backoff_base_segundos"));
  if (limites.max_sessoes_simultaneas == 0)
    return std::unexpected(ConfigError::limite_invalido("max_sessoes_simultaneas", 0,
                                                        "pelo menos 1; zero torna o host inalcançável"));
  if (politica == AccessPolicy::unattended_fixed_password) {
    if (!senha_nao_supervisionada) return std::unexpected(ConfigError::sem_senha_fixa());
    // Nobody is at the machine to refuse a stranger: the fixed password must
    // not be the only thing between any peer and the screen.
    if (controle_de_peers != ControleDePeers::somente_lista || peers_permitidos.empty())
      return std::unexpected(ConfigError::sem_lista_de_permitidos());
  }
  return {};
}

// The field is assigned only after hashing succeeds, so a failed call leaves an earlier hash in
// place.
std::expected<void, ConfigError> SessionConfig::definir_senha_fixa(std::string_view senha) {
  // The minimum counts characters, not bytes: six two-byte letters fill 12 bytes but count as 6
  // and are refused.
  std::size_t n = caracteres(senha);
  if (n < kMinimoDaSenhaFixa) return std::unexpected(ConfigError::senha_curta(n, kMinimoDaSenhaFixa));
  // sodium_init returns 1 when the library is already initialized, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return std::unexpected(ConfigError::hash_da_senha("a libsodium não inicializou"));
  // libsodium draws the 16-byte salt from the system's secure source and
  // writes the PHC string with it.
  char phc[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(phc, senha.data(), senha.size(), kPassesArgon2, kMemoriaArgon2,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::unexpected(ConfigError::hash_da_senha("o Argon2id falhou (memória insuficiente?)"));
  senha_nao_supervisionada = std::string(phc);
  return {};
}

// The block list is consulted first, so a peer in both lists is refused. With `somente_lista`, an
// empty allow-list admits nobody.
bool SessionConfig::peer_permitido(proto::PeerId peer) const {
  if (contem(peers_bloqueados, peer)) return false;
  if (controle_de_peers == ControleDePeers::qualquer_um) return true;
  return contem(peers_permitidos, peer);
}

std::expected<SessionConfig, ConfigError> SessionConfig::carregar(const std::filesystem::path& caminho) {
  auto texto = ler_arquivo(caminho);
  if (!texto) {
    // Only a missing file means defaults; a permission or read error is reported, so a policy that
    // exists is not silently replaced by the default one.
    if (texto.error().codigo == ENOENT) return padrao();
    return std::unexpected(ConfigError::leitura(caminho, texto.error().codigo));
  }
  if (!utf8_valido(*texto))
    return std::unexpected(ConfigError::leitura(caminho, std::string("o arquivo não é texto UTF-8 válido")));
  auto politica = de_toml(*texto);
  if (!politica) return std::unexpected(ConfigError::malformada(caminho, politica.error().texto()));
  QOR_TRY(politica->validar());
  return std::move(*politica);
}

std::expected<void, ConfigError> SessionConfig::salvar(const std::filesystem::path& caminho) const {
  // Validation comes before any folder or file is touched.
  QOR_TRY(validar());
  auto texto = para_toml();
  if (!texto) return std::unexpected(ConfigError::serializacao(texto.error().texto()));
  // A bare file name has no parent, so there is no folder to create.
  if (caminho.has_parent_path()) {
    auto pastas = criar_pastas(caminho.parent_path());
    if (!pastas) return std::unexpected(ConfigError::gravacao(caminho, pastas.error().codigo));
  }
  auto temporario = caminho;
  // Replaces the last extension: "politica.toml" becomes "politica.toml.tmp" in the same folder.
  temporario.replace_extension("toml.tmp");
  auto escrito = escrever_atomico_via(caminho, temporario, *texto, kSomenteDono);
  if (!escrito) return std::unexpected(ConfigError::gravacao(caminho, escrito.error().codigo));
  return {};
}

}  // namespace qor::session
