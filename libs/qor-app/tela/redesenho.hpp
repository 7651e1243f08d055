#pragma once
// When the next frame is due without input. The toolkit redraws on input
// and on request only; whatever must move on by itself (a fading notice, a
// countdown) asks here, and the window waits at most until the earliest ask.
#include <chrono>
#include <optional>

namespace qor::app {

using Relogio = std::chrono::steady_clock;

struct Redesenho {
  std::optional<Relogio::time_point> ate;

  void pedir_ate(Relogio::time_point instante) {
    if (!ate || instante < *ate) ate = instante;
  }
};

}  // namespace qor::app
