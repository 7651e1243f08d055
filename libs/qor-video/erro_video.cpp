/*
 * Builds an error's text from a fixed prefix for its kind and the cause; a value outside the three
 * kinds gives the bare cause.
 */
#include "qor-video/erro_video.hpp"

#include <fmt/format.h>

namespace qor::video {

std::string ErroVideo::texto() const {
  switch (tipo) {
    case Tipo::ConfiguracaoInvalida:
      return fmt::format("configuração inválida: {}", causa);
    case Tipo::Codec:
      return fmt::format("erro do codec: {}", causa);
    case Tipo::ConversaoDeQuadro:
      return fmt::format("erro de conversão de quadro: {}", causa);
  }
  return causa;
}

}  // namespace qor::video
