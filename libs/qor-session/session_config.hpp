#pragma once
// A machine's session policy: who may open a session on it and under which
// limits. A plain value; nothing here keeps state or a file open. The file
// form (politica.toml) is the TOML layout written by `para_toml`; a policy
// that `carregar` returns or `salvar` writes has passed `validar`.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor-proto/peer_id.hpp"
#include "qor-session/clipboard_config.hpp"
#include "qor-session/config_error.hpp"

namespace qor::session {

enum class AccessPolicy : std::uint8_t {
  prompt_and_password = 0,        // the person at the host is asked, and the password required
  password_only = 1,              // the password alone admits
  unattended_fixed_password = 2,  // nobody is asked; the fixed password admits
};

enum class ControleDePeers : std::uint8_t {
  somente_lista = 0,  // only peers in the allow-list
  qualquer_um = 1,    // any peer not blocked
};

struct Limites {
  std::uint32_t max_tentativas = 5;  // wrong passwords from one source before its lockout
  std::uint64_t backoff_base_segundos = 30;
  std::uint64_t backoff_maximo_segundos = 3600;
  std::size_t max_sessoes_simultaneas = 1;
  std::uint64_t ocioso_ate_encerrar_segundos = 900;
  std::size_t eventos_de_auditoria_em_memoria = 500;

  friend bool operator==(const Limites&, const Limites&) = default;
};

inline constexpr std::size_t kMinimoDaSenhaFixa = 12;  // characters

// The TOML reader's or writer's error. A reader error's text is the whole
// report: position, the offending line with carets under the key or value,
// and the cause; a writer error's text is its cause alone.
struct ErroDoToml {
  std::string causa;
  std::uint32_t linha = 0;  // reader errors: counted from 1
  std::uint32_t coluna = 0; // in characters, from 1
  std::string mensagem;

  const std::string& texto() const { return mensagem; }
};

struct SessionConfig {
  AccessPolicy politica = AccessPolicy::prompt_and_password;
  // The PHC string (Argon2id) of the fixed unattended password; never the
  // password itself.
  std::optional<std::string> senha_nao_supervisionada;
  ControleDePeers controle_de_peers = ControleDePeers::qualquer_um;
  std::vector<proto::PeerId> peers_permitidos;
  std::vector<proto::PeerId> peers_bloqueados;  // wins over everything else
  Limites limites;
  ClipboardConfig clipboard;
  std::optional<std::filesystem::path> arquivo_de_auditoria;

  static SessionConfig padrao() { return {}; }

  // The checks, in order; the first that fails is the answer.
  std::expected<void, ConfigError> validar() const;
  // Hashes the password with a fresh salt and keeps only the hash; saves
  // nothing and leaves `politica` alone.
  std::expected<void, ConfigError> definir_senha_fixa(std::string_view senha);
  bool peer_permitido(proto::PeerId peer) const;

  // Pure conversions of the file's text; neither validates.
  static std::expected<SessionConfig, ErroDoToml> de_toml(std::string_view texto);
  std::expected<std::string, ErroDoToml> para_toml() const;

  // A missing file (or folder) gives the default policy.
  static std::expected<SessionConfig, ConfigError> carregar(const std::filesystem::path& caminho);
  // Validates, then replaces the file through a sibling "<name>.toml.tmp";
  // after a failure the old file is as it was.
  std::expected<void, ConfigError> salvar(const std::filesystem::path& caminho) const;

  friend bool operator==(const SessionConfig&, const SessionConfig&) = default;
};

}  // namespace qor::session
