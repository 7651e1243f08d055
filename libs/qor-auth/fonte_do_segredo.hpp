#pragma once
// The source a handshake starts from. The viewer, the window and the agent
// choose it; the handshake resolves it against the session's host ID.
#include <string>
#include <string_view>
#include <variant>

#include "qor-auth/segredos.hpp"

namespace qor::auth {

struct FonteDoSegredo {
  struct Senha {
    proto::SessionPassword senha;
  };
  struct Segredo {
    proto::SegredoPake segredo;
  };
  // Approval mode: a pass phrase every peer knows, so the exchange proves no
  // secret and admission rests on the person who approves.
  struct SemSenha {
    std::string frase{kFraseSemSenhaPadrao};
  };
  std::variant<Senha, Segredo, SemSenha> v;

  static FonteDoSegredo senha(const proto::SessionPassword& s) { return {Senha{s.clonar()}}; }
  static FonteDoSegredo segredo(proto::SegredoPake s) { return {Segredo{std::move(s)}}; }
  static FonteDoSegredo sem_senha(std::string_view frase = kFraseSemSenhaPadrao) {
    return {SemSenha{std::string(frase)}};
  }

  // The 32 bytes for a session whose host is `host`; Argon2id runs for a
  // password and for the no-password mode.
  proto::SegredoPake resolver(proto::PeerId host) const;
};

}  // namespace qor::auth
