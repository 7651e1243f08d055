#pragma once
// One network report, as the transport's statistics give it to the capture
// thread's rate controller.
#include <chrono>
#include <cstdint>
#include <optional>

namespace qor::video {

struct RelatorioDeRede {
  float perda = 0;  // fraction of media lost, 0.0 to 1.0
  std::chrono::nanoseconds rtt{0};
  std::optional<std::uint32_t> banda_kbps;
};

}  // namespace qor::video
