#include "qor-app/tela/sessao/abas.hpp"

#include <imgui.h>

#include <utility>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/arranjos.hpp"
#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/sessao/abrir_aba.hpp"
#include "qor-app/tela/traducao.hpp"

namespace qor::app {

namespace {

// The record at a strip position other than the active one.
const AbaDeSessao& de_fundo(const Aplicativo& app, std::size_t p) {
  return app.abas[p < app.posicao_da_aba_ativa ? p : p - 1];
}

// Everything the ended session left in the record.
void limpar_sessao(Aplicativo& app, AbaDeSessao& a) {
  a.ajustar_resolucao = false;
  a.mouse_relativo = false;
  a.teto_fps = 0;
  a.ultimo_ponteiro_local.reset();
  a.resolucao_pedida.reset();
  a.ajuste_pendente_desde.reset();
  a.eventos_da_sessao.reset();
  a.entrada.reset();
  a.comandos_da_sessao.reset();
  a.linhas_do_chat.clear();
  a.registro_de_transferencias.clear();
  a.pasta_remota.clear();
  a.entradas_remotas.clear();
  a.pasta_remota_acima.reset();
  a.erro_remoto.reset();
  a.telas.clear();
  a.tela_escolhida.reset();
  a.transferencia_em_curso.reset();
  a.textura.reset();
  a.transporte.clear();
  a.tamanho_do_quadro.reset();
  a.resolucao_remota.reset();
  a.cursor_remoto.reset();
  a.quadros_no_intervalo = a.quadros_por_segundo = a.kbps = 0;
  a.ultimo_tique = 0.0;
  a.historico_de_latencia.clear();
  a.historico_de_quadros.clear();
  a.historico_de_banda.clear();
  a.codigo_da_sessao.reset();
  a.peer_do_chat.reset();
  app.bytes_de_video_no_intervalo = 0;
}

}  // namespace

std::string rotulo_da_aba(const AbaDeSessao& aba, bool ativa) {
  std::string rotulo = !aba.nome.empty() ? aba.nome : std::string(traduzir(ativa ? "esta sessão" : "sessão"));
  if (aba.encerrada) rotulo += std::string(" (") + traduzir("encerrada") + ")";
  return rotulo;
}

PedidosDaFaixa desenhar_abas(const Aplicativo& app) {
  const Paleta& paleta = Paleta::atual();
  PedidosDaFaixa pedidos;
  std::size_t n = app.abas.size();
  for (std::size_t p = 0; p <= n; ++p) {
    bool ativa = p == app.posicao_da_aba_ativa;
    const AbaDeSessao& aba = ativa ? app.aba_ativa : de_fundo(app, p);
    std::string rotulo = para_desenho(rotulo_da_aba(aba, ativa));
    ImGui::PushID(static_cast<int>(p));
    ImFont* fonte = ativa && fontes().botao ? fontes().botao : ImGui::GetFont();
    ImGui::PushFont(fonte);
    ImVec2 medida = ImGui::CalcTextSize(rotulo.c_str());
    ImVec2 tamanho(medida.x + 2 * ImGui::GetStyle().FramePadding.x, std::max(26.0f, medida.y));
    float fechar = ImGui::CalcTextSize("×").x + 2 * ImGui::GetStyle().FramePadding.x;
    if (p > 0) seguir_na_linha(tamanho.x + ImGui::GetStyle().ItemSpacing.x + fechar);
    ImGui::PushStyleColor(ImGuiCol_Button, ativa ? paleta.destaque : paleta.superficie);
    ImGui::PushStyleColor(ImGuiCol_Text, ativa ? paleta.sobre_destaque : aba.encerrada ? paleta.texto_fraco : paleta.texto);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    bool clicada = ImGui::Button(rotulo.c_str(), tamanho);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
    dica(traduzir(ativa ? "Você está nesta máquina" : "Ir para esta máquina"));
    if (clicada && !ativa) pedidos.ir_para = p;
    ImGui::SameLine();
    if (ImGui::SmallButton("×")) pedidos.fechar = p;
    dica(traduzir("Fechar esta aba"));
    ImGui::PopID();
  }
  return pedidos;
}

void faixa_de_abas(Aplicativo& app) {
  ImGui::Dummy(ImVec2(0, 4));
  PedidosDaFaixa pedidos = desenhar_abas(app);
  ImGui::Dummy(ImVec2(0, 4));
  if (pedidos.fechar)
    fechar_aba(app, *pedidos.fechar);
  else if (pedidos.ir_para)
    ir_para_aba(app, *pedidos.ir_para);
}

void ir_para_aba(Aplicativo& app, std::size_t p) {
  if (p == app.posicao_da_aba_ativa || p > app.abas.size()) return;
  AbaDeSessao anterior = std::exchange(app.aba_ativa, AbaDeSessao::nova());
  app.abas.insert(app.abas.begin() + static_cast<std::ptrdiff_t>(app.posicao_da_aba_ativa), std::move(anterior));
  app.aba_ativa = std::move(app.abas[p]);
  app.abas.erase(app.abas.begin() + static_cast<std::ptrdiff_t>(p));
  app.posicao_da_aba_ativa = p;
  ligar_teclado_a_aba_ativa(app);
}

void fechar_aba(Aplicativo& app, std::size_t p) {
  std::size_t a = app.posicao_da_aba_ativa;
  std::size_t n = app.abas.size();
  if (p == a) {
    if (n == 0) {
      encerrar_aba_ativa(app);
      return;
    }
    std::size_t i = std::min(a, n - 1);
    app.aba_ativa = std::move(app.abas[i]);
    app.abas.erase(app.abas.begin() + static_cast<std::ptrdiff_t>(i));
    app.posicao_da_aba_ativa = i;
    ligar_teclado_a_aba_ativa(app);
    return;
  }
  std::size_t indice = p < a ? p : p - 1;
  if (indice >= n) return;
  app.abas.erase(app.abas.begin() + static_cast<std::ptrdiff_t>(indice));
  if (p < a) --app.posicao_da_aba_ativa;
}

void encerrar_aba_ativa(Aplicativo& app) {
  app.em_sessao = false;
  app.tela_cheia = false;
  app.captura_por_gancho.reset();
  app.captura_raw_input.reset();
  app.gancho_ligado = false;
  app.ctrl_enviado = app.shift_enviado = app.alt_enviado = false;
  app.vigia_do_clipboard.clipboard_na_abertura.reset();
  app.vigia_do_clipboard.ultimos_arquivos_copiados.clear();
  limpar_sessao(app, app.aba_ativa);
  if (app.abas.empty()) {
    app.inicio_sobre_a_sessao = false;
    return;
  }
  std::size_t i = 0;
  while (i < app.abas.size() && app.abas[i].encerrada) ++i;
  if (i == app.abas.size()) i = 0;
  app.aba_ativa = std::move(app.abas[i]);
  app.abas.erase(app.abas.begin() + static_cast<std::ptrdiff_t>(i));
  app.posicao_da_aba_ativa = i;
  app.em_sessao = true;
  ligar_teclado_a_aba_ativa(app);
}

}  // namespace qor::app
