#pragma once
// What a session asks of the privileged helper before it chooses where the
// picture and the input come from, in three steps: open the helper's socket,
// present ourselves (the answer says whether it runs as the system), and
// open its video. The session bounds the last two by 5 s each; a helper that
// misses either is left for local capture and input.
//
// The helper's own side (its socket, its client task, reconnection) is the
// helper's business: this file holds only the seam and the connector this
// build ships, which finds no helper.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-host/captura/fonte_de_video.hpp"
#include "qor-proto/evento.hpp"
#include "qor-proto/pedido.hpp"

namespace qor::host {

inline constexpr std::string_view kAjudanteNaoInstalado = "o ajudante privilegiado não está instalado nesta máquina";

// The helper once its video runs: its request queue (input and capture
// steering go there) and its video.
struct AjudanteAberto {
  Remetente<proto::Pedido> pedidos;
  VideoDoAjudante video;
};

// An open link to the helper. Failures are texts, shown as the reason the
// session does without it. Dropping the link closes it.
class LigacaoComAjudante {
 public:
  virtual ~LigacaoComAjudante() = default;
  virtual boost::asio::awaitable<std::expected<proto::Evento::Apresentado, std::string>> apresentar() = 0;
  // The helper's default screen, at the session's frame rate and bitrate.
  virtual boost::asio::awaitable<std::expected<AjudanteAberto, std::string>> abrir_video(std::uint32_t fps,
                                                                                       std::uint32_t bitrate_kbps) = 0;
};

using ConectorDoAjudante = std::function<std::expected<std::unique_ptr<LigacaoComAjudante>, std::string>()>;

// This build's connector: there is no helper to reach yet.
std::expected<std::unique_ptr<LigacaoComAjudante>, std::string> conector_do_ajudante();

}  // namespace qor::host
