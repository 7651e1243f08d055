#pragma once
// The state every role of the program shares on one machine, in the machine
// directory: its ID, the usage key, the saved account, the organisation
// secret, the deployment record and the marker of a hosted session. Readers
// never fail: a missing, unreadable or malformed file reads as none. Every
// file is replaced whole; the secrets owner-only.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qor-base/segredo.hpp"
#include "qor-proto/conta_salva.hpp"
#include "qor-proto/implantacao.hpp"
#include "qor-proto/peer_id.hpp"

namespace qor::app {

// Viewer tasks running in this process; the viewer tabs raise and lower it.
extern std::atomic<std::uint64_t> viewers_ativos;

// The ID in `id` ("123 456 789"; typed forms read too, and are not
// rewritten). A missing file is created exclusively, so processes that race
// agree on the first one written; a malformed one is replaced by a random
// ID. None only without a machine directory; when the file cannot be
// written every call draws anew.
std::optional<proto::PeerId> id_da_maquina();

bool gravar_chave(std::string_view chave);  // trimmed, owner-only
std::optional<std::string> ler_chave();     // none when blank
void apagar_chave();

void salvar_conta(const proto::ContaSalva& conta);  // a failure is logged
std::optional<proto::ContaSalva> ler_conta();
void apagar_conta();

// False, writing nothing, unless the text is 64 hex digits (trimmed).
bool gravar_segredo_organizacao(std::string_view segredo_hex);
std::optional<SegredoFixo<32>> ler_segredo_organizacao();

// The JSON record or the older plain token; none without a token.
std::optional<proto::Implantacao> ler_implantacao();
void apagar_implantacao();

// Sets ("1") or clears the marker shared with the window's tray.
void marcar_sessao_em_curso(bool ativa);
// A viewer task of this process, or the marker of any process.
bool sessao_em_curso();

}  // namespace qor::app
