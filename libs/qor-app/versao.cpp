#include "qor-app/versao.hpp"

#include <fmt/format.h>

namespace qor::app {

std::string carimbo_do_build() {
  if (commit_do_build().empty()) return std::string(data_do_build());
  return fmt::format("{} \u00b7 {}", data_do_build(), commit_do_build());
}

std::string linha_de_versao() { return fmt::format("qorbridge {} ({})", kVersao, carimbo_do_build()); }

}  // namespace qor::app
