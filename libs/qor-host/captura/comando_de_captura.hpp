#pragma once
// The steering commands of the local capture thread. There is no stop
// command: the thread ends once every sender of its command channel is gone
// or its frame channel is closed.
#include <cstdint>
#include <variant>

#include "qor-video/pipeline/relatorio_de_rede.hpp"

namespace qor::host {

struct ComandoDeCaptura {
  struct PedirKeyframe {};
  struct Feedback {
    video::RelatorioDeRede relatorio;
  };
  struct TrocarTela {
    std::uint32_t id = 0;
  };
  struct MaxBitrate {
    std::uint32_t kbps = 0;
  };
  // 0: no ceiling.
  struct MaxFps {
    std::uint32_t fps = 0;
  };

  std::variant<PedirKeyframe, Feedback, TrocarTela, MaxBitrate, MaxFps> v;
};

}  // namespace qor::host
