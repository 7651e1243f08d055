#pragma once
// The program's own log: one file per role in the machine directory's
// "logs" folder, owner-only, moved aside to ".log.1" when larger than 5 MiB
// (at start and before any later line). Without a file, standard output.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qor::app {

inline constexpr std::uint64_t kLimiteDoLog = 5 * 1024 * 1024;

// "qorbridge-servico" with --servico, else "qorbridge-agente" with
// --agente, else "qorbridge".
std::string_view nome_base_do_log(std::span<const std::string> argumentos);
std::optional<std::filesystem::path> caminho_do_log(std::string_view nome_base);

// Installs the log with the QOR_LOG filter (else the default list).
void instalar_log(std::string_view nome_base);

}  // namespace qor::app
