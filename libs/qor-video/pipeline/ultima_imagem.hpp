#pragma once
// The last picture the pipeline encoded, kept to tell whether a new one
// differs. Compared in tiles of 64 × 64 pixels, stopping at the first tile
// that differs (a moving screen rarely costs a whole pass).
#include <cstdint>
#include <vector>

#include "qor-video/codificador/codificador.hpp"

namespace qor::video {

class UltimaImagem {
 public:
  // True when nothing is kept, the size changed, or any tile differs.
  bool difere(const ImagemBgra& imagem) const;
  void guardar(const ImagemBgra& imagem);

 private:
  std::vector<std::uint8_t> pixels_;  // rows of largura × 4 bytes, no padding
  std::uint32_t largura_ = 0;
  std::uint32_t altura_ = 0;
};

}  // namespace qor::video
