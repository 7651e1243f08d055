#include "qor-app/tela/aplicativo.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

#include "qor-app/armazenamento/catalogo.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/tela/barras.hpp"
#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/inicio.hpp"
#include "qor-app/tela/paineis.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/clipboard/vigia_do_clipboard.hpp"
#include "qor-app/tela/conexao/formulario_de_conexao.hpp"
#include "qor-app/tela/sessao/abas.hpp"
#include "qor-app/tela/sessao/abrir_aba.hpp"
#include "qor-app/tela/sessao/barra_da_sessao.hpp"
#include "qor-app/tela/sessao/dialogo_de_senha.hpp"
#include "qor-app/tela/sessao/enviar_arquivo.hpp"
#include "qor-app/tela/sessao/eventos_da_sessao.hpp"
#include "qor-app/tela/sessao/fila_de_quadros.hpp"
#include "qor-app/tela/sessao/painel_lateral.hpp"
#include "qor-app/tela/sessao/tela_remota.hpp"
#include "qor-app/tela/tema.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"
#include "qor-input/captura/captura_de_teclado.hpp"
#include "qor-session/x11/area_x11.hpp"

namespace qor::app {

namespace {

constexpr std::string_view kAlvo = "qorbridge";

bool pressionou(const std::vector<EventoDeEntrada>& eventos, int tecla) {
  return std::any_of(eventos.begin(), eventos.end(), [&](const EventoDeEntrada& e) {
    auto* t = std::get_if<entrada::Tecla>(&e);
    return t && t->tecla == tecla && t->acao == GLFW_PRESS;
  });
}

}  // namespace

bool Aplicativo::salvar_catalogo() {
  if (!caminho_do_catalogo) {
    QOR_LOG_WARN(kAlvo, "sem caminho para o catálogo de favoritos");
    return false;
  }
  if (auto gravado = gravar_catalogo(catalogo, *caminho_do_catalogo); !gravado) {
    QOR_LOG_WARN(kAlvo, "não consegui salvar o catálogo de favoritos", log::campo("erro", gravado.error()));
    return false;
  }
  return true;
}

void Aplicativo::dialogo_de_senha_pendente() {
  if (!pedir_senha_para) return;
  proto::PeerId peer = *pedir_senha_para;
  RespostaDoDialogo resposta = dialogo_de_senha(peer, senha_do_dialogo);
  if (resposta.confirmar && !senha_do_dialogo.em_branco()) {
    senha_digitada.tomar(senha_do_dialogo);
    senha_digitada_para = peer;
    pedir_senha_para.reset();
    apagar_edicao_do_toolkit();
    abrir_aba_de_sessao(*this, peer);
  } else if (resposta.cancelar) {
    pedir_senha_para.reset();
    senha_do_dialogo.apagar();
    apagar_edicao_do_toolkit();
  }
}

void Aplicativo::sessao(Quadro& q, Paineis& paineis) {
  const Paleta& p = Paleta::atual();
  q.redesenho.pedir_ate(q.agora);
  if (clipboard && aba_ativa.comandos_da_sessao)
    vigiar_clipboard_local(vigia_do_clipboard, *clipboard, *aba_ativa.comandos_da_sessao);
  if (pressionou(q.eventos, GLFW_KEY_F11)) tela_cheia = !tela_cheia;
  for (const auto& evento : q.eventos)
    if (const auto* soltos = std::get_if<entrada::ArquivosSoltos>(&evento))
      for (const auto& caminho : soltos->caminhos)
        if (!caminho.empty()) enviar_arquivo_pela_aba(*this, caminho);
  // Set by the side panel's chat field, which comes with that panel.
  bool chat_focado = false;
  if (!barra_visivel) {
    aba_ativa.painel_lateral = kSemPainel;
  } else if (!tela_cheia) {
    if (!abas.empty()) paineis.topo("##faixa_de_abas", p.painel, {8, 0, 0}, [&] { faixa_de_abas(*this); });
    paineis.topo("##barra_da_sessao", p.painel, {8, 0, 0}, [&] { barra_da_sessao(*this); });
  }
  paineis_laterais(*this, paineis);
  alternador_da_barra(paineis.canto_min(), paineis.canto_max(), barra_visivel);
  if (aba_ativa.ajustar_resolucao) {
    ImVec2 a = paineis.canto_min(), b = paineis.canto_max();
    pedir_ajuste_de_resolucao(*this, b.x - a.x, b.y - a.y, ImGui::GetIO().DisplayFramebufferScale.x, q.agora,
                              q.redesenho);
  }
  paineis.central("##tela_remota", p.painel, {0, 0, 0}, [&] { desenhar_tela_remota(*this, chat_focado, q); });
}

Aplicativo Aplicativo::novo(LigacoesDaJanela ligacoes) {
  carregar_fontes(ImGui::GetIO());
  Aplicativo app;
  app.eventos = std::move(ligacoes.eventos);
  app.comandos = std::move(ligacoes.comandos);
  app.sinal_de_registro = std::move(ligacoes.sinal_de_registro);
  app.alca_da_janela = std::move(ligacoes.alca_da_janela);
  app.executor_do_laco = std::move(ligacoes.executor_do_laco);
  app.ingles = idioma_inicial_ingles();
  definir_flag_de_idioma(app.ingles ? 1 : 0);
  app.servidor = servidor_inicial();
  app.conectar_ao_abrir = !unicode::aparar(app.servidor).empty();
  app.sinal_de_registro->store(true);
  app.tema = tema_inicial();
  app.texturas = texturas_do_opengl();
  app.clipboard = std::make_shared<session::ClipboardDaMaquina>(std::make_shared<session::AreaX11>());
  app.caminho_do_catalogo = app::caminho_do_catalogo();
  if (app.caminho_do_catalogo) app.catalogo = ler_catalogo(*app.caminho_do_catalogo);
  app.conta = ler_conta();
  // This system offers the window no tray: a close request ends the program.
  QOR_LOG_WARN(kAlvo, "não foi possível criar o ícone da bandeja",
               log::campo("erro", std::string_view{"sem bandeja do sistema nesta plataforma"}));
  return app;
}

void Aplicativo::atualizar(Quadro& q) {
  // No dark-mode query here: Sistema draws light.
  aplicar_tema(tema == Tema::Escuro);

  if (conectar_ao_abrir) {
    conectar_ao_abrir = false;
    conectando = true;
    status = "conectando ao servidor…";
    if (comandos) comandos->tentar_enviar(comando_da_janela::Conectar{unicode::aparar(servidor)});
  }

  if (eventos)
    while (auto evento = eventos->tentar_receber()) tratar_evento_da_janela(*this, std::move(*evento));

  if (aba_ativa.eventos_da_sessao) {
    tratar_eventos_da_aba_ativa(*this);
    if (aba_ativa.eventos_da_sessao) mostrar_quadro_da_vez(*this, q.agora, q.redesenho);
  }
  tratar_eventos_das_abas_de_fundo(*this);

  mostrar_notificacoes(notificacoes, q.agora, q.redesenho);

  bool quer_tela_cheia = tela_cheia && em_sessao;
  if (quer_tela_cheia != tela_cheia_aplicada) {
    q.tela_cheia = quer_tela_cheia;
    tela_cheia_aplicada = quer_tela_cheia;
  }

  dialogo_de_senha_pendente();
  // The dialog's field takes the keyboard in the frame after it shows; frames
  // come on input, so without this the first key typed would only focus it.
  if (pedir_senha_para) q.redesenho.pedir_ate(q.agora);

  bool vista_da_sessao = em_sessao && !inicio_sobre_a_sessao;
  if (!vista_da_sessao && gancho_ligado) {
    if (captura_por_gancho) input::definir_captura_ativa(false);
    gancho_ligado = false;
    if (aba_ativa.entrada) aba_ativa.entrada->tentar_enviar({proto::InputEvent::ReleaseAll{}});
  }

  const Paleta& p = Paleta::atual();
  Paineis paineis;
  EstadoDaConexao conexao{id_registrado.has_value(), conectando};
  if (!em_sessao || inicio_sobre_a_sessao) {
    paineis.topo(kPainelSuperior, p.fundo, {18, 12, 12},
                 [&] { barra_superior({inicio_sobre_a_sessao, mostrar_configuracoes, conexao}); });
    paineis.base(kPainelDeStatus, p.painel, {8, 0, 0}, [&] { barra_de_status(conexao, status); });
    paineis.central("##inicio", p.fundo, {18, 16, 16}, [&] {
      if (auto peer = cartao_de_conexao(*this)) abrir_aba_de_sessao(*this, *peer);
    });
  } else {
    sessao(q, paineis);
  }
}

}  // namespace qor::app
