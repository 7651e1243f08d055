#include "qor-transport/sinalizacao/sinalizacao_url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "qor-base/texto.hpp"

namespace qor::transport {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string minusculas(std::string_view s) {
  std::string r(s);
  std::ranges::transform(r, r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// from_chars must consume the whole text, so "80x", "+80" and "" fail, as do "0" and "65536" by
// range. Leading zeros pass, and the caller keeps the text as written.
bool porta_valida(std::string_view p) {
  unsigned valor = 0;
  auto [fim, ec] = std::from_chars(p.data(), p.data() + p.size(), valor);
  return !p.empty() && ec == std::errc{} && fim == p.data() + p.size() && valor >= 1 && valor <= 65535;
}

}  // namespace

std::string UrlDeSinalizacao::autoridade() const {
  return (host_ipv6 ? "[" + host + "]" : host) + ":" + porta;
}

std::expected<UrlDeSinalizacao, std::string> ler_url_de_sinalizacao(std::string_view url) {
  auto invalida = [&](std::string_view motivo) {
    return std::unexpected("URL inválida " + entre_aspas(url) + ": " + std::string(motivo));
  };
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return invalida("falta o esquema (ws:// ou wss://)");
  auto esquema = minusculas(url.substr(0, sep));
  UrlDeSinalizacao r;
  if (esquema == "wss") {
    r.tls = true;
  } else if (esquema != "ws") {
    return std::unexpected("esquema de URL não suportado: " + entre_aspas(esquema) + " (use ws:// ou wss://)");
  }

  auto resto = url.substr(sep + 3);
  auto fim_autoridade = resto.find_first_of("/?#");
  auto autoridade = resto.substr(0, fim_autoridade);
  auto caminho = fim_autoridade == std::string_view::npos ? std::string_view{} : resto.substr(fim_autoridade);
  if (auto cerquilha = caminho.find('#'); cerquilha != std::string_view::npos) caminho = caminho.substr(0, cerquilha);
  if (autoridade.find('@') != std::string_view::npos) return invalida("usuário e senha na URL não são aceitos");

  std::string_view porta;
  // An IPv6 address has colons of its own, so the brackets must be handled before looking for the
  // one that starts the port.
  if (autoridade.starts_with('[')) {
    auto fecha = autoridade.find(']');
    if (fecha == std::string_view::npos) return invalida("endereço IPv6 sem ']'");
    r.host = std::string(autoridade.substr(1, fecha - 1));
    r.host_ipv6 = true;
    auto depois = autoridade.substr(fecha + 1);
    if (!depois.empty()) {
      if (depois[0] != ':') return invalida("texto depois do endereço IPv6");
      porta = depois.substr(1);
      if (!porta_valida(porta)) return invalida("porta inválida");
    }
  } else {
    // Without a colon, substr(0, npos) takes the whole authority as host. With one, a port must
    // follow: "host:" is an error, not a request for the default.
    auto dois_pontos = autoridade.find(':');
    r.host = std::string(autoridade.substr(0, dois_pontos));
    if (dois_pontos != std::string_view::npos) {
      porta = autoridade.substr(dois_pontos + 1);
      if (!porta_valida(porta)) return invalida("porta inválida");
    }
  }
  if (r.host.empty()) return invalida("falta o servidor");
  r.porta = porta.empty() ? (r.tls ? "443" : "80") : std::string(porta);
  if (!caminho.empty()) r.alvo = caminho.starts_with('/') ? std::string(caminho) : "/" + std::string(caminho);
  return r;
}

}  // namespace qor::transport
