#pragma once
// One control message from the host, acted on: screens, cursor, chat,
// notices, listings and clipboard contents go to the tab, sharpness passes
// are painted and shown, file-transfer messages and Ctrl+C requests go to
// the session's transfer state with their answers queued for the host, and
// the host's end of the session is recognised. Never waits on the tab.
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "qor-base/canal.hpp"
#include "qor-capture/passe_de_nitidez.hpp"
#include "qor-control/controle.hpp"
#include "qor-session/clipboard/clipboard_sync.hpp"
#include "qor-viewer/arquivos/arquivos_da_sessao.hpp"
#include "qor-viewer/erro_do_viewer.hpp"
#include "qor-viewer/sessao/canal_da_aba.hpp"

namespace qor::viewer {

namespace resultado_do_controle {
struct Tratada {};
// The host ended the session; its reason ends the round.
struct Encerrada {
  std::string motivo;
};
}  // namespace resultado_do_controle

// Handled, the host's end, or an error the loop logs before going on.
using ResultadoDoControle =
    std::variant<resultado_do_controle::Tratada, resultado_do_controle::Encerrada, ErroDoViewer>;

struct EstadoDoControleDoHost {
  ArquivosDaSessao& arquivos;
  session::ClipboardSync& clipboard;
  Remetente<control::Controle>& fila_de_controle;
  RemetenteDeEventos& eventos;
  capture::PasseDeNitidez& nitidez;
};

ResultadoDoControle tratar_controle_do_host(std::span<const std::uint8_t> bytes, EstadoDoControleDoHost estado);

}  // namespace qor::viewer
