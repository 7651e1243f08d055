#include "qor-app/tela/sessao/tela_remota.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/sessao/entrada_da_janela.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-base/log.hpp"
#include "qor-input/fila_de_saida.hpp"

namespace qor::app {

namespace {

using namespace std::chrono_literals;
using proto::InputEvent;
using proto::Key;

constexpr std::string_view kAlvo = "qorbridge";

ImVec2 centrado(Retangulo area, ImVec2 tamanho) {
  ImVec2 c((area.min.x + area.max.x) / 2, (area.min.y + area.max.y) / 2);
  return ImVec2(c.x - tamanho.x / 2, c.y - tamanho.y / 2);
}

void aguardando_video(Retangulo area) {
  const char* texto = traduzir("aguardando vídeo…");
  ImVec2 medida = ImGui::CalcTextSize(texto);
  ImGui::SetCursorScreenPos(centrado(area, medida));
  ImGui::TextUnformatted(texto);
}

void marcar_cursor(const Retangulo& r, PontoRemoto cursor, std::uint32_t largura, std::uint32_t altura) {
  float qx = std::clamp(static_cast<float>(cursor.x) / static_cast<float>(std::max(largura, 1u)), 0.0f, 1.0f);
  float qy = std::clamp(static_cast<float>(cursor.y) / static_cast<float>(std::max(altura, 1u)), 0.0f, 1.0f);
  ImVec2 p(r.min.x + qx * r.tamanho().x, r.min.y + qy * r.tamanho().y);
  ImDrawList* lista = ImGui::GetWindowDrawList();
  // The toolkit blends straight alpha: white at 180 is the nearest to a
  // premultiplied 219 grey at 180.
  lista->AddRectFilled(ImVec2(p.x - 4, p.y - 4), ImVec2(p.x + 4, p.y + 4), IM_COL32(255, 255, 255, 180), 2.0f);
  lista->AddRect(ImVec2(p.x - 4, p.y - 4), ImVec2(p.x + 4, p.y + 4), IM_COL32(0, 0, 0, 255), 2.0f, 0, 1.5f);
}

void diagnostico_do_teclado(Aplicativo& app, bool janela_focada, bool chat_focado, Relogio::time_point agora) {
  if (app.ultimo_log_do_teclado && agora - *app.ultimo_log_do_teclado < 1s) return;
  app.ultimo_log_do_teclado = agora;
  if (app.gancho_ligado && app.captura_por_gancho &&
      (!app.ultima_reinstalacao_do_gancho || agora - *app.ultima_reinstalacao_do_gancho >= 20s)) {
    app.ultima_reinstalacao_do_gancho = agora;
    app.captura_por_gancho->pedir_reinstalacao_do_gancho();
  }
  auto c = input::contadores_do_gancho();
  auto sem_mapa = input::ultimo_scancode_sem_tecla();
  auto ms_sem_hook = input::ms_desde_ultimo_evento_do_gancho();
  auto raw_ms = input::ms_desde_ultimo_raw_input();
  QOR_LOG_DEBUG(kAlvo, "teclado", log::campo("brutas", c.brutas), log::campo("vistas", c.vistas),
                log::campo("entregues", c.entregues), log::campo("ativa_real", input::captura_ativa()),
                log::campo("ms_sem_hook", ms_sem_hook ? std::to_string(*ms_sem_hook) : "nenhum"),
                log::campo("sem_mapa", sem_mapa ? std::to_string(*sem_mapa) : "nenhum"),
                log::campo("raw_entregues", input::eventos_raw_input()),
                log::campo("raw_ms", raw_ms ? std::to_string(*raw_ms) : "nenhum"),
                log::campo("hook_ativo", app.gancho_ligado), log::campo("em_foco", input::janela_ativa_eh_nossa()),
                log::campo("janela_focada", janela_focada), log::campo("chat_focado", chat_focado));
}

void movimento(Aplicativo& app, bool sobre, Retangulo r, std::uint32_t largura, std::uint32_t altura,
               std::vector<InputEvent>& eventos) {
  AbaDeSessao& aba = app.aba_ativa;
  ImVec2 ponteiro = ImGui::GetIO().MousePos;
  bool conhecido = ImGui::IsMousePosValid(&ponteiro);
  if (!aba.mouse_relativo) {
    if (!sobre || !conhecido) return;
    PontoNaImagem p = ponto_remoto(ponteiro, r, largura, altura);
    PontoRemoto ponto{p.x, p.y};
    if (aba.ultima_posicao_enviada != ponto) {
      aba.ultima_posicao_enviada = ponto;
      acrescentar<InputEvent::MouseMove>(eventos, {p.x, p.y});
    }
    return;
  }
  if (!sobre || !conhecido) {
    aba.ultimo_ponteiro_local.reset();
    return;
  }
  if (aba.ultimo_ponteiro_local) {
    std::int32_t dx = para_i32(std::round(ponteiro.x - aba.ultimo_ponteiro_local->x));
    std::int32_t dy = para_i32(std::round(ponteiro.y - aba.ultimo_ponteiro_local->y));
    if (dx != 0 || dy != 0) acrescentar<InputEvent::MouseMoveRelativo>(eventos, {dx, dy});
  }
  aba.ultimo_ponteiro_local = ponteiro;
}

void sincronizar_modificadores(Aplicativo& app, std::vector<InputEvent>& eventos, std::vector<InputEvent>& soltas) {
  const ImGuiIO& io = ImGui::GetIO();
  struct Mod {
    bool agora;
    bool& enviado;
    Key tecla;
  };
  for (Mod m : {Mod{io.KeyCtrl, app.ctrl_enviado, Key::ControlLeft}, Mod{io.KeyShift, app.shift_enviado, Key::ShiftLeft},
                Mod{io.KeyAlt, app.alt_enviado, Key::AltLeft}}) {
    if (m.agora && !m.enviado) acrescentar<InputEvent::Key>(eventos, {m.tecla, true});
    if (!m.agora && m.enviado) acrescentar<InputEvent::Key>(soltas, {m.tecla, false});
    m.enviado = m.agora;
  }
}

}  // namespace

Retangulo retangulo_da_imagem(std::uint8_t encaixe, Retangulo area, std::uint32_t largura, std::uint32_t altura,
                              float pixels_por_ponto, float* escala_exibida) {
  ImVec2 a = area.tamanho();
  if (encaixe == kTamanhoReal) {
    float p = std::max(pixels_por_ponto, 0.1f);
    float w = static_cast<float>(std::max(largura, 1u)), h = static_cast<float>(std::max(altura, 1u));
    ImVec2 natural(w / p, h / p);
    float s = std::min(a.x / natural.x, a.y / natural.y);
    if (std::isnan(s)) s = a.x / natural.x;
    s = std::min(s, 1.0f);
    ImVec2 tamanho(natural.x * s, natural.y * s);
    ImVec2 canto = centrado(area, tamanho);
    auto encaixar = [p](float v) { return std::round(p * v) / p; };
    canto = ImVec2(encaixar(canto.x), encaixar(canto.y));
    tamanho = ImVec2(encaixar(tamanho.x), encaixar(tamanho.y));
    if (escala_exibida) *escala_exibida = tamanho.x * pixels_por_ponto / w;
    return {canto, ImVec2(canto.x + tamanho.x, canto.y + tamanho.y)};
  }
  if (encaixe == kAProporcao) {
    float proporcao = static_cast<float>(largura) / static_cast<float>(std::max(altura, 1u));
    ImVec2 tamanho = a.y < a.x / proporcao ? ImVec2(proporcao * a.y, a.y) : ImVec2(a.x, a.x / proporcao);
    ImVec2 canto = centrado(area, tamanho);
    return {canto, ImVec2(canto.x + tamanho.x, canto.y + tamanho.y)};
  }
  return area;
}

PontoNaImagem ponto_remoto(ImVec2 ponteiro, Retangulo r, std::uint32_t largura, std::uint32_t altura) {
  ImVec2 t = r.tamanho();
  float fx = std::clamp((ponteiro.x - r.min.x) / std::max(t.x, 1.0f), 0.0f, 1.0f);
  float fy = std::clamp((ponteiro.y - r.min.y) / std::max(t.y, 1.0f), 0.0f, 1.0f);
  return {para_i32(fx * static_cast<float>(largura)), para_i32(fy * static_cast<float>(altura))};
}

void desenhar_tela_remota(Aplicativo& app, bool chat_focado, const Quadro& q) {
  AbaDeSessao& aba = app.aba_ativa;
  ImVec2 inicio = ImGui::GetCursorScreenPos();
  ImVec2 livre = ImGui::GetContentRegionAvail();
  Retangulo area{inicio, ImVec2(inicio.x + livre.x, inicio.y + livre.y)};
  if (!aba.textura) {
    aguardando_video(area);
    return;
  }
  Tamanho t = aba.resolucao_remota.value_or(Tamanho{aba.textura->largura(), aba.textura->altura()});
  const ImGuiIO& io = ImGui::GetIO();
  Retangulo r = retangulo_da_imagem(aba.encaixe, area, t.largura, t.altura, io.DisplayFramebufferScale.x,
                                    aba.encaixe == kTamanhoReal ? &app.escala_exibida : nullptr);
  ImGui::SetCursorScreenPos(r.min);
  ImVec2 tamanho = r.tamanho();
  // Clicking or dragging on the picture takes the focus from any field.
  ImGui::InvisibleButton("##tela_remota", ImVec2(std::max(tamanho.x, 1.0f), std::max(tamanho.y, 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  bool sobre = ImGui::IsItemHovered();
  ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(aba.textura->id())),
                                       r.min, r.max);
  if (aba.cursor_remoto) marcar_cursor(r, *aba.cursor_remoto, t.largura, t.altura);
  if (!aba.entrada) return;

  std::vector<InputEvent> eventos, soltas;
  diagnostico_do_teclado(app, q.focada, chat_focado, q.agora);
  bool em_foco = input::janela_ativa_eh_nossa() || q.focada;
  auto raw_ms = input::ms_desde_ultimo_raw_input();
  bool raw_entregando = raw_ms && *raw_ms < 2000;
  bool ligada = aba.sessao_ligada->load();
  if (app.captura_por_gancho) {
    bool querido = ligada && !chat_focado && em_foco;
    if (querido != app.gancho_ligado) {
      input::definir_captura_ativa(querido);
      app.gancho_ligado = querido;
      acrescentar<InputEvent::ReleaseAll>(eventos, {});
    }
  }
  movimento(app, sobre, r, t.largura, t.altura, eventos);
  if (!chat_focado && !raw_entregando) sincronizar_modificadores(app, eventos, soltas);
  ImVec2 ponteiro = io.MousePos;
  bool dentro = ImGui::IsMousePosValid(&ponteiro) && ponteiro.x >= r.min.x && ponteiro.x <= r.max.x &&
                ponteiro.y >= r.min.y && ponteiro.y <= r.max.y;
  converter_eventos_da_janela(q.eventos, chat_focado, raw_entregando, dentro, eventos);
  eventos.insert(eventos.end(), soltas.begin(), soltas.end());
  if (chat_focado && !aba.chat_focado_antes) acrescentar<InputEvent::ReleaseAll>(eventos, {});
  aba.chat_focado_antes = chat_focado;
  for (const auto& e : eventos)
    if (auto* k = std::get_if<InputEvent::Key>(&e.v))
      QOR_LOG_INFO(kAlvo, "tecla capturada pelo app", log::campo("pressed", k->pressed),
                   log::campo("chat_focado", chat_focado), log::campo("raw_entregando", raw_entregando),
                   log::campo("em_foco", em_foco));
  if (!ligada) {
    app.fila_de_entrada.clear();
    return;
  }
  app.fila_de_entrada.insert(app.fila_de_entrada.end(), eventos.begin(), eventos.end());
  input::drenar_fila_de_entrada(*aba.entrada, app.fila_de_entrada);
}

}  // namespace qor::app
