#pragma once
// The task of one hosted session, as its owner (the window's loop or the
// agent's session loop) holds it. The owner learns how the task ended without
// racing a receive: it hands the handle a wake-up (`avisar`), which pushes one
// event into the owner's own event channel, and then takes the end with
// `tomar_fim`. The end stays in the handle until taken, so a wake-up that
// reached a loop which returned before reading it loses nothing: the next
// loop hands its own wake-up, which fires at once.
//
//   running --(the body returns or throws)--> ended (end kept until taken)
//   running --(abortar, or the handle dropped)--> aborted (nothing reported)
//
// The body runs on a strand of its own on the executor it was started on;
// the wake-up runs on that strand (or inside `avisar`, when the task had
// already ended), so it must only queue. Every member may be called from any
// thread.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-host/erro_do_host.hpp"

namespace qor::app {

using ResultadoDaSessao = std::expected<void, host::ErroDoHost>;

struct FimDaSessao {
  struct Normal {};
  // An exception escaped the body: the session broke, not the peer.
  struct Panico {
    std::string texto;
  };
  std::variant<Normal, host::ErroDoHost, Panico> v;
};

class TarefaDaSessao {
 public:
  TarefaDaSessao() = default;
  TarefaDaSessao(TarefaDaSessao&&) noexcept;
  TarefaDaSessao& operator=(TarefaDaSessao&&) noexcept;
  // Aborts the task.
  ~TarefaDaSessao();

  static TarefaDaSessao iniciar(const boost::asio::any_io_executor& executor,
                                boost::asio::awaitable<ResultadoDaSessao> corpo);

  // Replaces the wake-up; called at once when the task has ended and its end
  // was not taken yet. An empty function stops the wake-ups.
  void avisar(std::function<void()> aviso);
  // The end, once; none while running, after abortar, or once taken.
  std::optional<FimDaSessao> tomar_fim();
  // Ended on its own (not aborted).
  bool terminou() const;
  // Stops the body at its next wait; its end is never reported.
  void abortar();

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
};

}  // namespace qor::app
