#pragma once
// The thread "qor-clip-ole" that puts a viewer's Ctrl+C groups on this
// machine's clipboard, and the host session's handle of it. The session
// starts it on the first offer it accepts, hands it each offer through a
// one-place mailbox and a message, and stops it by dropping the handle.
//
// The thread owns the platform's clipboard (an `Apartamento`: OLE on
// Windows, an X11 connection here), built on the thread itself. For each
// offer it takes it builds an `ObjetoDeDados` and announces it; the calls
// other programs make into that object (a paste reading the files) are
// served on the same thread, between its messages, so a read that waits for
// a file keeps the thread from taking the next offer or the stop until it
// returns.
//
// Messages, on a queue the thread polls beside the platform's descriptor:
//   kHaOferta (0x8001)  an offer is waiting in the mailbox (taken, or nothing
//                       when a later message already took it)
//   kParar (0x8002)     leave the loop: the clipboard is emptied, the thread ends
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor-base/thread_nomeada.hpp"
#include "qor-control/arquivo_ofertado.hpp"
#include "qor-host/clipboard_com/objeto_de_dados.hpp"

namespace qor::host {

inline constexpr std::uint32_t kHaOferta = 0x8001;
inline constexpr std::uint32_t kParar = 0x8002;
inline constexpr const char* kComNaoIniciou = "a thread de clipboard não conseguiu inicializar o COM";

struct OfertaPendente {
  std::vector<control::ArquivoOfertado> arquivos;
  ProvedorDeConteudo provedor;
};

struct ErroDoClipboardOle {
  enum class Tipo { Outro, Sistema };
  Tipo tipo = Tipo::Outro;
  std::string mensagem;
  std::string texto() const { return mensagem; }
  friend bool operator==(const ErroDoClipboardOle&, const ErroDoClipboardOle&) = default;
};

// The platform's clipboard as the thread drives it. Built and used on the
// thread alone.
class Apartamento {
 public:
  virtual ~Apartamento() = default;
  // Becomes readable when other programs have something for the thread;
  // -1 when the platform gives none.
  virtual int descritor() const = 0;
  // Makes `objeto` this machine's clipboard content, in place of any earlier
  // one; it is held until the clipboard is taken by another owner.
  virtual std::expected<void, std::string> anunciar(std::shared_ptr<ObjetoDeDados> objeto) = 0;
  // Serves what other programs asked for; false when the platform went away,
  // which ends the thread.
  virtual bool despachar() = 0;
  // At the end: what was announced leaves the clipboard.
  virtual void esvaziar() = 0;
};

// Runs on the new thread; the error text is logged there.
using AbrirApartamento = std::function<std::expected<std::unique_ptr<Apartamento>, std::string>()>;

class ClipboardOle {
 public:
  // Starts the thread and waits, without a limit, until it reports that its
  // clipboard is open. `espera` is each stream's wait for a file that stops
  // arriving (30 s outside tests).
  static std::expected<ClipboardOle, ErroDoClipboardOle> iniciar(AbrirApartamento abrir,
                                                                 std::chrono::milliseconds espera = kEsperaDoLeitor);

  ClipboardOle(ClipboardOle&&) noexcept;
  ClipboardOle& operator=(ClipboardOle&&) noexcept;
  // Runs `encerrar`.
  ~ClipboardOle();

  // Replaces an offer the thread has not taken yet. Fails when the thread has
  // ended; the offer then stays in the mailbox.
  std::expected<void, ErroDoClipboardOle> ofertar(std::vector<control::ArquivoOfertado> arquivos,
                                                  ProvedorDeConteudo provedor);
  // Stops the thread and waits for it, including a stream read in progress.
  void encerrar();

  // The thread's system id, as it reported it.
  std::uint32_t thread_id() const { return thread_id_; }

  struct Compartilhado;

 private:
  ClipboardOle(std::shared_ptr<Compartilhado> c, ThreadNomeada t, std::uint32_t id)
      : compartilhado_(std::move(c)), thread_(std::move(t)), thread_id_(id) {}
  std::shared_ptr<Compartilhado> compartilhado_;
  ThreadNomeada thread_;
  std::uint32_t thread_id_ = 0;
};

}  // namespace qor::host
