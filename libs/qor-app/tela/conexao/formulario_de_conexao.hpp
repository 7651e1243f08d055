#pragma once
// The connect card of the home screen: the other machine's ID, an optional
// password and "Conectar", in one row. The form only reports what the person
// did; the card decides what a connect means (open a tab, or tell why not).
// Main thread only, inside a frame.
#include <optional>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-proto/peer_id.hpp"

namespace qor::app {

// The row itself; true when "Conectar" was clicked or Enter left a field.
// "Conectar" is enabled only when `pode_conectar`.
bool formulario_de_conexao(Aplicativo& app, bool pode_conectar);

// The card around the form, then the connect action: the peer to open a
// session tab for, when the ID is valid and the window is registered; an
// invalid, non-blank ID queues the `Erro` notice instead.
std::optional<proto::PeerId> cartao_de_conexao(Aplicativo& app);

}  // namespace qor::app
