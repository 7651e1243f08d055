#pragma once
// The signalling server a viewer reaches when nothing else names one (the
// desktop window uses the same). No public server runs yet, so it is a local
// one: `qorbridge-servidor --porta 8443 --tls-cert ... --tls-chave ...`.
#include <string_view>

namespace qor::transport {

inline constexpr std::string_view kSinalizacaoPadrao = "wss://127.0.0.1:8443";

}  // namespace qor::transport
