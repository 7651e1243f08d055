#pragma once
// The body of the host's input thread "qor-entrada": it alone owns the
// injector, the held keys and the mapping. It applies the queued messages in
// order, merging a run of absolute mouse moves already waiting into the
// newest (nothing else is ever merged or reordered), and when the queue is
// closed and drained it releases every held key and button, also when a
// failure escapes the loop.
#include <chrono>
#include <cstdint>
#include <memory>
#include <variant>

#include "qor-base/canal.hpp"
#include "qor-input/injetor.hpp"
#include "qor-input/mapeamento.hpp"

namespace qor::input {

struct MensagemDeEntrada {
  struct Evento {
    proto::InputEvent evento;
  };
  struct TamanhoDoViewer {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
  };
  struct GeometriaDoHost {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  std::variant<Evento, TamanhoDoViewer, GeometriaDoHost> v;
};

// Time spent applying events, nanoseconds kept below one second.
struct TempoTotal {
  std::uint64_t segundos = 0;
  std::uint32_t nanos = 0;
  void somar(std::chrono::nanoseconds d);
};

// Whole microseconds per event, in 128-bit arithmetic.
std::uint64_t media_em_microssegundos(const TempoTotal& t, std::uint64_t injecoes);

// Cumulative over the thread's whole life; never reset.
struct ContadoresDeEntrada {
  std::uint64_t colapsados = 0;
  std::uint64_t injecoes = 0;
  TempoTotal tempo_total;
};

// Returns when every sender of `fila` is gone and the queue is drained.
void laco_de_entrada(std::unique_ptr<Injetor> injetor, Mapeamento mapeamento, Receptor<MensagemDeEntrada> fila,
                     ContadoresDeEntrada& contadores);

}  // namespace qor::input
