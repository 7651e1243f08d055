#pragma once
// Clipboard formats as a pasting program names them: a process-wide
// registry gives each name one number, from 0xC000 as the system does, the
// same number every time it is asked.
#include <cstdint>
#include <string_view>

namespace qor::host {

inline constexpr std::string_view kDescritorDeGrupo = "FileGroupDescriptorW";
inline constexpr std::string_view kEfeitoPreferido = "Preferred DropEffect";
inline constexpr std::string_view kConteudoDoArquivo = "FileContents";

inline constexpr std::uint32_t TYMED_HGLOBAL = 1;
inline constexpr std::uint32_t TYMED_ISTREAM = 4;
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;

struct FormatoEtc {
  std::uint16_t cfFormat = 0;
  const void* ptd = nullptr;
  std::uint32_t dwAspect = DVASPECT_CONTENT;
  std::int32_t lindex = -1;
  std::uint32_t tymed = 0;
  friend bool operator==(const FormatoEtc&, const FormatoEtc&) = default;
};

std::uint16_t registrar_formato(std::string_view nome);

}  // namespace qor::host
