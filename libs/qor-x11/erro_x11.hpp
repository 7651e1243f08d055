#pragma once
// The X11 layer's error. A protocol error carries what Xlib reported about
// it; a lost connection is its own kind, so callers can rebuild.
#include <concepts>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace qor::x11 {

namespace erro {
struct NaoAbriu { std::string display; };
struct Protocolo {
  std::uint8_t codigo = 0;      // error_code (BadMatch, BadWindow...)
  std::uint8_t requisicao = 0;  // request_code
  std::uint8_t menor = 0;       // minor_code, for extension requests
  unsigned long recurso = 0;    // resourceid
  std::string texto;            // XGetErrorText
};
struct ConexaoPerdida {};
struct ExtensaoAusente { std::string nome; };
}  // namespace erro

class ErroX11 {
 public:
  using Variante = std::variant<erro::NaoAbriu, erro::Protocolo, erro::ConexaoPerdida, erro::ExtensaoAusente>;

  template <class V>
    requires std::constructible_from<Variante, V>
  ErroX11(V v) : v_(std::move(v)) {}

  const Variante& variante() const { return v_; }
  template <class V>
  bool eh() const {
    return std::holds_alternative<V>(v_);
  }
  template <class V>
  const V* como() const {
    return std::get_if<V>(&v_);
  }
  std::string texto() const;

 private:
  Variante v_;
};

}  // namespace qor::x11
