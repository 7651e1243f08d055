/*
 * Builds ICE server entries and checks the URLs meant for them. The validator takes the text apart
 * in order, scheme, then query, then host and port, and returns the reason for the first part that
 * fails. It looks at characters and ranges only and resolves nothing.
 */
#include "qor-signal/servidor_ice.hpp"

#include <charconv>

namespace qor::signal {

std::vector<proto::IceServer> servidor_ice(std::string url) {
  proto::IceServer s;
  s.urls.push_back(std::move(url));
  std::vector<proto::IceServer> r;
  r.push_back(std::move(s));
  return r;
}

// Compares lower case only, as validar_url_ice does with the scheme.
bool eh_turn(std::string_view url) { return url.starts_with("turn:") || url.starts_with("turns:"); }

namespace {

// The whole text has to be digits: "3478x" leaves a rest and fails, 65536 parses but is out of
// range.
bool porta_valida(std::string_view t) {
  unsigned v = 0;
  auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
  return erro == std::errc{} && fim == t.data() + t.size() && v >= 1 && v <= 65535;
}

// IPv4 addresses pass here too, being digits and dots.
bool nome_valido(std::string_view h) {
  if (h.empty()) return false;
  for (char c : h) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Checks the alphabet, not the grammar; the dot admits an IPv4 tail.
bool ipv6_valido(std::string_view h) {
  if (h.empty()) return false;
  for (char c : h) {
    bool ok = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::expected<void, std::string> validar_url_ice(std::string_view url) {
  auto invalida = [&](std::string_view porque) {
    return std::unexpected("URL de servidor ICE inválida (" + std::string(porque) + "): " + std::string(url));
  };
  auto dois_pontos = url.find(':');
  if (dois_pontos == std::string_view::npos) return invalida("falta o esquema stun:, stuns:, turn: ou turns:");
  auto esquema = url.substr(0, dois_pontos);
  bool turn = esquema == "turn" || esquema == "turns";
  if (!turn && esquema != "stun" && esquema != "stuns")
    return invalida("o esquema tem de ser stun:, stuns:, turn: ou turns:");
  auto resto = url.substr(dois_pontos + 1);
  // Cut off before the port is looked for: "x:3478?transport=tcp" becomes "x:3478".
  if (auto q = resto.find('?'); q != std::string_view::npos) {
    auto consulta = resto.substr(q + 1);
    resto = resto.substr(0, q);
    if (!turn) return invalida("só servidores turn levam ?transport=");
    if (consulta != "transport=udp" && consulta != "transport=tcp")
      return invalida("o transporte é ?transport=udp ou ?transport=tcp");
  }
  // `porta` stays empty when none is given, which skips the final port check.
  std::string_view host = resto, porta;
  if (resto.starts_with('[')) {
    auto fecha = resto.find(']');
    if (fecha == std::string_view::npos) return invalida("falta o ] do endereço IPv6");
    host = resto.substr(1, fecha - 1);
    auto depois = resto.substr(fecha + 1);
    if (!depois.empty() && !depois.starts_with(':')) return invalida("depois do ] vem :PORTA");
    if (!depois.empty()) porta = depois.substr(1);
    if (!ipv6_valido(host)) return invalida("endereço IPv6 inválido");
  } else {
    // Splits at the last colon, so "a:b:1" leaves "a:b" as the host, and nome_valido refuses its
    // colon.
    if (auto p = resto.rfind(':'); p != std::string_view::npos) {
      host = resto.substr(0, p);
      porta = resto.substr(p + 1);
      if (porta.empty()) return invalida("porta vazia");
    }
    if (!nome_valido(host)) return invalida("nome ou endereço do servidor inválido");
  }
  if (!porta.empty() && !porta_valida(porta)) return invalida("porta inválida");
  return {};
}

}  // namespace qor::signal
