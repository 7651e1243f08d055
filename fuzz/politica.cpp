// The policy file's text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qor-session/session_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  auto c = qor::session::SessionConfig::de_toml(std::string_view(reinterpret_cast<const char*>(dados), tamanho));
  // What was read writes out and reads back.
  if (c) {
    auto t = c->para_toml();
    if (t && !qor::session::SessionConfig::de_toml(*t)) __builtin_trap();
  }
  return 0;
}
