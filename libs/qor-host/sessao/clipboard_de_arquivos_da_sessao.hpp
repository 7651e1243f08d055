#pragma once
// The session's side of a viewer's Ctrl+C of files. An offer is announced on
// this machine's clipboard as virtual files without moving a byte; only when
// a program reads one of them does the session ask the viewer for that file
// (a request on `pedidos`, which the session loop turns into a message), and
// the host file transfer's reports then advance the file's content.
//
// Threads: `anunciar_arquivos_do_viewer` and `relatar` run on the session
// task. The provider runs on the clipboard thread's side, on whatever thread
// a reader uses, and touches only the registry and the request channel.
// Dropping the record drops the clipboard thread's handle, which stops it.
#include <cstdint>
#include <memory>
#include <vector>

#include "qor-base/canal.hpp"
#include "qor-host/clipboard_virtual/registro_de_conteudos.hpp"
#include "qor-host/sessao/thread_do_clipboard_ole.hpp"
#include "qor-host/sessao/tratar_controle.hpp"

namespace qor::host {

// File `indice` of offer `grupo`, wanted by a reader on this machine.
struct PedidoDeConteudo {
  std::uint64_t grupo = 0;
  std::uint32_t indice = 0;
  friend bool operator==(const PedidoDeConteudo&, const PedidoDeConteudo&) = default;
};

// Called by a reader for file `indice` of offer `grupo`: the file's content,
// asking the viewer for it only when it did not exist yet (a second read
// waits on the same content). Never waits, never fails; once the session
// loop is gone the request is dropped and the content stays waiting until
// the session fails it or the clipboard is replaced. Logs under
// qor_host::sessao.
std::shared_ptr<ConteudoVirtual> pedir_conteudo_ao_viewer(const RegistroDeConteudos& registro,
                                                          Remetente<PedidoDeConteudo>& pedidos, std::uint64_t grupo,
                                                          std::uint32_t indice);

class ClipboardDeArquivosDaSessao final : public LadoDoClipboardDeArquivos {
 public:
  // `pedidos`: the sending end of an unbounded channel read by the session
  // loop. The clipboard thread starts through `iniciar_ole` on the first
  // offer, and again at the next offer when it could not.
  static ClipboardDeArquivosDaSessao novo(Remetente<PedidoDeConteudo> pedidos, IniciarClipboardOle iniciar_ole);

  // Only for offers the session's policy lets onto this machine's clipboard.
  // Every older group's contents go first (those still waiting fail with "o
  // clipboard foi substituído"), even when the thread then fails to start.
  void anunciar_arquivos_do_viewer(std::uint64_t grupo, std::vector<control::ArquivoOfertado> arquivos) override;
  // The host file transfer's report for a marked file, applied to its
  // content when the registry still holds it.
  void relatar(const Relato& relato) override;

  // Shared with the session loop, which fails a content whose request could
  // not reach the viewer.
  const RegistroDeConteudos& registro() const { return registro_; }

 private:
  ClipboardDeArquivosDaSessao(Remetente<PedidoDeConteudo> pedidos, IniciarClipboardOle iniciar_ole)
      : pedidos_(std::move(pedidos)), iniciar_ole_(std::move(iniciar_ole)) {}

  RegistroDeConteudos registro_ = RegistroDeConteudos::novo();
  Remetente<PedidoDeConteudo> pedidos_;
  IniciarClipboardOle iniciar_ole_;
  std::unique_ptr<ThreadDoClipboardOle> ole_;
};

}  // namespace qor::host
