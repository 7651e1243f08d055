/*
 * Builds the readable text of an error, a prefix for its kind and then the detail; capture's
 * prefix also serves as the fallback.
 */
#include "qor-audio/erro_audio.hpp"

#include <fmt/format.h>

namespace qor::audio {

std::string ErroAudio::texto() const {
  switch (tipo) {
    case Tipo::Configuracao:
      return fmt::format("configuração inválida: {}", detalhe);
    case Tipo::Codec:
      return fmt::format("erro do codec: {}", detalhe);
    case Tipo::Captura:
      break;
  }
  return fmt::format("falha na captura: {}", detalhe);
}

}  // namespace qor::audio
