#pragma once
// The screen capturer. One thread owns it (the capture thread; the geometry
// queries open their own and close it before returning); none of its
// operations may be called from two threads at once. The Quadros it returns
// may travel to and be released on any thread.
//
// Answers of `capturar`:
// - a Quadro: a new image of the selected output. The first call after
//   opening, `selecionar_tela` or `reiniciar` returns one at once;
// - SemQuadroNovo: nothing changed on the selected output within 32 ms;
// - AcessoPerdido: the server went away, the screen's size changed, or a grab
//   failed after a mode change; later calls rebuild the capture by themselves
//   (and answer AcessoPerdido while they cannot), `reiniciar` rebuilds it now;
// - any other variant: a failure that retrying will not mend.
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "qor-capture/erro_captura.hpp"
#include "qor-capture/monitor_da_captura.hpp"
#include "qor-capture/quadro.hpp"

namespace qor::capture {

class Capturador {
 public:
  virtual ~Capturador() = default;

  // The outputs, primary first.
  virtual std::expected<std::vector<MonitorDaCaptura>, ErroCaptura> telas() = 0;
  virtual std::expected<Quadro, ErroCaptura> capturar() = 0;
  // Re-targets the capture; MonitorInexistente for an id no output has.
  virtual std::expected<void, ErroCaptura> selecionar_tela(std::uint32_t id) = 0;
  // The size of the output being captured.
  virtual Dimensoes dimensoes() const = 0;
  virtual std::expected<void, ErroCaptura> reiniciar() = 0;
};

// The capturer of this machine's display ($DISPLAY), on the first output
// `telas` lists; SemConexaoGrafica when there is no display to reach.
std::expected<std::unique_ptr<Capturador>, ErroCaptura> abrir_captura();

}  // namespace qor::capture
