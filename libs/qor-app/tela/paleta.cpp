/*
 * Provides the light and dark colour tables and the helpers that fade and convert their colours.
 * atual looks up the style on each call, so a reference kept across a change of style still points
 * at the earlier table.
 */
#include "qor-app/tela/paleta.hpp"

#include <algorithm>

#include "qor-app/tela/tema.hpp"

namespace qor::app {

const Paleta& Paleta::clara() {
  // The values are matched to Paleta's fields by position: reordering the fields without these
  // lists would swap colours with no compile error.
  static const Paleta p{rgb(0xEEF2F7), rgb(0xF8FAFC), rgb(0xFFFFFF), rgb(0xDEE4EC), rgb(0xC8D2DE), rgb(0xFFFFFF),
                        rgb(0xEDF2F8), rgb(0xE0E8F2), rgb(0xFFFFFF), rgb(0x18222E), rgb(0x607084), rgb(0x0D6E99),
                        rgb(0xFFFFFF), rgb(0x147449), rgb(0x855E00), rgb(0xB02020)};
  return p;
}

const Paleta& Paleta::escura() {
  static const Paleta p{rgb(0x0E131A), rgb(0x131A23), rgb(0x1A222D), rgb(0x2A3542), rgb(0x3A4858), rgb(0x212B38),
                        rgb(0x2D3A4A), rgb(0x38485C), rgb(0x0C1117), rgb(0xE2E8F0), rgb(0x8D9AAA), rgb(0x38A8E0),
                        rgb(0x090F16), rgb(0x4AC48A), rgb(0xE0B84A), rgb(0xE66C6C)};
  return p;
}

const Paleta& Paleta::atual() { return de(estilo_escuro()); }

ImU32 esmaecer(ImU32 cor, float opacidade) {
  // Adding 0.5 makes the truncation below round: 255 at 0.5 gives 128. At full opacity the sum is
  // 255.5, which the clamp brings back to 255.
  float a = static_cast<float>((cor >> IM_COL32_A_SHIFT) & 0xFF) * opacidade + 0.5f;
  auto alfa = static_cast<ImU32>(std::clamp(a, 0.0f, 255.0f));
  return (cor & ~IM_COL32_A_MASK) | (alfa << IM_COL32_A_SHIFT);
}

ImVec4 para_vec4(ImU32 cor) { return ImGui::ColorConvertU32ToFloat4(cor); }

}  // namespace qor::app
