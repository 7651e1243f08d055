/*
 * Starts the window and the background loop that serves it, and joins them by two channels: events
 * flow from the loop to the window, commands the other way. The loop runs on a detached thread
 * that owns its runtime and arguments, while the window runs on the calling thread until it
 * closes. Shutdown depends on ownership: once the command sender is gone the loop ends, and a
 * promise reports that to this thread.
 */
#include "qor-app/tela/papel_da_janela.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "qor-app/ajustes_do_host.hpp"
#include "qor-app/armazenamento/credencial.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/entrada/instancia.hpp"
#include "qor-app/janela/atencao.hpp"
#include "qor-app/hospedagem/atender_no_host.hpp"
#include "qor-app/janela/ajudantes.hpp"
#include "qor-app/laco/runtime_da_janela.hpp"
#include "qor-app/tela/aplicativo.hpp"
#include "qor-base/log.hpp"

namespace qor::app {

namespace {

// How long the end waits for the window loop to let go of its connections.
constexpr std::chrono::seconds kEsperaPeloLaco{3};

class JanelaDoAplicativo : public AplicacaoDaJanela {
 public:
  explicit JanelaDoAplicativo(LigacoesDaJanela ligacoes) : app_(Aplicativo::novo(std::move(ligacoes))) {}

  void quadro(Quadro& q) override {
    // Zero means that no handle has been published yet. The loop's arguments hold the same shared
    // handle, so it is stored in the first frame that has one, before the application updates.
    if (app_.alca_da_janela->load() == 0) app_.alca_da_janela->store(q.janela_x11);
    app_.atualizar(q);
  }

 private:
  Aplicativo app_;
};

std::shared_ptr<host::TrilhaCompartilhada> trilha_da_janela() {
  constexpr std::size_t kEventosEmMemoria = 500;
  // With a path the trail is backed by a file; without one it lives in memory only. Both get the
  // same limit of 500 events.
  if (auto caminho = caminho_da_auditoria())
    return std::make_shared<host::TrilhaCompartilhada>(session::TrilhaAuditoria::com_arquivo(kEventosEmMemoria, *caminho));
  return std::make_shared<host::TrilhaCompartilhada>(session::TrilhaAuditoria::em_memoria(kEventosEmMemoria));
}

std::shared_ptr<CredencialDoHost> credencial_salva() {
  auto credencial = std::make_shared<CredencialDoHost>();
  // Without a machine id the shared object is still returned, just with nothing loaded into it.
  if (auto id = id_da_maquina()) credencial->substituir(carregar_credencial(*id));
  return credencial;
}

}  // namespace

int rodar_papel_da_janela() {
  // Before anything is built: a second window in the session only brings the
  // first one forward.
  if (bloqueio_de_instancia() == BloqueioDeInstancia::EmOutroLugar) {
    // The default title is the one the first window was opened with, since `opcoes` below leaves
    // it unchanged; that is how the window is found.
    const std::string titulo = OpcoesDaJanela{}.titulo;
    trazer_janela_para_frente(titulo);
    std::fprintf(stderr, "O %s já está aberto nesta sessão. Trouxemos a janela existente para a frente.\n",
                 titulo.c_str());
    return 0;
  }
  auto runtime = std::make_unique<RuntimeDaJanela>();
  // Taken while `runtime` is still held here; the pointer moves into the thread further down.
  auto executor = runtime->executor();
  auto [emissor_de_eventos, eventos] = criar_canal<EventoDaJanela>(executor);
  auto [comandos, receptor_de_comandos] = criar_canal<ComandoDaJanela>(executor);
  LigacoesDaJanela ligacoes;
  ligacoes.eventos = std::move(eventos);
  ligacoes.comandos = std::move(comandos);
  ligacoes.executor_do_laco = executor;

  // Built before `ligacoes` is moved into the window, because the registration signal and the
  // window handle come from it and are shared by both sides.
  ArgumentosDoLaco argumentos{
      .eventos = std::move(emissor_de_eventos),
      .comandos = std::move(receptor_de_comandos),
      .pedir_redesenho = [] { pedir_redesenho(); },
      .aceitar_conexoes = ligacoes.sinal_de_registro,
      .credencial = credencial_salva(),
      .ajustes = std::make_shared<AjustesCompartilhados>(aplicar_politica(AjustesDoHost{})),
      .politicas = std::make_shared<PoliticasCompartilhadas>(),
      .trilha = trilha_da_janela(),
      .alca_da_janela = ligacoes.alca_da_janela,
      .servicos = {.hospedagem = {.iniciar = atender_no_host}}};
  // Nobody joins qor-async: the end only waits a moment for the loop, which
  // ends once the window has dropped its command sender.
  std::promise<void> fim;
  std::future<void> laco_terminou = fim.get_future();
  // Everything is captured by move and nothing by reference, as the detached thread may outlive
  // this function. The lambda is mutable so that it can move its captures on.
  std::thread fio([runtime = std::move(runtime), argumentos = std::move(argumentos), fim = std::move(fim)]() mutable {
    construir_runtime(std::move(runtime), std::move(argumentos));
    // Reached only after construir_runtime returns, so a ready future means that the loop is over.
    fim.set_value();
  });
  // Has to come before detach, after which the thread object no longer has a native handle.
  pthread_setname_np(fio.native_handle(), "qor-async");
  fio.detach();

  OpcoesDaJanela opcoes;
  Icone icone = icone_da_janela();
  opcoes.lado_do_icone = static_cast<int>(icone.largura);
  opcoes.icone_rgba = std::move(icone.rgba);
  int codigo =
      rodar_janela(opcoes, [&] { return std::make_unique<JanelaDoAplicativo>(std::move(ligacoes)); });
  // A window that never opened still holds the loop's command sender.
  ligacoes.comandos.reset();
  ligacoes.eventos.reset();
  // A late loop only costs a warning; the exit code is the window's either way.
  if (laco_terminou.wait_for(kEsperaPeloLaco) != std::future_status::ready)
    QOR_LOG_WARN("qorbridge", "o laço da janela não terminou a tempo; saindo assim mesmo");
  return codigo;
}

}  // namespace qor::app
