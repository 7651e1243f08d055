#include "qor-app/tela/fontes.hpp"

#include <array>
#include <cstddef>

namespace qor::app {

extern "C" {
extern const unsigned char qor_fonte_lato[], qor_fonte_lato_fim[];
extern const unsigned char qor_fonte_lato_semibold[], qor_fonte_lato_semibold_fim[];
extern const unsigned char qor_fonte_dejavu[], qor_fonte_dejavu_fim[];
extern const unsigned char qor_fonte_symbola[], qor_fonte_symbola_fim[];
}

namespace {

struct Substituto {
  std::string_view emoji;
  std::string_view bmp;
};
constexpr std::array<Substituto, 11> kSubstitutos{{
    {"📂", "▤"}, {"📊", "▥"}, {"📤", "⇪"}, {"🔄", "⟳"}, {"🔊", "♪"}, {"🔍", "⌕"},
    {"🔒", "⚿"}, {"🖥", "▭"}, {"🖱", "⌖"}, {"📝", "✎"}, {"🗑", "⌫"},
}};

// Lato covers Latin-1 and the general punctuation the texts use; these come
// from the fallbacks. Pairs of first and last, zero-terminated.
constexpr ImWchar kSimbolos[] = {
    0x2022, 0x2022, 0x2039, 0x203A, 0x2190, 0x2193, 0x2192, 0x2192, 0x21EA, 0x21EA, 0x229E, 0x229E,
    0x2303, 0x2304, 0x2315, 0x2316, 0x2328, 0x2328, 0x232B, 0x232B, 0x23F9, 0x23F9, 0x25A4, 0x25A5,
    0x25AD, 0x25AD, 0x25CF, 0x25CF, 0x266A, 0x266A, 0x2699, 0x2699, 0x26A0, 0x26A0, 0x26BF, 0x26BF, 0x26F6, 0x26F6,
    0x270E, 0x270E, 0x2714, 0x2714, 0x2716, 0x2716, 0x27F3, 0x27F3, 0x2B50, 0x2B50, 0,
};
constexpr ImWchar kTexto[] = {0x0020, 0x00FF, 0x2013, 0x2014, 0x2018, 0x201D, 0x2022, 0x2022, 0x2026, 0x2026, 0};

Fontes fontes_carregadas;

ImFont* adicionar(ImGuiIO& io, const unsigned char* inicio, const unsigned char* fim, float tamanho) {
  auto dados = [](const unsigned char* i) { return const_cast<void*>(static_cast<const void*>(i)); };
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;  // the data is part of the program
  ImFont* fonte = io.Fonts->AddFontFromMemoryTTF(dados(inicio), static_cast<int>(fim - inicio), tamanho, &cfg, kTexto);
  cfg.MergeMode = true;
  io.Fonts->AddFontFromMemoryTTF(dados(qor_fonte_dejavu), static_cast<int>(qor_fonte_dejavu_fim - qor_fonte_dejavu),
                                 tamanho, &cfg, kSimbolos);
  io.Fonts->AddFontFromMemoryTTF(dados(qor_fonte_symbola), static_cast<int>(qor_fonte_symbola_fim - qor_fonte_symbola),
                                 tamanho, &cfg, kSimbolos);
  return fonte;
}

}  // namespace

Fontes carregar_fontes(ImGuiIO& io) {
  io.Fonts->Clear();
  Fontes f;
  f.corpo = adicionar(io, qor_fonte_lato, qor_fonte_lato_fim, 13.0f);
  f.titulo = adicionar(io, qor_fonte_lato_semibold, qor_fonte_lato_semibold_fim, 18.0f);
  f.botao = adicionar(io, qor_fonte_lato_semibold, qor_fonte_lato_semibold_fim, 13.0f);
  f.pequeno = adicionar(io, qor_fonte_lato, qor_fonte_lato_fim, 10.5f);
  f.cabecalho = adicionar(io, qor_fonte_lato_semibold, qor_fonte_lato_semibold_fim, 15.5f);
  f.primario = adicionar(io, qor_fonte_lato_semibold, qor_fonte_lato_semibold_fim, 15.0f);
  ImFontConfig mono;
  mono.SizePixels = 12.5f;
  f.mono = io.Fonts->AddFontDefault(&mono);
  io.Fonts->Build();
  io.FontDefault = f.corpo;
  fontes_carregadas = f;
  return f;
}

const Fontes& fontes() { return fontes_carregadas; }

std::string para_desenho(std::string_view rotulo) {
  std::string saida;
  saida.reserve(rotulo.size());
  std::size_t i = 0;
  while (i < rotulo.size()) {
    bool trocou = false;
    for (const auto& s : kSubstitutos) {
      if (rotulo.substr(i, s.emoji.size()) == s.emoji) {
        saida += s.bmp;
        i += s.emoji.size();
        trocou = true;
        break;
      }
    }
    if (!trocou) saida += rotulo[i++];
  }
  return saida;
}

}  // namespace qor::app
