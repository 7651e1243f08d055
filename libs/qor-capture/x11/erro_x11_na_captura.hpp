#pragma once
// How an X11 failure of a request reads as a capture error: a lost server is
// a temporary loss, a refused access a denial by the system, anything else a
// capture failure naming the request.
#include <string_view>

#include "qor-capture/erro_captura.hpp"
#include "qor-x11/erro_x11.hpp"

namespace qor::capture::x11 {

ErroCaptura erro_da_requisicao(std::string_view requisicao, const qor::x11::ErroX11& e);

}  // namespace qor::capture::x11
