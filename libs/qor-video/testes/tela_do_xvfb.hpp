#pragma once
// A 1920 × 1080 picture captured from a private Xvfb by our X11 capturer:
// the server's own root pattern with a few windows' worth of filled
// rectangles and lines of text in the server's font drawn on it.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace qor::video::testes {

struct TelaCapturada {
  std::vector<std::uint8_t> bgra;  // rows of largura × 4 bytes
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
};

// The error says what failed (the server, the connection, the read).
std::expected<TelaCapturada, std::string> capturar_tela_do_xvfb();

}  // namespace qor::video::testes
