#pragma once
// The browser mode's local web server, minus its socket: the reply to one
// request, the six paths of the web viewer, the banner and the call that
// opens the browser. The listener is in servidor_web.hpp.
#include <optional>
#include <string>
#include <string_view>

namespace qor::viewer {

struct Resposta {
  std::string_view status;  // "200 OK", "400 Bad Request", ...
  std::string_view tipo;    // the Content-Type
  std::string_view corpo;   // bytes, borrowed from the embedded files

  // The header the body follows on the wire; every reply forbids caching and
  // closes the connection.
  std::string cabecalho() const;
};

struct RecursoWeb {
  std::string_view tipo;
  std::string_view corpo;
};

// The asset at `alvo` (query and fragment cut off), matched byte for byte.
std::optional<RecursoWeb> recurso_web(std::string_view alvo);

// The reply to the bytes received for one request. Pure: no state between
// calls, every input answered (400, 404, 405 or the asset).
Resposta atender_requisicao_web(std::string_view requisicao);

// The twelve lines telling the user where the viewer is served.
std::string texto_do_anuncio(std::string_view url);
void anunciar_servidor_web(std::string_view url);

// Asks the desktop to open `url` (xdg-open, no shell) and does not wait; the
// child is reaped in the background. Both outcomes are logged only.
void abrir_navegador(std::string_view url);

}  // namespace qor::viewer
