#pragma once
// The program's version and the stamp fixed when it was built:
// "2026-12-27 00:41 · abc1234" (the commit part only when the build knew it).
#include <string>
#include <string_view>

namespace qor::app {

inline constexpr std::string_view kVersao = QOR_VERSAO;

std::string_view data_do_build();    // "YYYY-MM-DD HH:MM", UTC
std::string_view commit_do_build();  // 7 hex digits, or empty
std::string carimbo_do_build();
// "qorbridge 0.1.17 (<stamp>)"
std::string linha_de_versao();

}  // namespace qor::app
