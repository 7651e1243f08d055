#pragma once
// What a running session and the window that started it say to each other:
// the session's reports (`EventoDaSessao`, moved into the channel; the window
// owns them afterwards) and the window's transfer requests.
#include <cstdint>
#include <string>
#include <variant>

#include "qor-control/mensagem.hpp"
#include "qor-session/auditoria.hpp"

namespace qor::host {

struct EventoDaSessao {
  // Every audited action, before it is written to the trail.
  struct Auditoria {
    session::AcaoAuditada acao;
    friend bool operator==(const Auditoria&, const Auditoria&) = default;
  };
  struct Chat {
    std::string texto;  // a line from the viewer
    friend bool operator==(const Chat&, const Chat&) = default;
  };
  struct Aviso {
    std::string texto;  // for the person at the host
    friend bool operator==(const Aviso&, const Aviso&) = default;
  };
  struct Progresso {
    std::string nome;
    control::TransferId id;
    std::uint64_t total = 0;
    std::uint64_t feito = 0;
    bool recebido = false;  // true: coming from the viewer
    friend bool operator==(const Progresso&, const Progresso&) = default;
  };
  struct Fim {
    control::TransferId id;
    std::string texto;  // empty when the transfer ended well
    friend bool operator==(const Fim&, const Fim&) = default;
  };

  std::variant<Auditoria, Chat, Aviso, Progresso, Fim> v;
  friend bool operator==(const EventoDaSessao&, const EventoDaSessao&) = default;
};

struct ComandoDeTransferencia {
  struct Enviar {
    std::string caminho;  // a host file to offer the viewer
    friend bool operator==(const Enviar&, const Enviar&) = default;
  };
  // The host's download to the viewer, or a reception from it.
  struct Cancelar {
    control::TransferId id;
    friend bool operator==(const Cancelar&, const Cancelar&) = default;
  };

  std::variant<Enviar, Cancelar> v;
  friend bool operator==(const ComandoDeTransferencia&, const ComandoDeTransferencia&) = default;
};

}  // namespace qor::host
