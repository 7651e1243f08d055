#pragma once
// The host session's handle on input. It never injects by itself and never
// waits, except to close:
// - local form: the sending end of the queue of "qor-entrada" (see
//   laco_de_entrada.hpp) and the thread's join handle;
// - helper form: the privileged helper's request queue, on which each
//   operation puts its request; no thread of its own.
// Every operation gives false once its queue is closed (the thread ended, the
// helper link gone) or the handle was closed; the message is then dropped.
//
// Lifecycle, local: open → queue closed (first half of `aguardar`) → thread
// joined (second half); between the two the thread applies what was queued
// and releases the held keys. Helper: open → closed (FecharEntrada pushed).
// Destroying the handle runs `aguardar`. Call it from one task at a time.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "qor-base/canal.hpp"
#include "qor-base/thread_nomeada.hpp"
#include "qor-input/atencao/atencao_segura.hpp"
#include "qor-input/injetor.hpp"
#include "qor-input/laco_de_entrada.hpp"
#include "qor-proto/pedido.hpp"

namespace qor::input {

using FabricaDeInjetor = std::function<std::expected<std::unique_ptr<Injetor>, ErroEntrada>()>;

class CanalDeEntrada {
 public:
  CanalDeEntrada(CanalDeEntrada&& o) noexcept { *this = std::move(o); }
  CanalDeEntrada& operator=(CanalDeEntrada&&) noexcept;
  ~CanalDeEntrada();

  // The local form with the machine's injector, for the captured output's
  // geometry; until the viewer reports its size positions pass one to one.
  static std::expected<CanalDeEntrada, ErroEntrada> iniciar(std::uint32_t largura, std::uint32_t altura,
                                                            std::int32_t x, std::int32_t y);
  // The same with another injector (the helper's, a test's).
  static std::expected<CanalDeEntrada, ErroEntrada> iniciar_com(const FabricaDeInjetor& fabrica,
                                                                std::uint32_t largura, std::uint32_t altura,
                                                                std::int32_t x, std::int32_t y);
  // Pushes AbrirEntrada without waiting for the helper.
  static std::expected<CanalDeEntrada, ErroEntrada> pelo_ajudante(Remetente<proto::Pedido> pedidos,
                                                                  std::uint32_t host_largura,
                                                                  std::uint32_t host_altura, std::int32_t host_x,
                                                                  std::int32_t host_y);

  bool injetar(proto::InputEvent evento);
  // Validated by the thread, which keeps the previous values on a refusal.
  bool tamanho_do_viewer(std::uint32_t largura, std::uint32_t altura);
  bool geometria_do_host(std::uint32_t largura, std::uint32_t altura, std::int32_t x, std::int32_t y);
  // Whether pasted text can be typed as text: the injector's answer, always
  // true through the helper.
  bool digita_texto() const { return digita_texto_; }
  // The viewer's secure attention request. Locally `atencao` fires it; through
  // the helper the policy is read here first, so a refused request never
  // reaches it. True: fired or handed to the helper.
  bool ctrl_alt_del(AtencaoSegura& atencao);

  // Closes input; in the local form blocks until the thread has applied what
  // was queued and released the held keys. A second call does nothing.
  void aguardar();
  void encerrar() { aguardar(); }

 private:
  CanalDeEntrada() = default;
  bool enviar(MensagemDeEntrada m, proto::Pedido p);

  std::optional<Remetente<MensagemDeEntrada>> envio_;
  std::optional<ThreadNomeada> thread_;
  std::optional<Remetente<proto::Pedido>> cliente_do_ajudante_;
  bool digita_texto_ = false;
};

}  // namespace qor::input
