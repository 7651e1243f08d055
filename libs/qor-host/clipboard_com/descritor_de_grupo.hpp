#pragma once
// The "FileGroupDescriptorW" block a pasting program reads first: the
// count of files (u32 LE), then one 592-byte descriptor per file in offer
// order with only the flags, the size and the name set, everything else 0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qor-control/arquivo_ofertado.hpp"

namespace qor::host {

inline constexpr std::size_t kTamanhoDoDescritor = 592;
inline constexpr std::uint32_t kFlagsDoDescritor = 0x4040;  // progress shown, size given
inline constexpr std::size_t kUnidadesDoNome = 259;           // then always a zero unit

std::vector<std::byte> descritor_de_grupo(const std::vector<control::ArquivoOfertado>& arquivos);

}  // namespace qor::host
