#pragma once
// The host user's two decisions on a file transfer of a running session:
// stop the file being sent to the viewer, or refuse one the viewer is
// sending. Each gives the message the session then sends the viewer, or
// nothing when there was nothing to stop.
#include <optional>
#include <string>

#include "qor-host/arquivos.hpp"

namespace qor::host {

inline constexpr std::string_view kCanceladoPeloHost = "cancelado por quem compartilha a tela";
inline constexpr std::string_view kRecusadoPeloHost = "recusado por quem compartilha a tela";

// Nothing when no download is under way; otherwise the slot is left idle
// (its file closed, nothing more read) and Cancelamento { id, motivo } is
// returned.
std::optional<Mensagem> cancelar_envio_pelo_host(DownloadDoHost& download, std::string motivo);

// Nothing when `id` is not one of the receptions; otherwise the reception
// ends (its partial file deleted), is forgotten, and Cancelamento { id,
// motivo } is returned.
std::optional<Mensagem> recusar_recebimento_pelo_host(ArquivosDoHost& arquivos, TransferId id, std::string motivo);

}  // namespace qor::host
