#pragma once
#include <cstdint>
#include <string>

namespace qor::capture {

// One output as `Capturador::telas` lists it.
struct MonitorDaCaptura {
  std::string nome;
  std::uint32_t id = 0;  // what a screen choice names
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  std::int32_t x = 0;  // left edge on the virtual desktop
  std::int32_t y = 0;  // top edge
  bool primario = false;

  friend bool operator==(const MonitorDaCaptura&, const MonitorDaCaptura&) = default;
};

}  // namespace qor::capture
