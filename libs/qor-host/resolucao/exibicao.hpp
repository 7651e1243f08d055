#pragma once
// The display seam behind the host's resolution changes: the current mode,
// the modes the display offers, and a change that lasts only until the
// display is reset (never stored in the system's settings). One display
// device, the default one, whichever screen is being captured. Used from
// one thread at a time.
#include <cstdint>
#include <optional>
#include <vector>

namespace qor::host {

struct ModoDeVideo {
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  friend auto operator<=>(const ModoDeVideo&, const ModoDeVideo&) = default;
};

// One mode as the display lists it, with its colour depth.
struct ModoListado {
  ModoDeVideo modo;
  std::uint32_t bits_por_pixel = 0;
};

class Exibicao {
 public:
  virtual ~Exibicao() = default;
  // Absent when it cannot be read.
  virtual std::optional<ModoDeVideo> modo_atual() = 0;
  // In the display's own order, repeats and all.
  virtual std::vector<ModoListado> modos() = 0;
  // 0 when the display took the mode, else the system's code.
  virtual int trocar(ModoDeVideo modo) = 0;
};

}  // namespace qor::host
