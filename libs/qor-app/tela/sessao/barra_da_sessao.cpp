#include "qor-app/tela/sessao/barra_da_sessao.hpp"

#include <imgui.h>

#include <cmath>
#include <limits>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/arranjos.hpp"
#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/sessao/abas.hpp"
#include "qor-app/tela/tema.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-base/log.hpp"

namespace qor::app {

namespace {

using namespace std::chrono_literals;
using proto::InputEvent;
namespace cmd = viewer::comando_da_sessao;

constexpr std::string_view kAlvo = "qorbridge";

struct Opcao {
  const char* rotulo;
  const char* dica = nullptr;
};
constexpr std::array<Opcao, 3> kEncaixes = {
    Opcao{"Tamanho real", "Um pixel remoto para um pixel seu — o mais nítido."},
    Opcao{"À proporção", "Ocupa a janela sem distorcer, mas AMPLIA e perde nitidez."},
    Opcao{"Preencher", "Sem borda, com leve distorção e perda de nitidez."}};
constexpr std::array<const char*, 3> kPresets = {"Velocidade", "Balanceado", "Qualidade"};
constexpr std::array<std::uint32_t, 6> kTetos = {0, 10, 15, 24, 30, 60};

// A toolbar button with its hover text, on the wrapping row.
bool botao(const char* rotulo, const char* ajuda) {
  std::string texto = para_desenho(traduzir(rotulo));
  seguir_na_linha(ImGui::CalcTextSize(texto.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
  bool clicado = botao_da_barra(texto.c_str());
  if (ajuda) dica(traduzir(ajuda));
  return clicado;
}

// 6 points, a vertical line, 6 points: one item of the wrapping row, so a
// row that wraps never leaves it dangling at the end.
void espaco_e_separador() {
  constexpr float kLargura = 13;
  seguir_na_linha(kLargura);
  ImVec2 canto = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kLargura, 28));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(canto.x + 6.5f, canto.y + 2), ImVec2(canto.x + 6.5f, canto.y + 26),
                                      Paleta::atual().borda);
}

void lista_de_encaixe(AbaDeSessao& aba) {
  seguir_na_linha(128);
  ImGui::SetNextItemWidth(128);
  const char* atual = traduzir(kEncaixes[std::min<std::size_t>(aba.encaixe, 2)].rotulo);
  if (ImGui::BeginCombo("##encaixe_video", atual)) {
    for (std::uint8_t i = 0; i < kEncaixes.size(); ++i) {
      if (ImGui::Selectable(traduzir(kEncaixes[i].rotulo), aba.encaixe == i)) aba.encaixe = i;
      dica(traduzir(kEncaixes[i].dica));
    }
    ImGui::EndCombo();
  }
  dica(traduzir("Como a imagem da máquina remota ocupa esta janela"));
}

void lista_de_presets(Aplicativo& app) {
  seguir_na_linha(100);
  ImGui::SetNextItemWidth(100);
  if (ImGui::BeginCombo("##preset_qualidade", traduzir(kPresets[std::min<std::size_t>(app.aba_ativa.preset, 2)]))) {
    for (std::uint8_t i = 0; i < kPresets.size(); ++i)
      if (ImGui::Selectable(traduzir(kPresets[i]), app.aba_ativa.preset == i)) escolher_preset(app, i);
    ImGui::EndCombo();
  }
  dica(traduzir("Quanta banda o vídeo pode usar"));
}

void lista_de_tetos(Aplicativo& app) {
  seguir_na_linha(84);
  ImGui::SetNextItemWidth(84);
  if (ImGui::BeginCombo("##teto_de_quadros", rotulo_do_teto(app.aba_ativa.teto_fps).c_str())) {
    for (std::uint32_t fps : kTetos) {
      std::string rotulo = fps == 0 ? std::string(traduzir("Automático")) : std::to_string(fps) + " fps";
      if (ImGui::Selectable(rotulo.c_str(), app.aba_ativa.teto_fps == fps)) escolher_teto_de_quadros(app, fps);
    }
    ImGui::EndCombo();
  }
  dica(traduzir("Teto de quadros por segundo. Menos quadros gastam menos dados sem borrar."));
}

void lista_de_telas(Aplicativo& app) {
  AbaDeSessao& aba = app.aba_ativa;
  if (aba.telas.size() <= 1) return;
  seguir_na_linha(168);
  ImGui::SetNextItemWidth(168);
  if (ImGui::BeginCombo("##sel_tela", rotulo_da_tela_escolhida(app).c_str())) {
    std::optional<std::uint32_t> escolhida;
    for (std::size_t i = 0; i < aba.telas.size(); ++i) {
      const proto::TelaInfo& t = aba.telas[i];
      // Names come from the host: one ID per row, drawn as they are.
      ImGui::PushID(static_cast<int>(i));
      std::string rotulo = t.nome + " (" + std::to_string(t.largura) + "x" + std::to_string(t.altura) + ")";
      if (ImGui::Selectable("##tela", aba.tela_escolhida == t.id)) escolhida = t.id;
      ImGui::SameLine(0, 0);
      ImGui::TextUnformatted(rotulo.c_str());
      ImGui::PopID();
    }
    ImGui::EndCombo();
    if (escolhida) escolher_tela(app, *escolhida);
  }
  dica(traduzir("Qual tela da máquina remota você está vendo"));
}

bool botao_de_painel(Aplicativo& app, const char* rotulo, std::uint8_t painel) {
  const Paleta& p = Paleta::atual();
  bool aberto = app.aba_ativa.painel_lateral == painel;
  if (aberto) {
    ImGui::PushStyleColor(ImGuiCol_Button, p.destaque);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, p.destaque);
    ImGui::PushStyleColor(ImGuiCol_Text, p.sobre_destaque);
  }
  std::string texto = traduzir(rotulo);
  seguir_na_linha(ImGui::CalcTextSize(texto.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  bool clicado = ImGui::Button(texto.c_str(), ImVec2(0, 28));
  ImGui::PopStyleVar(2);
  if (aberto) ImGui::PopStyleColor(3);
  if (clicado) alternar_painel(app, painel);
  return clicado;
}

void itens_do_menu(Aplicativo& app) {
  AbaDeSessao& aba = app.aba_ativa;
  if (ImGui::Button(para_desenho(traduzir("🔄 Atualizar tela")).c_str())) {
    enviar_comando(aba, cmd::PedirKeyframe{});
    ImGui::CloseCurrentPopup();
  }
  dica(traduzir("Redesenha a tela inteira agora, se a imagem tiver sujado"));
  if (ImGui::BeginMenu(para_desenho(traduzir("⌨ Teclas")).c_str())) {
    struct Especial {
      const char* rotulo;
      proto::Key tecla;
      bool com_alt;
    };
    constexpr std::array<Especial, 5> kEspeciais = {
        Especial{"Windows (⊞)", proto::Key::MetaLeft, false}, Especial{"Esc", proto::Key::Escape, false},
        Especial{"Print Screen", proto::Key::PrintScreen, false}, Especial{"Alt + Tab", proto::Key::Tab, true},
        Especial{"Alt + F4", proto::Key::F4, true}};
    for (std::size_t i = 0; i < kEspeciais.size(); ++i) {
      if (i == 3) ImGui::Separator();
      if (ImGui::MenuItem(traduzir(kEspeciais[i].rotulo))) {
        if (kEspeciais[i].com_alt)
          enviar_alt_com_tecla(app, kEspeciais[i].tecla);
        else
          enviar_tecla(app, kEspeciais[i].tecla);
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndMenu();
  }
  dica(traduzir("Teclas que o seu SO captura antes de chegarem à máquina remota"));
  ImGui::Separator();
  bool ajustar = aba.ajustar_resolucao;
  if (ImGui::Checkbox(para_desenho(traduzir("🖥 Ajustar a resolução da máquina")).c_str(), &ajustar))
    definir_ajuste_de_resolucao(app, ajustar, Relogio::now());
  dica(traduzir(
      "Troca a resolução da máquina remota para caber nesta janela: um pixel de lá vira um pixel daqui, e o texto "
      "fica nítido. MUDA o que a pessoa daquele lado vê; volta ao normal ao desligar ou ao encerrar a sessão."));
  bool relativo = aba.mouse_relativo;
  if (ImGui::Checkbox(para_desenho(traduzir("🖱 Mouse relativo")).c_str(), &relativo))
    definir_mouse_relativo(app, relativo);
  dica(traduzir("Manda o MOVIMENTO do mouse em vez da posição. Ligue quando o ponteiro não responde dentro de um "
                "jogo, CAD ou console de máquina virtual."));
  bool som = !app.mudo->load();
  if (ImGui::Checkbox(para_desenho(traduzir("🔊 Som da máquina remota")).c_str(), &som)) app.mudo->store(!som);
  dica(traduzir("Silencia o som aqui, sem mexer na máquina remota nem avisar o outro lado"));
  ImGui::Separator();
  ImGui::Checkbox(para_desenho(traduzir("📊 Estatísticas detalhadas")).c_str(), &aba.estatisticas_visiveis);
  dica(traduzir("Quadros por segundo, banda, latência e resolução, sobre o vídeo."));
  if (aba.codigo_da_sessao) {
    if (ImGui::Button(para_desenho(traduzir("🔒 Identidade da sessão")).c_str())) {
      if (app.clipboard)
        (void)app.clipboard->escrever(control::ClipboardConteudo{control::ClipboardConteudo::Texto{*aba.codigo_da_sessao}});
      app.notificar(std::string(traduzir("identidade copiada")), TipoDeNotificacao::Sucesso);
      ImGui::CloseCurrentPopup();
    }
    if (ImGui::IsItemHovered()) {
      std::string texto = std::string(traduzir("Código de identidade desta sessão:")) + "\n" + *aba.codigo_da_sessao +
                          "\n\n" +
                          traduzir("Confirme de viva voz que a outra pessoa vê o MESMO valor.\nMuda a cada conexão "
                                   "(não serve para comparar com um valor antigo).\nClique para copiar.");
      ImGui::BeginTooltip();
      ImGui::TextUnformatted(texto.c_str());
      ImGui::EndTooltip();
    }
  }
}

}  // namespace

void enviar_comando(AbaDeSessao& aba, viewer::ComandoDaSessao comando) {
  if (aba.comandos_da_sessao) aba.comandos_da_sessao->tentar_enviar(std::move(comando));
}

std::string rotulo_do_teto(std::uint32_t fps) {
  return fps == 0 ? std::string(traduzir("Auto")) : std::to_string(fps) + " fps";
}

std::string rotulo_da_tela_escolhida(const Aplicativo& app) {
  const AbaDeSessao& aba = app.aba_ativa;
  if (aba.tela_escolhida)
    for (const auto& t : aba.telas)
      if (t.id == *aba.tela_escolhida) return t.nome;
  return "—";
}

void escolher_preset(Aplicativo& app, std::uint8_t preset) {
  if (preset == app.aba_ativa.preset || preset >= KBPS_DO_PRESET.size()) return;
  app.aba_ativa.preset = preset;
  enviar_comando(app.aba_ativa, cmd::Qualidade{KBPS_DO_PRESET[preset]});
}

void escolher_teto_de_quadros(Aplicativo& app, std::uint32_t fps) {
  if (fps == app.aba_ativa.teto_fps) return;
  app.aba_ativa.teto_fps = fps;
  enviar_comando(app.aba_ativa, cmd::TetoDeQuadros{fps});
}

void escolher_tela(Aplicativo& app, std::uint32_t id) {
  if (app.aba_ativa.tela_escolhida == id) return;
  app.aba_ativa.tela_escolhida = id;
  enviar_comando(app.aba_ativa, cmd::SelecionarTela{id});
}

void alternar_painel(Aplicativo& app, std::uint8_t painel) {
  std::uint8_t& atual = app.aba_ativa.painel_lateral;
  atual = atual == painel ? std::uint8_t{kSemPainel} : painel;
}

void abrir_outra_maquina(Aplicativo& app) {
  app.id_digitado.clear();
  app.senha_digitada.apagar();
  app.senha_digitada_para.reset();
  app.inicio_sobre_a_sessao = true;
}

void botoes_da_sessao(Aplicativo& app) {
  AbaDeSessao& aba = app.aba_ativa;
  if (botao_primario(traduzir("Desconectar"))) {
    encerrar_aba_ativa(app);
    return;
  }
  if (botao("+ Máquina", "Abre outra máquina numa aba, sem encerrar esta")) abrir_outra_maquina(app);
  if (botao("⌨ Ctrl+Alt+Del", "Envia Ctrl+Alt+Del à máquina remota (tela de login/segurança)"))
    enviar_comando(aba, cmd::CtrlAltDel{});
  if (botao("🔒 Bloquear", "Bloqueia a máquina remota (deixa na tela de bloqueio)"))
    enviar_comando(aba, cmd::BloquearTela{});
  if (botao("⛶ Tela cheia", "Também pelo F11")) app.tela_cheia = true;
  lista_de_encaixe(aba);
  espaco_e_separador();
  lista_de_presets(app);
  lista_de_tetos(app);
  lista_de_telas(app);
  espaco_e_separador();
  botao_de_painel(app, "Arquivos", kPainelArquivos);
  botao_de_painel(app, "Chat", kPainelChat);
  ImGui::SameLine();
  LinhaDaDireita direita;
  direita.proximo(ImGui::CalcTextSize("…").x + 2 * ImGui::GetStyle().FramePadding.x);
  menu_da_sessao(app);
}

void barra_da_sessao(Aplicativo& app) {
  ImGui::Dummy(ImVec2(0, 4));
  botoes_da_sessao(app);
  ImGui::Dummy(ImVec2(0, 4));
}

void menu_da_sessao(Aplicativo& app) {
  if (botao_da_barra("…")) ImGui::OpenPopup("##menu_da_sessao");
  dica(traduzir("Mais ajustes desta sessão"));
  if (ImGui::BeginPopup("##menu_da_sessao")) {
    itens_do_menu(app);
    ImGui::EndPopup();
  }
}

void definir_ajuste_de_resolucao(Aplicativo& app, bool ligado, Relogio::time_point agora) {
  AbaDeSessao& aba = app.aba_ativa;
  if (ligado == aba.ajustar_resolucao) return;
  aba.ajustar_resolucao = ligado;
  aba.resolucao_pedida.reset();
  if (ligado) {
    aba.ajuste_pendente_desde = agora;
  } else {
    aba.ajuste_pendente_desde.reset();
    // 0×0 asks the host for its own mode back.
    enviar_comando(aba, cmd::AjustarResolucao{0, 0});
  }
}

void definir_mouse_relativo(Aplicativo& app, bool ligado) {
  AbaDeSessao& aba = app.aba_ativa;
  if (ligado == aba.mouse_relativo) return;
  aba.mouse_relativo = ligado;
  aba.ultimo_ponteiro_local.reset();
  aba.ultima_posicao_enviada.reset();
}

void enviar_tecla(Aplicativo& app, proto::Key tecla) {
  if (!app.aba_ativa.entrada) return;
  for (bool pressionada : {true, false}) app.aba_ativa.entrada->tentar_enviar({InputEvent::Key{tecla, pressionada}});
}

void enviar_alt_com_tecla(Aplicativo& app, proto::Key tecla) {
  if (!app.aba_ativa.entrada) return;
  auto& entrada = *app.aba_ativa.entrada;
  entrada.tentar_enviar({InputEvent::Key{proto::Key::AltLeft, true}});
  entrada.tentar_enviar({InputEvent::Key{tecla, true}});
  entrada.tentar_enviar({InputEvent::Key{tecla, false}});
  entrada.tentar_enviar({InputEvent::Key{proto::Key::AltLeft, false}});
}

void pedir_ajuste_de_resolucao(Aplicativo& app, float largura_em_pontos, float altura_em_pontos,
                               float pixels_por_ponto, Relogio::time_point agora, Redesenho& redesenho) {
  AbaDeSessao& aba = app.aba_ativa;
  auto fisico = [&](float pontos) {
    double v = std::round(static_cast<double>(pontos) * pixels_por_ponto);
    if (!(v > 0)) return std::uint32_t{0};
    return v >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(v);
  };
  std::uint32_t largura = fisico(largura_em_pontos), altura = fisico(altura_em_pontos);
  if (largura < 320 || altura < 240) return;
  auto perto = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) <= 16; };
  if (aba.resolucao_pedida && perto(largura, aba.resolucao_pedida->largura) &&
      perto(altura, aba.resolucao_pedida->altura)) {
    if (!aba.ajuste_pendente_desde) return;
  } else if (!aba.ajuste_pendente_desde) {
    aba.ajuste_pendente_desde = agora;
  }
  if (agora - *aba.ajuste_pendente_desde < 600ms) {
    redesenho.pedir_ate(agora + 600ms);
    return;
  }
  aba.ajuste_pendente_desde.reset();
  aba.resolucao_pedida = Tamanho{largura, altura};
  if (!aba.comandos_da_sessao) return;
  aba.comandos_da_sessao->tentar_enviar(cmd::AjustarResolucao{largura, altura});
  QOR_LOG_INFO(kAlvo, "pedindo resolução à máquina remota", log::campo("largura", largura),
               log::campo("altura", altura));
}

}  // namespace qor::app
