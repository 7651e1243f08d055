#pragma once
// The one error of the session safeguards: the policy, its file and the
// audit trail's file. I/O, TOML and hashing failures keep their own words
// after the Portuguese prefix.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qor::session {

struct ConfigError {
  enum class Tipo {
    Leitura,
    Gravacao,
    Malformada,
    Serializacao,
    HashDaSenha,
    SemSenhaFixa,
    SenhaCurta,
    SemListaDePermitidos,
    LimiteInvalido,
    GravacaoDaAuditoria,
  } tipo;
  std::filesystem::path caminho;  // Leitura, Gravacao, Malformada, GravacaoDaAuditoria
  std::string causa;              // the I/O, TOML or hashing error's text
  int codigo = 0;                 // errno of an I/O error, 0 otherwise
  std::uint64_t tamanho = 0;      // SenhaCurta
  std::uint64_t minimo = 0;       // SenhaCurta
  std::string campo;              // LimiteInvalido
  std::uint64_t valor = 0;        // LimiteInvalido
  std::string regra;              // LimiteInvalido

  static ConfigError leitura(std::filesystem::path caminho, int codigo);
  static ConfigError leitura(std::filesystem::path caminho, std::string causa);
  static ConfigError gravacao(std::filesystem::path caminho, int codigo);
  static ConfigError malformada(std::filesystem::path caminho, std::string causa);
  static ConfigError serializacao(std::string causa);
  static ConfigError hash_da_senha(std::string causa);
  static ConfigError sem_senha_fixa();
  static ConfigError senha_curta(std::uint64_t tamanho, std::uint64_t minimo);
  static ConfigError sem_lista_de_permitidos();
  static ConfigError limite_invalido(std::string campo, std::uint64_t valor, std::string regra);
  static ConfigError gravacao_da_auditoria(std::filesystem::path caminho, int codigo);

  std::string texto() const;
  friend bool operator==(const ConfigError&, const ConfigError&) = default;
};

}  // namespace qor::session
