#pragma once
// The environment switches of the capture thread, read as text by pure
// parsers (nothing: the variable is not set).
#include <cstdint>
#include <optional>
#include <string_view>

namespace qor::host {

// QOR_ADAPTATIVA: on when the value, trimmed of Unicode white space, is
// exactly "1", "sim" or "true"; text that is not UTF-8 leaves it off.
bool adaptativa_ligada_por(std::optional<std::string_view> valor);

// QOR_ESCALA_FORCA: the scale 1, 2 or 4 when the trimmed value is that
// unsigned decimal number (an optional "+", digits only, within u32).
std::optional<std::uint32_t> escala_forcada_por(std::optional<std::string_view> valor);

// QOR_ADAPTATIVA, read (and, when on, logged) at the first call; the answer
// holds for the life of the process.
bool resolucao_adaptativa_ligada();

}  // namespace qor::host
