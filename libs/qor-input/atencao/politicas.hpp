#pragma once
// The machine's input policy values, read only: one file per value, named
// after it (`SoftwareSASGeneration`, `EnableLUA`), holding one decimal that
// fits in 32 bits. Nothing is cached; every read opens the file afresh.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qor::input {

inline constexpr std::string_view kPastaDePoliticas = "/var/lib/qorbridge/politicas";

class PoliticasDaMaquina {
 public:
  explicit PoliticasDaMaquina(std::filesystem::path pasta = std::filesystem::path(kPastaDePoliticas));

  // Nothing when the file is missing, unreadable or not a decimal.
  std::optional<std::uint32_t> ler(std::string_view nome) const;

 private:
  std::filesystem::path pasta_;
};

}  // namespace qor::input
