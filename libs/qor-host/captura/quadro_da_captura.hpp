#pragma once
// One encoded frame on its way from the video source (the capture thread or
// the helper) to the session's frame sender.
#include <chrono>

#include "qor-transport/midia/midia_quic_bytes.hpp"

namespace qor::host {

struct QuadroDaCaptura {
  std::chrono::nanoseconds carimbo{0};  // its time since the start of the stream
  transport::BytesCompartilhados dados;  // the encoded frame
  bool chave = false;
};

}  // namespace qor::host
