/*
 * Builds the errors of the session's configuration and audit trail and words them for the user.
 * Each factory sets the kind and just the fields that kind needs, leaving the others at their
 * defaults; `texto` then chooses the sentence by kind and fills it from those fields. Equality
 * compares every field, so the same failure with another cause text is a different error.
 */
#include "qor-session/config_error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace qor::session {
namespace {

// Shared by the failures that come with an errno. The code arrives as a value, so later calls
// cannot change it, and the system's words are copied at once because strerror's buffer may be
// reused.
ConfigError com_caminho(ConfigError::Tipo tipo, std::filesystem::path caminho, int codigo) {
  ConfigError e{tipo};
  e.caminho = std::move(caminho);
  e.codigo = codigo;
  e.causa = std::strerror(codigo);
  return e;
}

}  // namespace

ConfigError ConfigError::leitura(std::filesystem::path caminho, int codigo) {
  return com_caminho(Tipo::Leitura, std::move(caminho), codigo);
}

// For a read failure described in words instead of by an errno; `codigo` stays 0. The type of the
// second argument selects the overload.
ConfigError ConfigError::leitura(std::filesystem::path caminho, std::string causa) {
  ConfigError e{Tipo::Leitura};
  e.caminho = std::move(caminho);
  e.causa = std::move(causa);
  return e;
}

ConfigError ConfigError::gravacao(std::filesystem::path caminho, int codigo) {
  return com_caminho(Tipo::Gravacao, std::move(caminho), codigo);
}

ConfigError ConfigError::malformada(std::filesystem::path caminho, std::string causa) {
  ConfigError e{Tipo::Malformada};
  e.caminho = std::move(caminho);
  e.causa = std::move(causa);
  return e;
}

ConfigError ConfigError::serializacao(std::string causa) {
  ConfigError e{Tipo::Serializacao};
  e.causa = std::move(causa);
  return e;
}

ConfigError ConfigError::hash_da_senha(std::string causa) {
  ConfigError e{Tipo::HashDaSenha};
  e.causa = std::move(causa);
  return e;
}

ConfigError ConfigError::sem_senha_fixa() { return ConfigError{Tipo::SemSenhaFixa}; }

// Both numbers have the same type, so the compiler will not notice a swap: the length found comes
// first, the minimum second. For example, (5, 12) reads "tem 5 caracteres, o mínimo é 12".
ConfigError ConfigError::senha_curta(std::uint64_t tamanho, std::uint64_t minimo) {
  ConfigError e{Tipo::SenhaCurta};
  e.tamanho = tamanho;
  e.minimo = minimo;
  return e;
}

ConfigError ConfigError::sem_lista_de_permitidos() { return ConfigError{Tipo::SemListaDePermitidos}; }

// With "max_tentativas", 0 and ">= 1", for example, `texto` gives "limite inválido: max_tentativas
// = 0, esperado >= 1".
ConfigError ConfigError::limite_invalido(std::string campo, std::uint64_t valor, std::string regra) {
  ConfigError e{Tipo::LimiteInvalido};
  e.campo = std::move(campo);
  e.valor = valor;
  e.regra = std::move(regra);
  return e;
}

ConfigError ConfigError::gravacao_da_auditoria(std::filesystem::path caminho, int codigo) {
  return com_caminho(Tipo::GravacaoDaAuditoria, std::move(caminho), codigo);
}

std::string ConfigError::texto() const {
  // There is no default case, so a compiler that warns about unhandled enum values can point here
  // when a kind is added.
  switch (tipo) {
    case Tipo::Leitura:
      return fmt::format("não foi possível ler a configuração em {}: {}", caminho.string(), causa);
    case Tipo::Gravacao:
      return fmt::format("não foi possível gravar a configuração em {}: {}", caminho.string(), causa);
    case Tipo::Malformada:
      return fmt::format("configuração malformada em {}: {}", caminho.string(), causa);
    case Tipo::Serializacao:
      return fmt::format("não foi possível serializar a configuração: {}", causa);
    case Tipo::HashDaSenha:
      return fmt::format("não foi possível derivar o hash da senha: {}", causa);
    case Tipo::SemSenhaFixa:
      // The quoted key and value are the spellings the policy file uses, so they have to change
      // together with the names in the TOML reader.
      return "a política de acesso não supervisionado exige uma senha fixa configurada; defina "
             "`senha_nao_supervisionada` ou volte para `prompt_and_password`";
    case Tipo::SenhaCurta:
      return fmt::format(
          "senha de acesso não supervisionado tem {} caracteres, o mínimo é {}; sem prompt de "
          "consentimento ela é a única barreira que resta",
          tamanho, minimo);
    case Tipo::SemListaDePermitidos:
      return "acesso não supervisionado exige lista de peers permitidos (`somente_lista`) com pelo "
             "menos uma entrada; liberar para qualquer peer sem nenhum humano na máquina deixa a senha "
             "fixa como única defesa";
    case Tipo::LimiteInvalido:
      return fmt::format("limite inválido: {} = {}, esperado {}", campo, valor, regra);
    // This kind leaves the switch for the return below, which also gives the function a result on
    // the path after the switch.
    case Tipo::GravacaoDaAuditoria:
      break;
  }
  return fmt::format("não foi possível gravar a trilha de auditoria em {}: {}", caminho.string(), causa);
}

}  // namespace qor::session
