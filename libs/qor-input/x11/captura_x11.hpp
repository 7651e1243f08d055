#pragma once
// The X11 bodies of the two keyboard-capture threads. Each opens its own
// connection, sends exactly one start report through the promise (its thread
// id, or the text the start fails with) and then polls the connection beside
// its request box until it is asked to leave or the connection is lost.
#include <cstdint>
#include <expected>
#include <future>
#include <string>

#include "qor-input/captura/caixa_de_pedidos.hpp"
#include "qor-input/captura/captura_de_teclado.hpp"

namespace qor::input {

using RelatorioDeInicio = std::expected<std::uint32_t, std::string>;

// "qor-rawinput"
void laco_raw_input(CaixaDePedidos& caixa, std::promise<RelatorioDeInicio> inicio);
// "qor-captura-teclado": `geracao` is this capture's, the grab is taken only
// while the switch is on and it is still the newest.
void laco_do_gancho(CaixaDePedidos& caixa, std::uint64_t geracao, RegraDeInjecao injetadas,
                    std::promise<RelatorioDeInicio> inicio);

}  // namespace qor::input
