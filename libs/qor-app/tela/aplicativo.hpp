#pragma once
// The one record of the window: everything it shows and remembers from one
// frame to the next. Touched only on the main thread; what it shares with
// the window loop is behind the shared cells it holds.
//
// Holds the fields of the shell (theme, language, connection, notices and
// bars); the screens that come later add theirs.
#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/tela/clipboard/vigia_do_clipboard.hpp"
#include "qor-app/tela/comandos_da_janela.hpp"
#include "qor-app/tela/conexao/senha_digitada.hpp"
#include "qor-app/tela/eventos_da_janela.hpp"
#include "qor-app/tela/janela.hpp"
#include "qor-app/tela/notificacoes.hpp"
#include "qor-app/tela/sessao/aba_de_sessao.hpp"
#include "qor-app/tela/sessao/texturas.hpp"
#include "qor-base/canal.hpp"
#include "qor-base/segredo.hpp"
#include "qor-input/captura/captura_de_teclado.hpp"
#include "qor-proto/catalogo.hpp"
#include "qor-proto/conta_salva.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-session/clipboard/clipboard_local.hpp"

namespace qor::app {

// What the program's start makes before the window opens and hands over:
// the loop's ends of these go to the window loop.
struct LigacoesDaJanela {
  std::optional<Receptor<EventoDaJanela>> eventos;
  std::optional<Remetente<ComandoDaJanela>> comandos;
  std::shared_ptr<std::atomic<bool>> sinal_de_registro = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<std::uint64_t>> alca_da_janela = std::make_shared<std::atomic<std::uint64_t>>(0);
  // The window loop's runtime, where a tab's channels are made.
  boost::asio::any_io_executor executor_do_laco;
};

class Paineis;

struct Aplicativo {
  // Reads the settings and fills every field; the fonts go into the
  // current toolkit context.
  static Aplicativo novo(LigacoesDaJanela ligacoes);

  // The frame: theme, the start-up connection, the window loop's events,
  // notices, full screen, then the home or the session layout.
  void atualizar(Quadro& q);

  std::optional<Receptor<EventoDaJanela>> eventos;
  std::optional<Remetente<ComandoDaJanela>> comandos;
  std::shared_ptr<std::atomic<std::uint64_t>> alca_da_janela = std::make_shared<std::atomic<std::uint64_t>>(0);
  boost::asio::any_io_executor executor_do_laco;
  // The window's pictures (the OpenGL context's) and the machine's clipboard;
  // every clipboard write of the window goes through it.
  std::shared_ptr<Texturas> texturas;
  std::shared_ptr<session::ClipboardDaMaquina> clipboard;

  // Settings read at start.
  Tema tema = Tema::Sistema;
  bool ingles = false;
  std::string servidor;
  bool conectar_ao_abrir = false;

  // Shared with the window loop: while false it refuses every request.
  std::shared_ptr<std::atomic<bool>> sinal_de_registro = std::make_shared<std::atomic<bool>>(true);
  bool liberar_ao_registrar = true;

  // Connection, presence and organisation.
  std::string status = "desconectado — informe o servidor e clique Conectar";
  bool conectando = false;
  std::optional<proto::PeerId> id_registrado;
  bool exige_conta = false;
  bool presenca_disponivel = false;
  std::set<proto::PeerId> maquinas_no_ar;
  std::optional<Relogio::time_point> ultima_consulta_de_presenca;
  std::optional<std::string> atendida_por;
  std::optional<proto::Politicas> politicas_da_organizacao;
  std::optional<std::string> endereco_da_rede_local;
  std::optional<proto::ContaSalva> conta;
  SegredoTexto senha_da_conta;
  std::optional<proto::PeerId> acessado_por;

  // Connect form: the ID and password fields, the ID the password was typed
  // for, the first focus given, and a request to focus the password.
  std::string id_digitado;
  SenhaDigitada senha_digitada;
  std::optional<proto::PeerId> senha_digitada_para;
  bool foco_inicial_feito = false;
  bool focar_senha = false;

  // Views.
  bool em_sessao = false;
  bool inicio_sobre_a_sessao = false;
  bool barra_visivel = false;
  bool mostrar_configuracoes = false;
  bool tela_cheia = false;
  bool tela_cheia_aplicada = false;

  std::vector<Notificacao> notificacoes;

  // Saved contacts.
  proto::Catalogo catalogo;
  std::optional<std::filesystem::path> caminho_do_catalogo;
  // Writes the catalogue; false (and a warning) when it could not.
  bool salvar_catalogo();

  // The password dialog.
  std::optional<proto::PeerId> pedir_senha_para;
  SenhaDigitada senha_do_dialogo;

  // Session tabs, picture and input.
  AbaDeSessao aba_ativa = AbaDeSessao::nova();
  std::vector<AbaDeSessao> abas;  // the background tabs, in strip order
  std::size_t posicao_da_aba_ativa = 0;
  // Shared with every viewer session: their sound is muted here.
  std::shared_ptr<std::atomic<bool>> mudo = std::make_shared<std::atomic<bool>>(false);
  std::deque<proto::InputEvent> fila_de_entrada;
  std::optional<input::CapturaDeTeclado> captura_por_gancho;
  std::optional<input::CapturaRawInput> captura_raw_input;
  bool gancho_ligado = false;
  bool ctrl_enviado = false, shift_enviado = false, alt_enviado = false;
  std::optional<proto::PeerId> ultimo_peer_aberto;
  // What the local clipboard watch last looked at and offered.
  VigiaDoClipboard vigia_do_clipboard;
  std::uint64_t bytes_de_video_no_intervalo = 0;
  Relogio::duration correcao_de_atraso{};
  std::optional<Relogio::time_point> ultima_devolucao;
  struct Ancora {
    std::uint32_t carimbo;
    Relogio::time_point instante;
  };
  std::optional<Ancora> ancora_de_exibicao;
  float escala_exibida = 1.0f;
  float largura_do_painel_lateral = 260.0f;
  std::optional<Relogio::time_point> ultimo_log_do_teclado;
  std::optional<Relogio::time_point> ultima_reinstalacao_do_gancho;

  // The session view: the strip, the toolbar, the bar toggle, the
  // fit-resolution request and the remote picture.
  void sessao(Quadro& q, Paineis& paineis);
  // While a peer waits for its password: the dialog and what its answer does.
  void dialogo_de_senha_pendente();

  // Queues a notice and makes its text the status line.
  void notificar(std::string texto, TipoDeNotificacao tipo) {
    app::notificar(notificacoes, status, std::move(texto), tipo, Relogio::now());
  }
};

}  // namespace qor::app
