#include "qor-input/laco_de_entrada.hpp"

#include <optional>

#include "qor-base/log.hpp"
#include "qor-input/aplicar.hpp"

namespace qor::input {

namespace {

constexpr std::string_view kAlvo = "qor_host::entrada";

// Disposing of it releases whatever is still held.
class EstadoDeInjecao {
 public:
  explicit EstadoDeInjecao(std::unique_ptr<Injetor> injetor) : injetor_(std::move(injetor)) {}
  EstadoDeInjecao(const EstadoDeInjecao&) = delete;
  EstadoDeInjecao& operator=(const EstadoDeInjecao&) = delete;
  ~EstadoDeInjecao() { liberar_ao_sair(); }

  Injetor& injetor() { return *injetor_; }
  Pressionados& pressionados() { return pressionados_; }

 private:
  void liberar_ao_sair() {
    auto r = soltar_pendentes(*injetor_, pressionados_);
    if (r) {
      QOR_LOG_INFO(kAlvo, "entradas pendentes liberadas");
    } else {
      QOR_LOG_ERROR(kAlvo,
                    "FALHA AO SOLTAR TECLAS: pode haver tecla ou botão preso nesta máquina; pressione e solte Ctrl, "
                    "Alt, Shift e Meta para limpar",
                    log::campo("erro", r.error()));
    }
  }

  std::unique_ptr<Injetor> injetor_;
  Pressionados pressionados_;
};

bool eh_movimento_absoluto(const MensagemDeEntrada& m) {
  auto* e = std::get_if<MensagemDeEntrada::Evento>(&m.v);
  return e && std::holds_alternative<proto::InputEvent::MouseMove>(e->evento.v);
}

template <class... F>
struct Visitante : F... {
  using F::operator()...;
};

}  // namespace

void TempoTotal::somar(std::chrono::nanoseconds d) {
  auto n = static_cast<std::uint64_t>(std::max<std::int64_t>(d.count(), 0));
  std::uint64_t total = nanos + n % 1'000'000'000;
  segundos += n / 1'000'000'000 + total / 1'000'000'000;
  nanos = static_cast<std::uint32_t>(total % 1'000'000'000);
}

std::uint64_t media_em_microssegundos(const TempoTotal& t, std::uint64_t injecoes) {
  if (injecoes == 0) return 0;
  unsigned __int128 us = static_cast<unsigned __int128>(t.segundos) * 1'000'000 + t.nanos / 1000;
  return static_cast<std::uint64_t>(us / injecoes);
}

void laco_de_entrada(std::unique_ptr<Injetor> injetor, Mapeamento mapeamento, Receptor<MensagemDeEntrada> fila,
                     ContadoresDeEntrada& c) {
  EstadoDeInjecao estado(std::move(injetor));
  std::optional<MensagemDeEntrada> guardada;
  for (;;) {
    std::optional<MensagemDeEntrada> msg = std::exchange(guardada, std::nullopt);
    if (!msg) msg = fila.receber_bloqueando();
    if (!msg) break;

    if (eh_movimento_absoluto(*msg)) {
      auto antes = c.colapsados;
      while (auto proxima = fila.receber_sem_esperar()) {
        if (!eh_movimento_absoluto(*proxima)) {
          guardada = std::move(*proxima);
          break;
        }
        msg = std::move(*proxima);
        ++c.colapsados;
      }
      if (antes / 100 != c.colapsados / 100)
        QOR_LOG_INFO(kAlvo,
                     "movimentos de mouse colapsados desde o início da sessão (a fila está atrasando: a entrada chega "
                     "mais rápido do que se injeta)",
                     log::campo("colapsados", c.colapsados));
    }

    std::visit(
        Visitante{
            [&](const MensagemDeEntrada::TamanhoDoViewer& t) {
              if (auto r = mapeamento.tamanho_do_viewer(t.largura, t.altura); !r)
                QOR_LOG_WARN(kAlvo, "tamanho de janela inválido vindo do viewer; mantendo o anterior",
                             log::campo("erro", r.error()), log::campo("largura", t.largura),
                             log::campo("altura", t.altura));
            },
            [&](const MensagemDeEntrada::GeometriaDoHost& g) {
              if (auto r = mapeamento.geometria_do_host(g.largura, g.altura, g.x, g.y); !r)
                QOR_LOG_WARN(kAlvo, "geometria de host inválida na troca de monitor; mantendo a anterior",
                             log::campo("erro", r.error()), log::campo("largura", g.largura),
                             log::campo("altura", g.altura));
            },
            [&](MensagemDeEntrada::Evento& e) {
              if (auto* b = std::get_if<proto::InputEvent::MouseButton>(&e.evento.v))
                QOR_LOG_INFO(kAlvo, "clique recebido pelo host",
                             log::campo_bruto("button", std::string(proto::nome(b->button))),
                             log::campo("pressed", b->pressed));
              auto inicio = std::chrono::steady_clock::now();
              if (auto r = aplicar_evento(estado.injetor(), estado.pressionados(), mapeamento, std::move(e.evento));
                  !r)
                QOR_LOG_WARN(kAlvo, "falha ao injetar evento", log::campo("erro", r.error()));
              ++c.injecoes;
              c.tempo_total.somar(std::chrono::steady_clock::now() - inicio);
              if (c.injecoes % 200 == 0)
                QOR_LOG_INFO(kAlvo, "custo médio de injetar um evento de entrada", log::campo("injecoes", c.injecoes),
                             log::campo("media_us", media_em_microssegundos(c.tempo_total, c.injecoes)),
                             log::campo("colapsados", c.colapsados));
            },
        },
        msg->v);
  }
}

}  // namespace qor::input
