#pragma once
#include "qor-capture/quadro.hpp"

namespace qor::video {

// A picture's size in pixels: the capture's own type, so sizes pass between
// the two without conversion.
using Dimensoes = capture::Dimensoes;

}  // namespace qor::video
