#pragma once
// For tests: one round of the session loop on a bench. The control channel
// is an in-memory pair whose far end the test holds as the host; the
// transport is a double whose state the test sets, whose close ends the
// video frames (as a real transport's does) and whose reconnection gives a
// scripted answer; the signalling handle goes to a queue the test reads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-base/vigia.hpp"
#include "qor-control/controle.hpp"
#include "qor-proto/client_message.hpp"
#include "qor-viewer/sessao/laco_da_sessao.hpp"
#include "qor-viewer/testes/canal_em_memoria.hpp"

namespace qor::viewer::teste {

struct EstadoDoTransporteFalso {
  explicit EstadoDoTransporteFalso(const boost::asio::any_io_executor& ex);
  EmissorDaVigia<transport::EstadoDaConexao> emissor;
  std::optional<Remetente<transport::QuadroRecebido>> video;
  std::optional<std::chrono::nanoseconds> rtt;
  std::string nome = "QUIC";
  int reconexoes = 0;
  bool fechado = false;
  // The frames go on after the close (a stream held elsewhere).
  bool video_sobrevive = false;
  // What each reconnection answers; nothing: it gives up.
  std::function<ResultadoDaReconexao()> reconexao;
};

std::unique_ptr<TransporteDaRodada> transporte_falso(std::shared_ptr<EstadoDoTransporteFalso> estado);

struct OpcoesDaBancada {
  AtrasoDoCanal atraso;
  transport::RelogioDeEspera* relogio = nullptr;
  std::size_t capacidade_da_aba = 256;
  std::filesystem::path downloads;
};

class Bancada {
 public:
  Bancada(const boost::asio::any_io_executor& ex, OpcoesDaBancada opcoes);

  // Starts the round; its end arrives on `fim`.
  void iniciar();
  // The next message the host receives, decoded; nothing once the channel ended.
  boost::asio::awaitable<std::optional<control::Controle>> do_viewer();
  // A message from the host.
  boost::asio::awaitable<bool> para_o_viewer(const control::Controle& c);
  // Hands the video task one real keyframe, so the tab gets a picture.
  void quadro_chave();
  void cancelar() { rodada_.cancelar(); }

  std::unique_ptr<CanalEmMemoria> host;
  std::shared_ptr<EstadoDoTransporteFalso> transporte;
  Receptor<proto::ClientMessage> sinalizacao;
  Remetente<proto::InputEvent> input;
  Remetente<ComandoDaSessao> comandos;
  Receptor<EventoDaSessao> aba;
  Receptor<FimDaRodada> fim;

  std::optional<ConexaoDaRodada> conexao;
  EntradasDaRodada entradas;
  AjustesDaRodada ajustes;

 private:
  boost::asio::any_io_executor ex_;
  Remetente<FimDaRodada> fim_tx_;
  Tarefa rodada_;
};

// The events offered to the tab so far of kind `T`, taken off the channel;
// the others are dropped.
template <class T>
std::vector<T> eventos_da_aba(Receptor<EventoDaSessao>& aba) {
  std::vector<T> v;
  while (auto e = aba.tentar_receber())
    if (auto* x = std::get_if<T>(&*e)) v.push_back(std::move(*x));
  return v;
}

}  // namespace qor::viewer::teste
