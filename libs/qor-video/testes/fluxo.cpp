/*
 * Encodes synthetic desktop frames into one list of H.264 units and lists the NAL types in such a
 * unit.
 */
#include "qor-video/testes/fluxo.hpp"

#include <gtest/gtest.h>

#include "qor-video/codificador/codificador_h264.hpp"
#include "qor-video/testes/desktop_sintetico.hpp"

namespace qor::video::testes {

std::vector<QuadroCodificado> codificar_fluxo(std::uint32_t largura, std::uint32_t altura, std::uint32_t quadros,
                                              std::uint32_t kbps) {
  std::vector<QuadroCodificado> fluxo;
  auto codificador = CodificadorH264::novo(ConfigVideo{largura, altura, kbps, 30});
  EXPECT_TRUE(codificador) << codificador.error().texto();
  // EXPECT_TRUE only records the failure, so the function must leave before using the encoder.
  if (!codificador) return fluxo;
  DesktopSintetico desktop(largura, altura);
  for (std::uint32_t n = 0; n < quadros; ++n) {
    auto saida = (*codificador)->codificar(desktop.quadro(n), n == 0);
    EXPECT_TRUE(saida) << saida.error().texto();
    if (!saida) return fluxo;
    for (auto& q : *saida) fluxo.push_back(std::move(q));
  }
  return fluxo;
}

std::vector<int> tipos_de_nal(std::span<const std::uint8_t> u) {
  std::vector<int> tipos;
  // A four-byte start code ends in the three-byte one, so both match. The bound guarantees a
  // header byte after it; its low five bits are the type, so 0x65 gives 5.
  for (std::size_t k = 0; k + 3 < u.size(); ++k)
    if (u[k] == 0 && u[k + 1] == 0 && u[k + 2] == 1) {
      tipos.push_back(u[k + 3] & 0x1F);
      k += 2;
    }
  return tipos;
}

}  // namespace qor::video::testes
