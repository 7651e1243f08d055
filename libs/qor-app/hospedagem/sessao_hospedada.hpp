#pragma once
// The handles of one hosted session as `hospedar_sessao` returns them. The
// owner forwards the session's relay payloads on `relay` and stops the
// session by dropping `relay` and aborting `tarefa`. The window's two
// senders are present exactly when the window hosts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qor-app/hospedagem/tarefa_da_sessao.hpp"
#include "qor-base/canal.hpp"
#include "qor-host/sessao/evento_da_sessao.hpp"
#include "qor-host/sessao/parametros_da_sessao.hpp"
#include "qor-proto/relay_payload.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::app {

struct SessaoHospedada {
  Remetente<proto::RelayPayload> relay;  // unbounded
  TarefaDaSessao tarefa;
  std::uint64_t sessao = 0;
  std::optional<Remetente<std::string>> chat;                         // capacity 16
  std::optional<Remetente<host::ComandoDeTransferencia>> arquivos;    // capacity 4

  // Drops the relay sender and aborts the task.
  void parar() {
    relay = Remetente<proto::RelayPayload>();
    tarefa.abortar();
  }
};

// What runs one hosted session: the host session task in the program, a
// scripted one in tests. Called once per session, on the caller's task; the
// body it gives is run on the session's own strand.
using IniciarSessao = std::function<boost::asio::awaitable<ResultadoDaSessao>(
    host::ParametrosDaSessao, transport::Sinalizacao, Receptor<proto::RelayPayload>)>;

}  // namespace qor::app
