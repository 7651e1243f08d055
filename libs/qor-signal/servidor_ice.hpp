#pragma once
// The ICE servers the signalling server hands to its clients in the welcome,
// for the WebRTC fallback: a STUN server to learn the public address, a TURN
// server to carry the media where UDP between the peers is blocked.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qor-proto/sinalizacao_tipos.hpp"

namespace qor::signal {

// A list holding one server whose URLs are `url` alone, without user name or
// credential.
std::vector<proto::IceServer> servidor_ice(std::string url);

// A URL as the server's options take it: "stun:HOST:PORT", "stuns:…",
// "turn:HOST:PORT", "turns:…", a TURN one optionally with
// "?transport=udp" or "?transport=tcp"; HOST a name, an IPv4 address or an
// IPv6 one in brackets. The error says what is wrong, in Portuguese.
std::expected<void, std::string> validar_url_ice(std::string_view url);

bool eh_turn(std::string_view url);

}  // namespace qor::signal
