#pragma once
// What the registry hands the session log when a session ends: one record
// per finished session. The registry runs without a log (the window's local
// server, a server without accounts); a server with an account store
// attaches one with Registry::com_registro.
#include <cstdint>
#include <optional>
#include <string>

#include "qor-proto/endereco.hpp"
#include "qor-proto/peer_id.hpp"

namespace qor::signal {

struct SessaoRegistrada {
  std::uint64_t sessao = 0;
  proto::PeerId de;    // the initiator
  proto::PeerId para;  // the target
  std::optional<proto::EnderecoIp> ip_de;
  std::uint64_t inicio = 0;    // Unix seconds, when the server created the session
  std::uint64_t segundos = 0;  // how long it lasted
  bool aceita = false;
  std::string fim;  // "normal", "recusada", "peer_saiu" or "carencia_estourada"
  // The account and enrolment details, filled only by a server with an account store.
  std::optional<std::string> usuario_de;
  std::optional<std::string> usuario_de_id;
  std::optional<std::string> org;
  std::optional<std::string> nome_de;
  std::optional<std::string> nome_para;
  friend bool operator==(const SessaoRegistrada&, const SessaoRegistrada&) = default;
};

// The session log's handle as the registry sees it. `anotar` is called with
// the registry's lock held: it must not call back into the registry, and it
// logs its own failures instead of returning them.
class RegistroDeSessoes {
 public:
  virtual ~RegistroDeSessoes() = default;
  virtual void anotar(const SessaoRegistrada& s) = 0;
};

}  // namespace qor::signal
