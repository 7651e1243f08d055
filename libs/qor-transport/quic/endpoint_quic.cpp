/*
 * Runs a QUIC state machine over one datagram socket and offers it as coroutines for endpoints,
 * connections and streams. A reader coroutine feeds received packets to the machine and a timer
 * coroutine reports its deadlines; after either, or after a handle changes something, bombear()
 * sends what the machine has to write, re-arms the timer and wakes the waiters. Operations that
 * may have to wait run on the strand through no_strand(): they look at the state under the mutex,
 * wait in esperar() and look again. Handles share the MotorQuic by shared_ptr, so it can outlive
 * the EndpointQuic, whose destructor stops it.
 */
#include "qor-transport/quic/endpoint_quic.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-base/sinal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-transport/quic/socket_udp.hpp"

namespace qor::transport {

namespace asio = boost::asio;
using Relogio = std::chrono::steady_clock;

namespace {
constexpr const char* kAlvo = "qor_transport::quic";
constexpr std::size_t kLotePorLeitura = 64;

// The machine counts time as a duration since the steady clock's epoch; bombear() turns it back
// into a time_point for the timer.
Instante agora() { return std::chrono::duration_cast<Instante>(Relogio::now().time_since_epoch()); }
}  // namespace

// The machine is guarded by `mutex` (handles read it from any thread); the
// loop's own coroutines, the timer and the list of waiters live on `strand`.
struct MotorQuic : std::enable_shared_from_this<MotorQuic> {
  // Members are initialised in declaration order: the strand takes its executor from `s` before
  // `s` is moved into socket, and maquina then asks socket for the local address. Reordering the
  // fields would break this.
  MotorQuic(std::unique_ptr<SocketDeDatagramas> s, std::optional<ConfigServidorQuic> servidor,
            std::optional<ConfigClienteQuic> cliente)
      : strand(asio::make_strand(s->executor())),
        socket(std::move(s)),
        maquina(std::move(servidor), std::move(cliente), socket->endereco_local().value_or(EnderecoSocket{})),
        timer(strand) {}

  asio::strand<asio::any_io_executor> strand;
  std::unique_ptr<SocketDeDatagramas> socket;
  std::mutex mutex;
  MaquinaQuic maquina;
  asio::steady_timer timer;
  // The deadline the timer is set for, empty when there is none. It lets bombear() see whether the
  // machine's deadline changed.
  std::optional<Instante> prazo_armado;
  // Raw pointers to timers that live in the frames of suspended esperar() calls. Each call removes
  // its own pointer on waking, before its timer is destroyed.
  std::vector<asio::steady_timer*> esperando;
  // Raised by each acordar(), so a waiter can tell whether something changed since it went to
  // sleep.
  std::uint64_t geracao = 0;
  bool parado = false;
  std::atomic<bool> bombeamento_agendado{false};

  // Strand only.
  void bombear() {
    bool mais;
    std::optional<Instante> prazo;
    {
      std::lock_guard g(mutex);
      maquina.escrever(agora(), [this](const EnderecoSocket& destino, std::span<const std::uint8_t> pacote) {
        juntar(destino, pacote);
      });
      // juntar() sends a batch only when the next packet cannot join it, so the last batch of the
      // round is still held here.
      despachar();
      prazo = maquina.prazo();
      mais = maquina.quer_escrever();
    }
    // expires_at cancels the pending wait and sends vigiar_prazos() round its loop for nothing, so
    // an unchanged deadline leaves the timer alone.
    if (prazo != prazo_armado) {
      prazo_armado = prazo;
      if (prazo)
        timer.expires_at(Relogio::time_point(std::chrono::duration_cast<Relogio::duration>(*prazo)));
      else
        timer.expires_at(Relogio::time_point::max());
    }
    acordar();
    // The next round is posted, not looped here, so other work queued on the strand, such as
    // reading the socket, gets its turn.
    if (mais) agendar_bombeamento();
  }

  // Packets of one round go out in batches of equal-sized datagrams to one
  // destination, one system call per batch where the socket allows it.
  static constexpr std::size_t kMaxLote = 16;
  std::vector<std::uint8_t> lote;
  std::size_t segmento = 0;
  EnderecoSocket destino_do_lote;

  void juntar(const EnderecoSocket& destino, std::span<const std::uint8_t> pacote) {
    // The held batch goes out first if this packet has another destination or is larger, or if the
    // batch is full or ends in a shorter packet. With segmento 1200, a batch of 1200 + 1200 + 500
    // bytes leaves 2900 % 1200 = 500, so nothing may follow it: only the last datagram can be
    // short. The test for an empty batch comes first because segmento starts at 0 and is a
    // divisor.
    if (!lote.empty() && (!(destino == destino_do_lote) || pacote.size() > segmento ||
                          lote.size() / segmento >= kMaxLote || lote.size() % segmento != 0))
      despachar();
    if (lote.empty()) {
      segmento = pacote.size();
      destino_do_lote = destino;
    }
    lote.insert(lote.end(), pacote.begin(), pacote.end());
  }

  void despachar() {
    if (lote.empty()) return;
    socket->enviar_lote(lote, segmento, destino_do_lote);
    lote.clear();
  }

  // From any thread.
  void agendar_bombeamento() {
    // Calls that come while one is pending are served by it.
    if (bombeamento_agendado.exchange(true)) return;
    asio::post(strand, [m = shared_from_this()] {
      // Cleared before the round, so a change made while bombear() runs posts another one. Cleared
      // afterwards, that request would be lost.
      m->bombeamento_agendado = false;
      if (!m->parado) m->bombear();
    });
  }

  // Strand only, as it walks `esperando`. cancel() merely queues the completions, so no waiter
  // resumes and erases itself from the list during the loop.
  void acordar() {
    ++geracao;
    for (auto* t : esperando) t->cancel();
  }

  // Strand only. Woken by any change of the endpoint; the caller looks again.
  asio::awaitable<Despertar> esperar(std::optional<Relogio::time_point> prazo = std::nullopt) {
    // Without a deadline the timer is set to the end of time, and only a cancel ends the wait.
    asio::steady_timer t(strand, prazo.value_or(Relogio::time_point::max()));
    auto g = geracao;
    esperando.push_back(&t);
    auto [ec] = co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
    std::erase(esperando, &t);
    auto estado = co_await asio::this_coro::cancellation_state;
    // Tested first, so cancellation and the stop of the endpoint win over a notification that came
    // with them; parar() also calls acordar(), which changes geracao.
    if (estado.cancelled() != asio::cancellation_type::none || parado) co_return Despertar::Cancelado;
    // A timer can expire just before acordar() cancels it, and then ec reports success. The
    // changed geracao still makes this a notification, so the caller looks at the state again
    // before it believes in a timeout.
    if (geracao != g) co_return Despertar::Notificado;
    co_return ec ? Despertar::Notificado : Despertar::Expirou;
  }

  asio::awaitable<void> ler_socket() {
    // 64 KiB is enough for the largest UDP datagram, so none is cut short.
    std::vector<std::uint8_t> buf(65536);
    EnderecoSocket origem;
    for (;;) {
      auto n = co_await socket->receber(buf, origem);
      // After parar() the reader ends silently. Without a stop, a failed receive is logged and
      // ends the reading for good, while the timer coroutine goes on.
      if (parado) co_return;
      if (!n) {
        QOR_LOG_WARN(kAlvo, "socket do endpoint QUIC falhou", log::campo("erro", n.error()));
        co_return;
      }
      {
        std::lock_guard g(mutex);
        auto t = agora();
        maquina.receber_pacote(std::span(buf.data(), *n), origem, t);
        // Takes up to 64 more datagrams that are already waiting, so one wake-up handles at most
        // 65 under one lock and one timestamp, answered by a single bombear(). The bound keeps a
        // busy socket from holding the strand and the mutex without end.
        for (std::size_t i = 0; i < kLotePorLeitura; ++i) {
          auto k = socket->tentar_receber(buf, origem);
          if (!k) break;
          maquina.receber_pacote(std::span(buf.data(), *k), origem, t);
        }
      }
      bombear();
    }
  }

  asio::awaitable<void> vigiar_prazos() {
    for (;;) {
      auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      if (parado) co_return;
      if (ec) continue;  // re-armed
      // The timer has fired and is no longer armed. Forgetting its deadline makes bombear() arm it
      // again even if the machine asks for the same instant.
      prazo_armado.reset();
      {
        std::lock_guard g(mutex);
        maquina.ao_prazo(agora());
      }
      // If the machine has no further deadline, bombear() finds no change and does not touch the
      // timer. Left in the past, it would complete the next wait at once, over and over.
      timer.expires_at(Relogio::time_point::max());
      bombear();
    }
  }

  // shared_from_this() needs a shared_ptr that already owns the object, so this cannot be called
  // from the constructor.
  void iniciar() {
    timer.expires_at(Relogio::time_point::max());
    auto m = shared_from_this();
    // The pointer is a parameter and not a capture: a parameter is copied into the coroutine's
    // frame, while a capture would die with the temporary lambda. It keeps the MotorQuic alive
    // until the loop ends.
    iniciar_destacada(strand, [](std::shared_ptr<MotorQuic> m) -> asio::awaitable<void> {
      co_await m->ler_socket();
    }(m), "leitor do endpoint QUIC");
    iniciar_destacada(strand, [](std::shared_ptr<MotorQuic> m) -> asio::awaitable<void> {
      co_await m->vigiar_prazos();
    }(m), "prazos do endpoint QUIC");
  }

  void parar() {
    asio::post(strand, [m = shared_from_this()] {
      if (m->parado) return;
      // Set before the wake-ups below, because the woken coroutines test it to decide whether to
      // end, and a pump already posted tests it before running. A second parar() stops at the
      // check above.
      m->parado = true;
      {
        std::lock_guard g(m->mutex);
        m->maquina.encerrar();
      }
      m->socket->fechar();
      m->timer.cancel();
      m->acordar();
    });
  }

  // Runs `f` (a coroutine function) on the strand and brings its result back.
  // The result comes wrapped in an optional, as Asio wants a
  // default-constructible one. Callers keep `f` in a named variable: g++ 12
  // destroys a lambda temporary of a co_await expression twice.
  //
  // The caller's cancellation is carried to the strand by our own handler:
  // Asio's, for a spawn on another executor, posts a bare pointer into the
  // caller's cancellation slot, which is gone if the operation ended (and the
  // caller moved on) before the post ran. Ours holds the signal by shared_ptr
  // and emits only while the operation still runs, both checked on the strand.
  struct CorteNoStrand {
    asio::cancellation_signal sinal;
    bool terminou = false;
  };
  // `f` is moved into the spawned coroutine, which keeps its captures alive while it runs, so the
  // caller's variable is spent after one call. An exception from `f` comes out of the caller's
  // co_await; without one the optional is engaged, which is why callers dereference it unchecked.
  template <class F>
  static auto no_strand(const std::shared_ptr<MotorQuic>& m, F& f) {
    using R = typename decltype(f())::value_type;
    return asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, std::optional<R>)>(
        [](auto handler, asio::strand<asio::any_io_executor> strand, F f) {
          auto corte = std::make_shared<CorteNoStrand>();
          auto slot = asio::get_associated_cancellation_slot(handler);
          if (slot.is_connected())
            slot.assign([corte, strand](asio::cancellation_type tipo) {
              asio::post(strand, [corte, tipo] {
                if (!corte->terminou) corte->sinal.emit(tipo);
              });
            });
          // Read before the handler is moved away below. Binding the completion to it resumes the
          // caller on its own executor and not on the strand.
          auto ex = asio::get_associated_executor(handler);
          asio::co_spawn(
              strand,
              [f = std::move(f), corte]() mutable -> asio::awaitable<std::optional<R>> {
                // Also when `f` throws: the frame ends on the strand either way.
                struct Fim {
                  std::shared_ptr<CorteNoStrand> c;
                  ~Fim() { c->terminou = true; }
                } fim{corte};
                co_return co_await f();
              },
              asio::bind_cancellation_slot(
                  corte->sinal.slot(),
                  asio::bind_executor(ex, [h = std::move(handler)](std::exception_ptr e, std::optional<R> r) mutable {
                    std::move(h)(e, std::move(r));
                  })));
        },
        asio::use_awaitable, m->strand, std::move(f));
  }
};

std::string ErroDeStream::texto() const {
  switch (tipo) {
    case Tipo::Finalizado:
      // lidos counts the bytes that were there when the stream ended: 3 of a wanted 8 gives the
      // "no meio" text with 3, while 0 means it ended between blocks.
      return lidos ? fmt::format("o stream terminou no meio ({} bytes de um bloco)", lidos)
                   : std::string("o stream terminou");
    case Tipo::Resetado:
      return fmt::format("o outro lado abortou o stream com o código {}", codigo);
    case Tipo::ConexaoFechada:
      return detalhe.empty() ? std::string("conexão fechada") : "conexão fechada: " + detalhe;
    case Tipo::LimiteExcedido:
      return "o stream passou do limite de tamanho";
    case Tipo::PrazoEsgotado:
      return "o outro lado não respondeu a tempo";
    case Tipo::Cancelado:
      return "operação cancelada";
  }
  return {};
}

namespace {

// The caller holds the mutex. The last field marks an orderly end: code 0 and a close made by the
// peer or by this side. Another code, another kind of close or a missing reason leaves it false.
ErroDeStream fechada(const ConexaoNucleo& c) {
  auto m = c.motivo();
  bool normal = m && m->codigo == 0 &&
                (m->tipo == MotivoDoFechamento::Tipo::FechadaPeloPar ||
                 m->tipo == MotivoDoFechamento::Tipo::FechadaLocalmente);
  return {ErroDeStream::Tipo::ConexaoFechada, 0, 0, m ? m->texto() : std::string(), normal};
}
ErroDeStream cancelado() { return {ErroDeStream::Tipo::Cancelado}; }

ErroDeTransporte erro_da_conexao(const ConexaoNucleo& c) {
  return erro_quic(c.motivo() ? "conexão fechada: " + c.motivo()->texto() : std::string("conexão fechada"));
}

}  // namespace

// ---- EnvioQuic ----

EnvioQuic::EnvioQuic(std::shared_ptr<MotorQuic> motor, std::shared_ptr<ConexaoNucleo> conexao, IdStream id)
    : motor_(std::move(motor)), conexao_(std::move(conexao)), id_(id) {}

EnvioQuic::~EnvioQuic() {
  // A handle that was moved from has no motor_, and its stream now belongs to the new handle. The
  // early return also prevents a deadlock: methods such as abrir_bidi() build their result with
  // the mutex held, and the emptied temporaries are destroyed before it is released.
  if (!motor_) return;
  {
    std::lock_guard g(motor_->mutex);
    conexao_->soltar_envio(id_);
  }
  motor_->agendar_bombeamento();
}

// Writes what there is room for and returns that count, which may be less than asked. The span is
// not copied on its way to the strand, so the caller's buffer must stay alive until the operation
// ends.
asio::awaitable<std::expected<std::size_t, ErroDeStream>> EnvioQuic::escrever(std::span<const std::uint8_t> bytes) {
  auto op = [m = motor_, c = conexao_, id = id_, bytes]() -> asio::awaitable<std::expected<std::size_t, ErroDeStream>> {
        // With throwing turned off, a cancelled wait comes back from esperar() as
        // Despertar::Cancelado and leaves as an ordinary error value.
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
          std::expected<std::size_t, std::string> r;
          {
            std::lock_guard g(m->mutex);
            if (c->fechada()) co_return std::unexpected(fechada(*c));
            r = c->escrever_stream(id, bytes);
          }
          if (!r) {
            // The lock was released in between, so closure is checked again and takes precedence.
            // Any other failure is reported as Resetado with code 0 and the machine's text as the
            // detail.
            std::lock_guard g(m->mutex);
            if (c->fechada()) co_return std::unexpected(fechada(*c));
            co_return std::unexpected(ErroDeStream{ErroDeStream::Tipo::Resetado, 0, 0, r.error()});
          }
          // Zero bytes accepted normally means there is no room yet. An empty write also gives 0
          // and must return here, or it would wait for room it does not need.
          if (*r > 0 || bytes.empty()) {
            m->bombear();
            co_return *r;
          }
          // No wake-up is lost between the check and this wait: acordar() runs on the strand,
          // which this coroutine occupies until it is suspended.
          if (co_await m->esperar() == Despertar::Cancelado) co_return std::unexpected(cancelado());
        }
      };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

asio::awaitable<std::expected<void, ErroDeStream>> EnvioQuic::escrever_tudo(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto n = co_await escrever(bytes);
    if (!n) co_return std::unexpected(n.error());
    // If 6 of 10 bytes were taken, the next turn offers the remaining 4. After an error the caller
    // is not told how many went before it.
    bytes = bytes.subspan(*n);
  }
  co_return std::expected<void, ErroDeStream>{};
}

// Marks the end of the stream and returns without waiting for the peer to receive it. As with any
// Asio awaitable, nothing happens until it is awaited.
asio::awaitable<std::expected<void, ErroDeStream>> EnvioQuic::finalizar() {
  {
    std::lock_guard g(motor_->mutex);
    if (conexao_->fechada()) co_return std::unexpected(fechada(*conexao_));
    conexao_->finalizar_stream(id_);
  }
  motor_->agendar_bombeamento();
  co_return std::expected<void, ErroDeStream>{};
}

// Schedules no pump, so this call sends nothing by itself.
void EnvioQuic::definir_prioridade(int prioridade) {
  std::lock_guard g(motor_->mutex);
  conexao_->definir_prioridade(id_, prioridade);
}

void EnvioQuic::resetar(std::uint64_t codigo) {
  {
    std::lock_guard g(motor_->mutex);
    conexao_->resetar_stream(id_, codigo);
  }
  motor_->agendar_bombeamento();
}

// ---- RecepcaoQuic ----

RecepcaoQuic::RecepcaoQuic(std::shared_ptr<MotorQuic> motor, std::shared_ptr<ConexaoNucleo> conexao, IdStream id)
    : motor_(std::move(motor)), conexao_(std::move(conexao)), id_(id) {}

RecepcaoQuic::~RecepcaoQuic() {
  if (!motor_) return;
  {
    std::lock_guard g(motor_->mutex);
    conexao_->soltar_recepcao(id_);
  }
  motor_->agendar_bombeamento();
}

// All or nothing: bytes are taken only when `destino` can be filled. With 8 wanted and 5 there, a
// reset, end, closure or timeout leaves the 5 unread and reports them in lidos. `destino` must
// stay valid until the operation ends.
asio::awaitable<std::expected<void, ErroDeStream>> RecepcaoQuic::ler_exato(std::span<std::uint8_t> destino,
                                                                           std::optional<Relogio::time_point> prazo) {
  auto op = [m = motor_, c = conexao_, id = id_, destino,
             prazo]() -> asio::awaitable<std::expected<void, ErroDeStream>> {
    co_await asio::this_coro::throw_if_cancelled(false);
    for (bool expirou = false;; ) {
      {
        std::lock_guard g(m->mutex);
        auto disponivel = c->disponivel_para_leitura(id);
        // Tested first, so a block that is already complete wins over a reset, an end, a closure
        // or an expired deadline. An empty `destino` succeeds at once.
        if (disponivel >= destino.size()) {
          c->ler_stream(id, destino);
          break;
        }
        if (auto codigo = c->resetado(id))
          co_return std::unexpected(ErroDeStream{ErroDeStream::Tipo::Resetado, *codigo, disponivel});
        if (c->fim_recebido(id))
          co_return std::unexpected(ErroDeStream{ErroDeStream::Tipo::Finalizado, 0, disponivel});
        if (c->fechada()) {
          auto e = fechada(*c);
          e.lidos = disponivel;
          co_return std::unexpected(e);
        }
        // Comes last: after the deadline passes, the state is looked at once more, and a timeout
        // is reported only if nothing else decides the outcome.
        if (expirou) co_return std::unexpected(ErroDeStream{ErroDeStream::Tipo::PrazoEsgotado, 0, disponivel});
      }
      auto d = co_await m->esperar(prazo);
      if (d == Despertar::Cancelado) co_return std::unexpected(cancelado());
      expirou = d == Despertar::Expirou;
    }
    // The credit given back goes out with the next packets.
    m->bombear();
    co_return std::expected<void, ErroDeStream>{};
  };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

// Bytes stay in the stream until its end has arrived and are then taken in one read, so an error
// returns no partial content.
asio::awaitable<std::expected<std::vector<std::uint8_t>, ErroDeStream>> RecepcaoQuic::ler_ate_o_fim(
    std::size_t limite) {
  auto op = [m = motor_, c = conexao_, id = id_,
       limite]() -> asio::awaitable<std::expected<std::vector<std::uint8_t>, ErroDeStream>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
          {
            std::lock_guard g(m->mutex);
            auto disponivel = c->disponivel_para_leitura(id);
            // Exactly `limite` bytes are accepted: with 1000, a count of 1001 fails. Reading is
            // then stopped with code 0, since the rest is of no use.
            if (disponivel > limite) {
              c->parar_leitura(id, 0);
              co_return std::unexpected(ErroDeStream{ErroDeStream::Tipo::LimiteExcedido, 0, disponivel});
            }
            if (auto codigo = c->resetado(id))
              co_return std::unexpected(ErroDeStream{ErroDeStream::Tipo::Resetado, *codigo, disponivel});
            // Checked before closure, so a stream that arrived completely is still returned after
            // the connection has closed.
            if (c->fim_recebido(id)) {
              std::vector<std::uint8_t> tudo(disponivel);
              c->ler_stream(id, tudo);
              co_return tudo;
            }
            if (c->fechada()) co_return std::unexpected(fechada(*c));
          }
          if (co_await m->esperar() == Despertar::Cancelado) co_return std::unexpected(cancelado());
        }
      };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

void RecepcaoQuic::parar(std::uint64_t codigo) {
  {
    std::lock_guard g(motor_->mutex);
    conexao_->parar_leitura(id_, codigo);
  }
  motor_->agendar_bombeamento();
}

// ---- ConexaoQuic ----

ConexaoQuic::ConexaoQuic(std::shared_ptr<MotorQuic> motor, std::shared_ptr<ConexaoNucleo> conexao)
    : motor_(std::move(motor)), conexao_(std::move(conexao)) {}

EnderecoSocket ConexaoQuic::remoto() const {
  std::lock_guard g(motor_->mutex);
  return conexao_->remoto();
}

asio::any_io_executor ConexaoQuic::executor() const { return motor_->strand; }

// Getting no id while the connection is open means a stream cannot be opened yet, so the attempt
// is repeated after each wake-up.
asio::awaitable<std::expected<StreamBidi, ErroDeTransporte>> ConexaoQuic::abrir_bidi() {
  auto op = [m = motor_, c = conexao_]() -> asio::awaitable<std::expected<StreamBidi, ErroDeTransporte>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
          {
            std::lock_guard g(m->mutex);
            if (c->fechada()) co_return std::unexpected(erro_da_conexao(*c));
            // If the caller drops the result, the handles' destructors release both halves of the
            // stream.
            if (auto id = c->abrir_bidi()) co_return StreamBidi{EnvioQuic(m, c, *id), RecepcaoQuic(m, c, *id)};
          }
          if (co_await m->esperar() == Despertar::Cancelado) co_return std::unexpected(erro_quic("operação cancelada"));
        }
      };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

asio::awaitable<std::expected<StreamBidi, ErroDeTransporte>> ConexaoQuic::aceitar_bidi() {
  auto op = [m = motor_, c = conexao_]() -> asio::awaitable<std::expected<StreamBidi, ErroDeTransporte>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
          {
            std::lock_guard g(m->mutex);
            // Waiting streams are handed out before closure is reported, so those that arrived
            // earlier are not lost. abrir_bidi() checks in the other order, as a closed connection
            // has no use for a new stream.
            if (auto id = c->aceitar_bidi()) co_return StreamBidi{EnvioQuic(m, c, *id), RecepcaoQuic(m, c, *id)};
            if (c->fechada()) co_return std::unexpected(erro_da_conexao(*c));
          }
          if (co_await m->esperar() == Despertar::Cancelado) co_return std::unexpected(erro_quic("operação cancelada"));
        }
      };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

asio::awaitable<std::expected<EnvioQuic, ErroDeTransporte>> ConexaoQuic::abrir_uni() {
  auto op = [m = motor_, c = conexao_]() -> asio::awaitable<std::expected<EnvioQuic, ErroDeTransporte>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
          {
            std::lock_guard g(m->mutex);
            if (c->fechada()) co_return std::unexpected(erro_da_conexao(*c));
            // Only the sending half gets a handle; aceitar_uni() gives only the receiving one.
            if (auto id = c->abrir_uni()) co_return EnvioQuic(m, c, *id);
          }
          if (co_await m->esperar() == Despertar::Cancelado) co_return std::unexpected(erro_quic("operação cancelada"));
        }
      };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

asio::awaitable<std::expected<RecepcaoQuic, ErroDeTransporte>> ConexaoQuic::aceitar_uni() {
  auto op = [m = motor_, c = conexao_]() -> asio::awaitable<std::expected<RecepcaoQuic, ErroDeTransporte>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
          {
            std::lock_guard g(m->mutex);
            // Taken before the closure check, for the same reason as in aceitar_bidi().
            if (auto id = c->aceitar_uni()) co_return RecepcaoQuic(m, c, *id);
            if (c->fechada()) co_return std::unexpected(erro_da_conexao(*c));
          }
          if (co_await m->esperar() == Despertar::Cancelado) co_return std::unexpected(erro_quic("operação cancelada"));
        }
      };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

std::size_t ConexaoQuic::max_datagrama() const {
  std::lock_guard g(motor_->mutex);
  return conexao_->max_datagrama();
}

std::size_t ConexaoQuic::espaco_livre_datagramas() const {
  std::lock_guard g(motor_->mutex);
  return conexao_->espaco_livre_datagramas();
}

std::expected<void, ErroDeDatagrama> ConexaoQuic::enviar_datagrama(std::vector<std::uint8_t> bytes) {
  std::expected<void, ErroDeDatagrama> r;
  {
    std::lock_guard g(motor_->mutex);
    r = conexao_->enviar_datagrama(std::move(bytes));
  }
  // A refused datagram leaves nothing new to send, so only success schedules a pump. Success means
  // the connection took the datagram, not that it arrived.
  if (r) motor_->agendar_bombeamento();
  return r;
}

// Datagrams already queued are drained before closure is reported. nullopt stands for both closure
// and cancellation; motivo() can tell them apart.
asio::awaitable<std::optional<std::vector<std::uint8_t>>> ConexaoQuic::receber_datagrama() {
  auto op = [m = motor_, c = conexao_]() -> asio::awaitable<std::optional<std::vector<std::uint8_t>>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
          {
            std::lock_guard g(m->mutex);
            if (auto d = c->receber_datagrama()) co_return d;
            if (c->fechada()) co_return std::nullopt;
          }
          if (co_await m->esperar() == Despertar::Cancelado) co_return std::nullopt;
        }
      };
  // There are two optionals here: the outer one is engaged whenever `op` returned, and the inner
  // one, empty on closure or cancellation, is the answer.
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

// Returns without waiting for the close to go out; the pump sends it later.
void ConexaoQuic::fechar(std::uint64_t codigo, std::string_view razao) {
  {
    std::lock_guard g(motor_->mutex);
    conexao_->fechar(codigo, razao);
  }
  motor_->agendar_bombeamento();
}

asio::awaitable<std::optional<MotivoDoFechamento>> ConexaoQuic::fechamento() {
  auto op = [m = motor_, c = conexao_]() -> asio::awaitable<std::optional<MotivoDoFechamento>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
          {
            std::lock_guard g(m->mutex);
            if (c->motivo()) co_return c->motivo();
          }
          if (co_await m->esperar() == Despertar::Cancelado) {
            // A reason may have been recorded by the time the wait was cancelled, so it is read
            // once more. The result is empty if there is still none.
            std::lock_guard g(m->mutex);
            co_return c->motivo();
          }
        }
      };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

// Like the getters below, this returns a copy taken under the mutex, so it can be called from any
// thread but may be outdated straight away.
std::optional<MotivoDoFechamento> ConexaoQuic::motivo() const {
  std::lock_guard g(motor_->mutex);
  return conexao_->motivo();
}

EstatisticasDoCaminho ConexaoQuic::estatisticas() const {
  std::lock_guard g(motor_->mutex);
  return conexao_->estatisticas();
}

std::chrono::nanoseconds ConexaoQuic::rtt() const {
  std::lock_guard g(motor_->mutex);
  return conexao_->rtt();
}

std::vector<std::vector<std::uint8_t>> ConexaoQuic::certificados_do_peer() const {
  std::lock_guard g(motor_->mutex);
  return conexao_->certificados_do_peer();
}

// ---- EndpointQuic ----

EndpointQuic::EndpointQuic(std::unique_ptr<SocketDeDatagramas> socket, std::optional<ConfigServidorQuic> servidor,
                           std::optional<ConfigClienteQuic> cliente)
    : motor_(std::make_shared<MotorQuic>(std::move(socket), std::move(servidor), std::move(cliente))) {
  // Only here does a shared_ptr own the MotorQuic, as iniciar() requires.
  motor_->iniciar();
}

// Only posts the stop and returns before the loops have ended. Their shared_ptrs keep the
// MotorQuic alive until then, and operations waiting in esperar() wake up with Cancelado.
EndpointQuic::~EndpointQuic() { motor_->parar(); }

std::optional<EnderecoSocket> EndpointQuic::endereco_local() const { return motor_->socket->endereco_local(); }

asio::awaitable<std::expected<ConexaoQuic, ErroDeTransporte>> EndpointQuic::conectar(EnderecoSocket remoto,
                                                                                    Relogio::duration prazo) {
  auto op = [m = motor_, remoto, prazo]() -> asio::awaitable<std::expected<ConexaoQuic, ErroDeTransporte>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        // One fixed instant for the whole handshake, so wake-ups do not extend it: with a `prazo`
        // of 5 s and notifications after 1 s and 3 s, it still ends at 5 s.
        auto limite = Relogio::now() + prazo;
        std::shared_ptr<ConexaoNucleo> c;
        {
          std::lock_guard g(m->mutex);
          auto r = m->maquina.conectar(endereco_para_o_socket(*m->socket, remoto), agora());
          if (!r) co_return std::unexpected(r.error());
          c = *r;
        }
        // Sends the first handshake packets now, as nothing else has scheduled a round.
        m->bombear();
        for (;;) {
          {
            std::lock_guard g(m->mutex);
            if (c->estabelecida()) co_return ConexaoQuic(m, c);
            if (c->fechada()) co_return std::unexpected(erro_quic("conexão recusada: " + c->motivo()->texto()));
          }
          auto d = co_await m->esperar(limite);
          if (d == Despertar::Notificado) continue;
          {
            std::lock_guard g(m->mutex);
            // A last look, so a handshake that finished in the meantime is not thrown away.
            // Otherwise the attempt is closed, since no handle will exist to close it later.
            if (c->estabelecida()) co_return ConexaoQuic(m, c);
            c->fechar(0, d == Despertar::Expirou ? "tempo esgotado" : "cancelada");
          }
          m->bombear();
          co_return std::unexpected(erro_quic(d == Despertar::Expirou ? "handshake QUIC não terminou a tempo"
                                                                      : "operação cancelada"));
        }
      };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

// Waits until the machine has a connection to hand out. nullopt comes only from cancellation or
// the stop of the endpoint.
asio::awaitable<std::optional<ConexaoQuic>> EndpointQuic::aceitar() {
  auto op = [m = motor_]() -> asio::awaitable<std::optional<ConexaoQuic>> {
    co_await asio::this_coro::throw_if_cancelled(false);
    for (;;) {
      {
        std::lock_guard g(m->mutex);
        if (auto c = m->maquina.proxima_aceita()) co_return ConexaoQuic(m, c);
      }
      if (co_await m->esperar() == Despertar::Cancelado) co_return std::nullopt;
    }
  };
  auto r = co_await MotorQuic::no_strand(motor_, op);
  co_return std::move(*r);
}

// Takes the socket over in both outcomes: it is closed when the configuration fails and otherwise
// belongs to the new endpoint. Leaving the server configuration empty makes this a client
// endpoint.
std::expected<EndpointComFingerprint, ErroDeTransporte> endpoint_cliente_no_socket(
    std::unique_ptr<SocketDeDatagramas> socket) {
  auto config = config_cliente_quic();
  if (!config) {
    socket->fechar();
    return std::unexpected(config.error());
  }
  // Copied first, because the configuration is moved into the endpoint below.
  std::string fp = config->fingerprint;
  return EndpointComFingerprint{std::make_unique<EndpointQuic>(std::move(socket), std::nullopt, std::move(*config)),
                                std::move(fp)};
}

// The counterpart for servers: only the server configuration is given, and the socket is closed on
// failure in the same way.
std::expected<EndpointComFingerprint, ErroDeTransporte> endpoint_servidor_no_socket(
    std::unique_ptr<SocketDeDatagramas> socket) {
  auto config = config_servidor_quic();
  if (!config) {
    socket->fechar();
    return std::unexpected(config.error());
  }
  std::string fp = config->fingerprint;
  return EndpointComFingerprint{std::make_unique<EndpointQuic>(std::move(socket), std::move(*config), std::nullopt),
                                std::move(fp)};
}

}  // namespace qor::transport
