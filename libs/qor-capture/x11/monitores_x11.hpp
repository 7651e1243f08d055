#pragma once
// The outputs as RandR 1.5 lists its active monitors, primary first, each
// named and identified by its name atom; without RandR 1.5 or without any
// monitor, the whole root as "tela" with id 0.
#include <expected>
#include <vector>

#include "qor-capture/monitor_da_captura.hpp"
#include "qor-capture/quadro.hpp"
#include "qor-x11/conexao.hpp"

namespace qor::capture::x11 {

std::expected<std::vector<MonitorDaCaptura>, qor::x11::ErroX11> listar_monitores(qor::x11::Conexao& conexao);

// The root window's size as the server has it now (Xlib's cached screen size
// does not follow a mode change).
std::expected<Dimensoes, qor::x11::ErroX11> tamanho_da_raiz(qor::x11::Conexao& conexao);

}  // namespace qor::capture::x11
