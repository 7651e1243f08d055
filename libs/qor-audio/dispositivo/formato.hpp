#pragma once
// The ten sample formats a sound device may use, their short names and sizes.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor::audio {

enum class FormatoDeAmostra : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

std::string_view nome_curto(FormatoDeAmostra f);
std::size_t bytes_por_amostra(FormatoDeAmostra f);
// Playback's preference, smaller first: F32, I16, I32, F64, I64, U16, U32,
// U64, I8, U8.
int prioridade_do_formato(FormatoDeAmostra f);

}  // namespace qor::audio
