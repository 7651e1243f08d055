#include "qor-app/tela/tema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/testes/quadros_sem_janela.hpp"
#include "qor-app/tela/traducao.hpp"

namespace qor::app {
namespace {

std::vector<unsigned> pontos_de_codigo(const std::string& texto) {
  std::vector<unsigned> pontos;
  const char* p = texto.c_str();
  const char* fim = p + texto.size();
  while (p < fim) {
    unsigned c = 0;
    int n = ImTextCharFromUtf8(&c, p, fim);
    if (n <= 0) break;
    pontos.push_back(c);
    p += n;
  }
  return pontos;
}

// Every interface text, in both languages and as it reaches the toolkit,
// can be drawn: nothing above what a 16-bit character holds, and every
// character has a glyph in the text and the strong fonts.
TEST(Fontes, EveryInterfaceTextHasItsGlyphs) {
  testes::QuadrosSemJanela q;
  std::vector<std::string> textos = {"•", "✔", "!", "✖", "clique para copiar", "dispensar", "⚙", "⌃", "⌄",
                                     "● conectando…", "● sem conexão",
                                     "Acesso remoto seguro — como estar na frente da máquina"};
  for (const auto& linha : tabela_de_traducao) {
    textos.emplace_back(linha.portugues);
    textos.emplace_back(linha.ingles);
  }
  const Fontes& f = fontes();
  for (const auto& texto : textos) {
    for (unsigned c : pontos_de_codigo(para_desenho(texto))) {
      if (c == '\n') continue;
      ASSERT_LE(c, 0xFFFFu) << texto;
      for (ImFont* fonte : {f.corpo, f.botao, f.titulo, f.pequeno})
        EXPECT_NE(fonte->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
            << texto << " U+" << std::hex << c;
    }
  }
}

TEST(Fontes, EmojiBecomeTheirStandInsAndOtherTextStays) {
  EXPECT_EQ(para_desenho("📂 Abrir/atualizar"), "▤ Abrir/atualizar");
  EXPECT_EQ(para_desenho("🔒🔒x"), "⚿⚿x");
  EXPECT_EQ(para_desenho("Ação ⭐ — ok"), "Ação ⭐ — ok");
  EXPECT_EQ(para_desenho(""), "");
}

TEST(Tema, LightAndDarkStylesTakeTheirPalette) {
  for (bool escuro : {false, true}) {
    testes::QuadrosSemJanela q(escuro);
    q.quadro([] {});
    const Paleta& p = Paleta::atual();
    EXPECT_EQ(&p, &Paleta::de(escuro));
    EXPECT_EQ(p.fundo, escuro ? rgb(0x0E131A) : rgb(0xEEF2F7));
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Text]), p.texto);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_WindowBg]), p.painel);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Header]),
              esmaecer(p.destaque, escuro ? 0.45f : 0.30f));
    EXPECT_FLOAT_EQ(s.WindowRounding, 12.0f);
    EXPECT_GE(s.FramePadding.y * 2 + 13.0f, 26.0f);
  }
}

// The colour of the filled rectangles the last frame drew, as the display
// sees it: the vertex colour with the draw's alpha applied.
std::vector<ImU32> cores_desenhadas() {
  std::vector<ImU32> cores;
  ImDrawData* dados = ImGui::GetDrawData();
  for (int i = 0; i < dados->CmdListsCount; ++i)
    for (const ImDrawVert& v : dados->CmdLists[i]->VtxBuffer) cores.push_back(v.col);
  return cores;
}

TEST(Tema, APrimaryButtonShowsHalfTheAccentAndIgnoresClicksWhileDisabled) {
  for (bool desabilitado : {false, true}) {
    testes::QuadrosSemJanela q;
    int cliques = 0;
    auto desenhar = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::Begin("j", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::BeginDisabled(desabilitado);
      if (botao_primario("Aceitar")) ++cliques;
      ImGui::EndDisabled();
      ImGui::End();
    };
    q.quadro(desenhar);
    ImGuiWindow* j = q.janela("j");
    ASSERT_NE(j, nullptr);
    q.clicar(ImVec2(j->Pos.x + 16 + 20, j->Pos.y + 16 + 10), desenhar);
    auto cores = cores_desenhadas();
    ImU32 esperada = desabilitado ? IM_COL32(0x0D, 0x6E, 0x99, 128) : rgb(0x0D6E99);
    EXPECT_NE(std::find(cores.begin(), cores.end(), esperada), cores.end()) << desabilitado;
    EXPECT_EQ(cliques, desabilitado ? 0 : 1);
  }
}

}  // namespace
}  // namespace qor::app
