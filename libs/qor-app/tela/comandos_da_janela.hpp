#pragma once
// What the window asks of the window loop, on an unbounded channel that
// never blocks the frame.
#include <string>
#include <variant>

namespace qor::app {

namespace comando_da_janela {
// (Re)connect the signalling connection to this URL at once.
struct Conectar { std::string servidor; };
}  // namespace comando_da_janela

using ComandoDaJanela = std::variant<comando_da_janela::Conectar>;

}  // namespace qor::app
