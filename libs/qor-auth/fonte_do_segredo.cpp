/*
 * Turns the chosen source into the secret for SPAKE2. Passwords and the shared phrase are derived
 * together with the host ID; a ready secret is cloned, so the source keeps its own.
 */
#include "qor-auth/fonte_do_segredo.hpp"

namespace qor::auth {

proto::SegredoPake FonteDoSegredo::resolver(proto::PeerId host) const {
  struct Resolver {
    proto::PeerId host;
    proto::SegredoPake operator()(const Senha& s) const { return segredo_da_senha(s.senha, host); }
    proto::SegredoPake operator()(const Segredo& s) const { return s.segredo.clonar(); }
    proto::SegredoPake operator()(const SemSenha& s) const {
      return segredo_da_senha(proto::SessionPassword::from_user_input(s.frase), host);
    }
  };
  return std::visit(Resolver{host}, v);
}

}  // namespace qor::auth
