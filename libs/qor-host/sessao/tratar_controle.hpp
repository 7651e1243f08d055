#pragma once
// The host's handling of one control message from the viewer: applied to
// the session's parts, audited, answered. The loop awaits it before reading
// the next message, so a session's messages are handled in arrival order.
// The only waits are the replies' sends; everything else queues a request
// or runs its system call on the session task. Logs under qor_host::sessao.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-control/controle.hpp"
#include "qor-host/arquivos.hpp"
#include "qor-host/captura/fonte_de_video.hpp"
#include "qor-host/clipboard.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-host/resolucao/exibicao.hpp"
#include "qor-host/resolucao/modo_de_video.hpp"
#include "qor-host/sessao/parametros_da_sessao.hpp"
#include "qor-input/atencao/atencao_segura.hpp"
#include "qor-input/canal_de_entrada.hpp"
#include "qor-transport/canal_de_controle.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"

namespace qor::host {

// The session's file clipboard as the handler sees it: a viewer's Ctrl+C
// offer to announce on this machine, and the state of one of its files
// (the session's is ClipboardDeArquivosDaSessao).
class LadoDoClipboardDeArquivos {
 public:
  virtual ~LadoDoClipboardDeArquivos() = default;
  virtual void anunciar_arquivos_do_viewer(std::uint64_t grupo, std::vector<control::ArquivoOfertado> arquivos) = 0;
  virtual void relatar(const Relato& relato) = 0;
};

// Borrowed from the session for one call.
struct PartesDaSessao {
  const ParametrosDaSessao& parametros;
  transport::CanalDeControle& canal;
  FonteDeVideo& video;
  ClipboardDoHost& clipboard;
  DownloadDoHost& download_ativo;
  bool& primeira_entrada;
  LadoDoClipboardDeArquivos& clipboard_de_arquivos;
  transport::EnvioDeVideo& envio_de_video;
  std::optional<ModoDeVideo>& modo_original;
  std::uint32_t& tela_atual;
  Exibicao& exibicao;
  input::AtencaoSegura& atencao;
  input::CanalDeEntrada* entrada = nullptr;  // none: no input path
  ArquivosDoHost* recepcoes = nullptr;       // none: no downloads folder
  std::ostream* saida = nullptr;             // the chat's lines; none: standard output
};

// Fails only when a reply could not be sent (the transport error) or the
// input path died ("a sessão foi encerrada pelo outro lado"). `mensagem` is
// consumed and must outlive the call (await it where it is made).
boost::asio::awaitable<std::expected<void, ErroDoHost>> tratar_controle_do_viewer(control::Controle&& mensagem,
                                                                                  PartesDaSessao partes);

}  // namespace qor::host
