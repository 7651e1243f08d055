#include "qor-input/captura/captura_de_teclado.hpp"

#include <unistd.h>

#include <future>
#include <utility>

#include "qor-input/captura/estado.hpp"
#include "qor-input/x11/captura_x11.hpp"

namespace qor::input {

namespace {

struct TextosDeInicio {
  const char* thread_recusada;
  const char* morreu;
};
constexpr TextosDeInicio kRawInput{"não consegui criar a thread de Raw Input: ",
                                   "a thread de Raw Input morreu antes de registrar"};
constexpr TextosDeInicio kGancho{"não foi possível criar a thread de captura: ",
                                 "a thread de captura morreu antes de instalar o hook"};

struct Iniciada {
  ThreadNomeada thread;
  std::shared_ptr<CaixaDePedidos> caixa;
  std::uint32_t tid;
};

// Starts `corpo(caixa, promessa)` on a thread of that name and waits for its
// start report.
template <class Corpo>
std::expected<Iniciada, std::string> iniciar_thread(const char* nome, const TextosDeInicio& textos, Corpo corpo,
                                                    std::shared_ptr<CaixaDePedidos> caixa) {
  std::promise<RelatorioDeInicio> promessa;
  std::future<RelatorioDeInicio> relatorio = promessa.get_future();
  auto t = ThreadNomeada::iniciar(nome, [corpo = std::move(corpo), caixa, p = std::move(promessa)]() mutable {
    corpo(*caixa, std::move(p));
  });
  if (!t) return std::unexpected(textos.thread_recusada + t.error());
  RelatorioDeInicio r = [&]() -> RelatorioDeInicio {
    try {
      return relatorio.get();
    } catch (const std::future_error&) {
      return std::unexpected(std::string(textos.morreu));
    }
  }();
  if (!r) return std::unexpected(std::move(r).error());
  return Iniciada{std::move(*t), std::move(caixa), *r};
}

void esvaziar(SlotDeRelato& slot) {
  std::optional<Remetente<proto::InputEvent>> solto;
  std::lock_guard g(slot.mutex);
  solto.swap(slot.remetente);
}

void ocupar(SlotDeRelato& slot, Remetente<proto::InputEvent> remetente) {
  std::lock_guard g(slot.mutex);
  slot.remetente = std::move(remetente);
}

}  // namespace

std::expected<CapturaRawInput, std::string> iniciar_raw_input(Remetente<proto::InputEvent> remetente) {
  base_do_raw_input();
  ocupar(estado_da_captura().slot_do_raw_input, std::move(remetente));
  auto caixa = CaixaDePedidos::criar();
  if (!caixa) return std::unexpected(kRawInput.thread_recusada + caixa.error());
  auto corpo = [](CaixaDePedidos& c, std::promise<RelatorioDeInicio> p) { laco_raw_input(c, std::move(p)); };
  auto i = iniciar_thread("qor-rawinput", kRawInput, corpo, std::move(*caixa));
  if (!i) return std::unexpected(std::move(i).error());
  CapturaRawInput h;
  h.thread_ = std::move(i->thread);
  h.caixa_ = std::move(i->caixa);
  h.tid_ = i->tid;
  return h;
}

std::expected<CapturaDeTeclado, std::string> iniciar_captura_teclado(Remetente<proto::InputEvent> remetente,
                                                                     RegraDeInjecao injetadas) {
  EstadoDaCaptura& s = estado_da_captura();
  base_do_gancho();
  std::uint64_t geracao = s.geracao_do_gancho.fetch_add(1) + 1;
  ocupar(s.slot_do_gancho, std::move(remetente));
  auto caixa = CaixaDePedidos::criar();
  if (!caixa) return std::unexpected(kGancho.thread_recusada + caixa.error());
  // An older capture holding the grab lets it go for this one.
  avisar_ganchos();
  registrar_gancho(*caixa);
  auto corpo = [geracao, injetadas](CaixaDePedidos& c, std::promise<RelatorioDeInicio> p) {
    laco_do_gancho(c, geracao, injetadas, std::move(p));
  };
  auto i = iniciar_thread("qor-captura-teclado", kGancho, corpo, std::move(*caixa));
  if (!i) return std::unexpected(std::move(i).error());
  CapturaDeTeclado h;
  h.thread_ = std::move(i->thread);
  h.caixa_ = std::move(i->caixa);
  h.geracao_ = geracao;
  h.tid_ = i->tid;
  return h;
}

CapturaRawInput::CapturaRawInput(CapturaRawInput&& o) noexcept
    : thread_(std::move(o.thread_)), caixa_(std::move(o.caixa_)), tid_(o.tid_) {}

CapturaRawInput& CapturaRawInput::operator=(CapturaRawInput&& o) noexcept {
  if (this != &o) {
    parar();
    thread_ = std::move(o.thread_);
    caixa_ = std::move(o.caixa_);
    tid_ = o.tid_;
  }
  return *this;
}

void CapturaRawInput::parar() {
  if (!caixa_) return;
  caixa_->postar(CaixaDePedidos::Sair);
  thread_.juntar();
  caixa_.reset();
  esvaziar(estado_da_captura().slot_do_raw_input);
}

CapturaDeTeclado::CapturaDeTeclado(CapturaDeTeclado&& o) noexcept
    : thread_(std::move(o.thread_)), caixa_(std::move(o.caixa_)), geracao_(o.geracao_), tid_(o.tid_) {}

CapturaDeTeclado& CapturaDeTeclado::operator=(CapturaDeTeclado&& o) noexcept {
  if (this != &o) {
    parar();
    thread_ = std::move(o.thread_);
    caixa_ = std::move(o.caixa_);
    geracao_ = o.geracao_;
    tid_ = o.tid_;
  }
  return *this;
}

void CapturaDeTeclado::parar() {
  if (!caixa_) return;
  EstadoDaCaptura& s = estado_da_captura();
  bool mais_nova = s.geracao_do_gancho.load() == geracao_;
  if (mais_nova) s.captura_ativa.store(false);
  caixa_->postar(CaixaDePedidos::Sair);
  thread_.juntar();
  caixa_.reset();
  if (mais_nova) esvaziar(s.slot_do_gancho);
}

void CapturaDeTeclado::pedir_reinstalacao_do_gancho() {
  if (caixa_) caixa_->postar(CaixaDePedidos::Reinstalar);
}

void definir_captura_ativa(bool ativa) {
  estado_da_captura().captura_ativa.store(ativa);
  avisar_ganchos();
}

bool captura_ativa() { return estado_da_captura().captura_ativa.load(); }

ContadoresDoGancho contadores_do_gancho() {
  EstadoDaCaptura& s = estado_da_captura();
  return {s.brutas.load(), s.vistas.load(), s.entregues.load()};
}

std::optional<std::uint32_t> ultimo_scancode_sem_tecla() {
  std::uint32_t c = estado_da_captura().ultimo_sem_tecla.load();
  if (c == 0) return std::nullopt;
  return c;
}

namespace {
std::optional<std::uint64_t> ms_desde(const std::atomic<std::uint64_t>& marca,
                                      std::chrono::steady_clock::time_point base) {
  std::uint64_t ultimo = marca.load();
  if (ultimo == 0) return std::nullopt;
  std::uint64_t agora = agora_ms(base);
  return agora > ultimo ? agora - ultimo : 0;
}
}  // namespace

std::optional<std::uint64_t> ms_desde_ultimo_evento_do_gancho() {
  return ms_desde(estado_da_captura().ultimo_evento_do_gancho, base_do_gancho());
}

std::uint64_t eventos_raw_input() { return estado_da_captura().raw_entregues.load(); }

std::optional<std::uint64_t> ms_desde_ultimo_raw_input() {
  return ms_desde(estado_da_captura().ultimo_raw_input, base_do_raw_input());
}

ProcessoElevado processo_elevado() {
  return {static_cast<std::uint32_t>(getpid()), geteuid() == 0};
}

}  // namespace qor::input
