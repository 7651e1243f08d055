#include "qor-app/tela/aplicativo.hpp"

#include <imgui.h>

#include "qor-app/tela/barras.hpp"
#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/inicio.hpp"
#include "qor-app/tela/paineis.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/tema.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"

namespace qor::app {

namespace {
constexpr std::string_view kAlvo = "qorbridge";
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

  mostrar_notificacoes(notificacoes, q.agora, q.redesenho);

  bool quer_tela_cheia = tela_cheia && em_sessao;
  if (quer_tela_cheia != tela_cheia_aplicada) {
    q.tela_cheia = quer_tela_cheia;
    tela_cheia_aplicada = quer_tela_cheia;
  }

  const Paleta& p = Paleta::atual();
  Paineis paineis;
  EstadoDaConexao conexao{id_registrado.has_value(), conectando};
  if (!em_sessao || inicio_sobre_a_sessao) {
    paineis.topo(kPainelSuperior, p.fundo, {18, 12, 12},
                 [&] { barra_superior({inicio_sobre_a_sessao, mostrar_configuracoes, conexao}); });
    paineis.base(kPainelDeStatus, p.painel, {8, 0, 0}, [&] { barra_de_status(conexao, status); });
    paineis.central("##inicio", p.fundo, {18, 16, 16}, [] {});
  } else {
    // The session view redraws continuously.
    q.redesenho.pedir_ate(q.agora);
    paineis.central("##tela_remota", p.painel, {0, 0, 0}, [] {});
    alternador_da_barra(paineis.canto_min(), paineis.canto_max(), barra_visivel);
  }
}

}  // namespace qor::app
