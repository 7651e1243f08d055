#pragma once
// The H.264 encoder on libx264, in software (this machine has no hardware
// encoder behind our seam; a configuration that asks for hardware only is
// refused). Settings: ultrafast + zerolatency, at most 4 slice threads,
// baseline profile, Annex B with SPS/PPS before every keyframe, average
// bitrate with the VBV always set (x264 applies a new bitrate on reconfig
// only then), no keyframe interval of its own (the pipeline decides), BT.601
// limited range signalled in the SPS.
#include <expected>
#include <memory>

#include "qor-video/codificador/codificador.hpp"
#include "qor-video/config_video.hpp"

namespace qor::video {

class CodificadorH264 {
 public:
  static std::expected<std::unique_ptr<Codificador>, ErroVideo> novo(const ConfigVideo& config);
};

}  // namespace qor::video
