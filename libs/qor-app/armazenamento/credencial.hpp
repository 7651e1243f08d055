#pragma once
// The unattended credential, `credencial_nao_assistida.json` in the machine
// directory: the 32-byte secret a key exchange starts from, derived for one
// machine ID from the fixed password or from the organisation secret. The
// password itself is never stored. Owner-only, replaced whole.
#include <optional>
#include <string_view>

#include "qor-proto/credencial_salva.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/segredo_pake.hpp"

namespace qor::app {

struct CredencialCarregada {
  proto::SegredoPake segredo;
  proto::OrigemDaCredencial origem;
};

// The password normalised as a typed session password, then stretched
// (about 19 MiB of Argon2id: not for a network thread).
bool gravar_credencial_da_senha(std::string_view senha, proto::PeerId id);
bool gravar_credencial_da_organizacao(const proto::SegredoPake& segredo, proto::PeerId id);

// Moves old files into the machine directory, turns a legacy plain-text
// password into a credential (and removes it), then loads. None when there
// is no credential for this very ID.
std::optional<CredencialCarregada> carregar_credencial(proto::PeerId id);

void apagar_credencial();

}  // namespace qor::app
