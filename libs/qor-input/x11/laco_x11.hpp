#pragma once
// The loop of a keyboard-capture thread: every event its connection has
// queued, then poll() on the connection and the request box. Before a request
// to leave reaches `pedidos`, what the server had sent by then is handled,
// so a stopped capture has judged every key typed before its stop. It
// returns when `pedidos` says so or when the connection is lost (the thread
// then ends quietly; its handle still posts and joins).
#include <cstdint>
#include <functional>

#include "qor-input/captura/caixa_de_pedidos.hpp"
#include "qor-x11/conexao.hpp"

union _XEvent;
typedef union _XEvent XEvent;

namespace qor::input {

void rodar_laco_de_captura(x11::Conexao& conexao, CaixaDePedidos& caixa,
                           const std::function<void(XEvent&)>& evento,
                           const std::function<bool(std::uint32_t pedidos)>& pedidos);

}  // namespace qor::input
