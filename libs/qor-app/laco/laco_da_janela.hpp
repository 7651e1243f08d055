#pragma once
// The window loop: the one asynchronous task of the desktop window. It keeps
// the window's signalling connection, answers connection requests, holds the
// session this machine hosts and starts the viewer tabs' sessions; it talks
// to the screens only through its two channels and the shared values below.
//
//   idle --Conectar / RedeLocal--> connecting --ok--> connected
//   connecting --failure--> retry wait --timer or command--> connecting
//   connected --connection lost--> retry wait
//   connected / retry wait --Desconectar--> idle
//   any state --command channel closed--> ended (the task returns)
//
// Every source the connected loop waits on (the pending request's deadline,
// the hosted session's reports and end, the commands, the signalling
// events) is a task of its own pushing into one channel the loop alone
// reads; its FIFO order is the fairness between them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-app/ajustes_do_host.hpp"
#include "qor-app/laco/comando_da_janela.hpp"
#include "qor-app/hospedagem/hospedar_sessao.hpp"
#include "qor-app/laco/compartilhados.hpp"
#include "qor-app/laco/evento_da_janela.hpp"
#include "qor-base/canal.hpp"
#include "qor-host/sessao/evento_da_sessao.hpp"
#include "qor-host/sessao/parametros_da_sessao.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-proto/texto_secreto.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::app {

class AtencaoDaJanela;

// One viewer tab's session as the loop starts it: the tab's command and the
// three values the loop adds from the stored settings.
struct DadosDaAba {
  comando_da_janela::AbrirSessao aba;
  std::optional<proto::TextoSecreto> chave;  // account token, else usage key
  std::optional<std::filesystem::path> certificado;
  std::optional<std::filesystem::path> pasta_de_arquivos;
};
// Returns when the tab's session is over for good; empty: the viewer's
// `supervisionar_sessao`.
using SupervisionarSessao = std::function<boost::asio::awaitable<void>(DadosDaAba)>;

// What the loop calls out to that tests replace.
struct ServicosDoLaco {
  // For `hospedar_sessao`; an empty executor is the loop's.
  MeiosDaHospedagem hospedagem;
  SupervisionarSessao supervisionar;
  transport::RelogioDeEspera* relogio = nullptr;  // none: the system's
  std::shared_ptr<AtencaoDaJanela> atencao;       // none: on $DISPLAY
  // How long the old connection may take to close before a new connect.
  std::chrono::steady_clock::duration prazo_do_fechamento = std::chrono::seconds(5);
};

// The loop's arguments, in the order the loop takes them.
struct ArgumentosDoLaco {
  Remetente<EventoDaJanela> eventos;
  Receptor<ComandoDaJanela> comandos;  // on the loop's runtime
  // Thread-safe; asked once after every event.
  std::function<void()> pedir_redesenho;
  std::shared_ptr<std::atomic<bool>> aceitar_conexoes;
  std::shared_ptr<CredencialDoHost> credencial;
  std::shared_ptr<AjustesCompartilhados> ajustes;
  std::shared_ptr<PoliticasCompartilhadas> politicas;
  std::shared_ptr<host::TrilhaCompartilhada> trilha;
  // The main window's X11 id once the screens have one; 0 skips every
  // window operation.
  std::shared_ptr<std::atomic<std::uint64_t>> alca_da_janela;
  ServicosDoLaco servicos;
};

// Runs until the screens drop the command channel's sender.
boost::asio::awaitable<void> laco_da_janela(ArgumentosDoLaco argumentos);

}  // namespace qor::app
