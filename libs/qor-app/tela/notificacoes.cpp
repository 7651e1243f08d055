/*
 * Holds a short queue of timed notices and paints it as an ImGui overlay. notificar makes room and
 * appends to the caller's vector, so entries stay in insertion order; mostrar_notificacoes then
 * expires old entries, draws the rest and erases a dismissed one once drawing is over. No function
 * here reads a clock: age, expiry and opacity all follow from the creation time and the `agora`
 * passed in. Errors are exempt from expiry and fading, and the presence of one decides whether the
 * overlay takes mouse input.
 */
#include "qor-app/tela/notificacoes.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>

#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/paleta.hpp"

namespace qor::app {

namespace {

// Both in seconds. kVida has to stay above kInicioDoEsmaecimento, because opacidade divides by
// their difference.
constexpr float kVida = 4.6f;
constexpr float kInicioDoEsmaecimento = 4.0f;

bool eh_erro(const Notificacao& n) { return n.tipo == TipoDeNotificacao::Erro; }

struct Aparencia {
  const char* icone;
  ImU32 cor;
};

Aparencia aparencia(TipoDeNotificacao tipo, const Paleta& p) {
  switch (tipo) {
    case TipoDeNotificacao::Info: return {"•", p.destaque};
    case TipoDeNotificacao::Sucesso: return {"✔", p.sucesso};
    // Erro leaves the switch for the return below, which also serves a value outside the enum.
    case TipoDeNotificacao::Erro: break;
  }
  return {"!", p.erro};
}

// One notice inside its frame; true when its "✖" was clicked.
bool desenhar_notificacao(const Notificacao& n, float opacidade, const Paleta& p) {
  ImDrawList* lista = ImGui::GetWindowDrawList();
  ImGui::Dummy(ImVec2(0, 3));
  // The frame's size is known only after its contents are laid out, so the contents go to channel
  // 1 first and the frame to channel 0 later; the merge puts channel 0 underneath.
  lista->ChannelsSplit(2);
  lista->ChannelsSetCurrent(1);
  ImVec2 canto = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(canto.x + 12, canto.y + 9));
  ImGui::BeginGroup();
  Aparencia a = aparencia(n.tipo, p);
  if (fontes().botao) ImGui::PushFont(fontes().botao);
  ImGui::PushStyleColor(ImGuiCol_Text, esmaecer(a.cor, opacidade));
  ImGui::TextUnformatted(a.icone);
  ImGui::PopStyleColor();
  if (fontes().botao) ImGui::PopFont();
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, esmaecer(p.texto, opacidade));
  bool dispensar = false;
  if (eh_erro(n)) {
    // The text is a peer's or the network's: drawn as it is, and clickable
    // through a widget whose label is not the text.
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImVec2 tamanho = ImGui::CalcTextSize(n.texto.data(), n.texto.data() + n.texto.size());
    if (ImGui::InvisibleButton("##texto", tamanho)) ImGui::SetClipboardText(n.texto.c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "clique para copiar");
    // Painted at the position saved before the button moved the cursor, so the text covers exactly
    // the clickable area.
    lista->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), n.texto.data(), n.texto.data() + n.texto.size());
    ImGui::SameLine();
    dispensar = ImGui::SmallButton("✖");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "dispensar");
  } else {
    ImGui::TextUnformatted(n.texto.data(), n.texto.data() + n.texto.size());
  }
  ImGui::PopStyleColor();
  ImGui::EndGroup();
  // Repeats on the right and bottom the 12 and 9 pixels that the group was shifted by on the left
  // and top.
  ImVec2 fim(ImGui::GetItemRectMax().x + 12, ImGui::GetItemRectMax().y + 9);
  lista->ChannelsSetCurrent(0);
  lista->AddRectFilled(canto, fim, esmaecer(p.janela, opacidade), 7.0f);
  lista->AddRect(canto, fim, esmaecer(p.borda, opacidade), 7.0f, 0, 1.0f);
  lista->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(canto.x, fim.y));
  // As wide as the frame, so that the auto-sized window also counts the right margin. With 3
  // pixels here and 3 at the top, neighbouring notices stand 6 apart.
  ImGui::Dummy(ImVec2(fim.x - canto.x, 3));
  return dispensar;
}

}  // namespace

float Notificacao::idade(Relogio::time_point agora) const {
  auto decorrido = std::max(agora - criada_em, Relogio::duration::zero());
  // Whole seconds and the remainder are converted separately, which keeps the fraction precise:
  // 4300 ms becomes 4 + 300,000,000 / 1e9 = 4.3.
  auto segundos = std::chrono::duration_cast<std::chrono::seconds>(decorrido);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(decorrido - segundos);
  return static_cast<float>(segundos.count()) + static_cast<float>(nanos.count()) / 1'000'000'000.0f;
}

// The comparison is strict: at exactly 4.6 s a notice is fully transparent but still queued.
bool Notificacao::venceu(Relogio::time_point agora) const { return !eh_erro(*this) && idade(agora) > kVida; }

float Notificacao::opacidade(Relogio::time_point agora) const {
  if (eh_erro(*this)) return 1.0f;
  float i = idade(agora);
  if (i <= kInicioDoEsmaecimento) return 1.0f;
  // At 4.3 s this is 1 - 0.3 / 0.6 = 0.5.
  return std::clamp(1.0f - (i - kInicioDoEsmaecimento) / (kVida - kInicioDoEsmaecimento), 0.0f, 1.0f);
}

void notificar(std::vector<Notificacao>& notificacoes, std::string& status, std::string texto,
               TipoDeNotificacao tipo, Relogio::time_point agora) {
  // Copied before the text is moved into the queue below.
  status = texto;
  while (notificacoes.size() >= kMaximoDeNotificacoes) {
    // The first match is the oldest, as new notices go to the back. Erro, Info, Info, Info loses
    // index 1; four errors lose index 0.
    auto vitima = std::find_if(notificacoes.begin(), notificacoes.end(), [](const auto& n) { return !eh_erro(n); });
    notificacoes.erase(vitima == notificacoes.end() ? notificacoes.begin() : vitima);
  }
  notificacoes.push_back(Notificacao{std::move(texto), agora, tipo});
}

void descartar_notificacoes_vencidas(std::vector<Notificacao>& notificacoes, Relogio::time_point agora) {
  std::erase_if(notificacoes, [&](const Notificacao& n) { return n.venceu(agora); });
}

void mostrar_notificacoes(std::vector<Notificacao>& notificacoes, Relogio::time_point agora, Redesenho& redesenho) {
  // Runs before the empty check, so the expiry of the last notice also ends the redraw requests.
  descartar_notificacoes_vencidas(notificacoes, agora);
  if (notificacoes.empty()) return;
  redesenho.pedir_ate(agora + std::chrono::milliseconds(100));
  const Paleta& p = Paleta::atual();
  bool com_erro = std::any_of(notificacoes.begin(), notificacoes.end(), eh_erro);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                           ImGuiWindowFlags_NoBackground;
  if (!com_erro) flags |= ImGuiWindowFlags_NoInputs;
  ImVec2 tela = ImGui::GetIO().DisplaySize;
  // The pivot (1, 1) pins the window's bottom-right corner 16 pixels from the edges, so more
  // notices make it grow up and to the left.
  ImGui::SetNextWindowPos(ImVec2(tela.x - 16, tela.y - 16), ImGuiCond_Always, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  // Only the index is noted while drawing; erasing inside the loop would shift the notices still
  // to be drawn.
  std::optional<std::size_t> dispensada;
  if (ImGui::Begin(kJanelaDasNotificacoes, nullptr, flags)) {
    // Above every panel and dialog, whatever took the focus this frame.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    for (std::size_t i = 0; i < notificacoes.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (desenhar_notificacao(notificacoes[i], notificacoes[i].opacidade(agora), p)) dispensada = i;
      ImGui::PopID();
    }
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  if (dispensada) notificacoes.erase(notificacoes.begin() + static_cast<std::ptrdiff_t>(*dispensada));
}

}  // namespace qor::app
