#pragma once
// The record of one hosted session: built once by the code that hosts it,
// then moved into the session task and its loop, and read-only from there on
// (the loop only takes the window's two receivers out when it starts). It
// also carries the three channels between the session and its window.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-base/canal.hpp"
#include "qor-host/sessao/evento_da_sessao.hpp"
#include "qor-proto/evento.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-session/auditoria.hpp"
#include "qor-session/clipboard_config.hpp"

namespace qor::host {

// The machine's session audit trail, one per process: the window and every
// session write it under this one mutex.
struct TrilhaCompartilhada {
  explicit TrilhaCompartilhada(session::TrilhaAuditoria t) : trilha(std::move(t)) {}
  std::mutex mutex;
  session::TrilhaAuditoria trilha;
};

inline constexpr std::size_t kCapacidadeDoChatDaJanela = 16;
inline constexpr std::size_t kCapacidadeDosComandosDaJanela = 4;

// The window's requests to a running session; the session loop takes and
// consumes them.
struct PedidosDaJanela {
  std::optional<Receptor<std::string>> chat;  // lines typed at the host
  std::optional<Receptor<ComandoDeTransferencia>> transferencias;
};

// The window's ends of the three channels, kept while it shows the session.
struct LadoDaJanela {
  Receptor<EventoDaSessao> eventos;
  Remetente<std::string> chat;
  Remetente<ComandoDeTransferencia> transferencias;
};

// The session's ends, which go into `ParametrosDaSessao`.
struct LadoDaSessao {
  Remetente<EventoDaSessao> eventos;
  PedidosDaJanela pedidos;
};

// The three channels at once, so the two receivers exist exactly when the
// event sender does: events unbounded, chat lines 16, transfer commands 4.
std::pair<LadoDaJanela, LadoDaSessao> criar_canais_da_janela(const boost::asio::any_io_executor& executor);

struct ParametrosDaSessao {
  proto::GeometriaDaTela tela;  // the shared screen, found when the request was accepted
  std::vector<proto::CodecKind> codecs;  // as the viewer announced them, in its order
  std::optional<std::filesystem::path> dir_downloads;  // absent: file transfer off
  std::optional<std::filesystem::path> gravar;         // absent: not recorded
  std::optional<std::chrono::seconds> limite_de_inatividade;
  // Moved, never copied; its diagnostic form hides it.
  auth::FonteDoSegredo segredo;
  session::ClipboardConfig config_clipboard;
  std::shared_ptr<TrilhaCompartilhada> trilha;
  std::uint64_t id_da_sessao = 0;
  std::optional<Remetente<EventoDaSessao>> eventos;  // absent: no window (the agent)
  PedidosDaJanela pedidos_da_janela;                 // present exactly when `eventos` is
  proto::PeerId meu_id;
  proto::PeerId viewer;
  std::uint32_t fps = 0;
  std::uint32_t bitrate = 0;         // kbps
  std::uint32_t bitrate_maximo = 0;  // kbps
  bool permitir_navegacao = false;
  bool tentar_quic = false;
  bool somente_visualizacao = false;
  bool compartilhar_audio = false;

  // Hands the record its window's channels.
  void ligar_a_janela(LadoDaSessao lado);

  // One line for logs and tests; the secret shows as "<redigida>".
  std::string depuracao() const;
};

}  // namespace qor::host
