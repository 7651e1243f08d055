#pragma once
// The decoder self-test the viewer runs once when a stream gives too few
// pictures: the kept units replayed through fresh decoders under several
// option sets, one INFO line each ("PROVA DO DECODER…", target
// qor_video::decoder) with the units, pictures, errors and the last
// picture's size, so a log tells which setting would have shown the stream.
#include <cstdint>
#include <span>
#include <vector>

namespace qor::video {

void provar_decoder(std::span<const std::vector<std::uint8_t>> unidades, std::uint32_t largura, std::uint32_t altura);

}  // namespace qor::video
