#pragma once
// The signalling server's WebSocket URL, taken apart before any connection is
// opened: a bad URL or a scheme other than ws/wss fails without network use.
#include <expected>
#include <string>
#include <string_view>

namespace qor::transport {

struct UrlDeSinalizacao {
  bool tls = false;         // wss
  std::string host;         // without the brackets of an IPv6 literal
  bool host_ipv6 = false;   // the host was a bracketed IPv6 literal
  std::string porta;        // the URL's port, else 80 (ws) or 443 (wss)
  std::string alvo = "/";   // path and query, for the upgrade request line

  // The Host header: the host (bracketed when IPv6) and the port.
  std::string autoridade() const;
};

// The error is a text for ErroDeTransporte::ConexaoSinalizacao.
std::expected<UrlDeSinalizacao, std::string> ler_url_de_sinalizacao(std::string_view url);

}  // namespace qor::transport
