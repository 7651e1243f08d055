/*
 * Checks an encoder configuration and returns the first fault as an error value.
 */
#include "qor-video/config_video.hpp"

#include <fmt/format.h>

namespace qor::video {

std::expected<void, ErroVideo> ConfigVideo::validar() const {
  if (largura == 0 || altura == 0) return std::unexpected(ErroVideo::configuracao_invalida("dimensões zeradas"));
  // The 4:2:0 chroma planes have half the width and height, so an odd side such as 1281 has no
  // exact half.
  if (largura % 2 != 0 || altura % 2 != 0)
    return std::unexpected(ErroVideo::configuracao_invalida(
        fmt::format("dimensões precisam ser pares, recebido {}x{}", largura, altura)));
  if (bitrate_kbps == 0) return std::unexpected(ErroVideo::configuracao_invalida("bitrate zero"));
  if (fps == 0) return std::unexpected(ErroVideo::configuracao_invalida("fps zero"));
  return {};
}

}  // namespace qor::video
