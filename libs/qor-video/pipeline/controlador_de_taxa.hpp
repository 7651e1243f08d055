#pragma once
// The bitrate controller: a target between a minimum and an effective
// maximum (the smallest of the asked ceiling, the screen's and the
// machine's, never below the minimum), moved by network reports.
//
//   loss above 0.02      → 0.7 × the current target (not below the minimum);
//                          the rate and instant of the loss are remembered
//   loss below 0.005     → one step up (max(maximum / 20, 50)), except that
//                          for 30 s after a loss the target only climbs to
//                          0.85 × the rate lost at, jumping there when below
//   anything in between  → nothing
//
// At most one change a second. Instants are arguments; no clock is read.
#include <chrono>
#include <cstdint>
#include <optional>

namespace qor::video {

class ControladorDeTaxa {
 public:
  using Instante = std::chrono::steady_clock::time_point;

  ControladorDeTaxa(std::uint32_t min_kbps, std::uint32_t max_kbps, std::uint32_t inicial_kbps);

  std::uint32_t alvo() const { return alvo_; }
  std::uint32_t maximo() const { return maximo_; }
  std::uint32_t passo() const { return passo_; }

  // Each recomputes the maximum, clamps the target and recomputes the step.
  void definir_teto(std::uint32_t kbps);
  void definir_teto_da_tela(std::uint32_t kbps);  // raised to at least 300
  void definir_teto_da_maquina(std::optional<std::uint32_t> kbps);
  void ir_ao_teto() { alvo_ = maximo_; }
  void definir_alvo(std::uint32_t kbps);

  // The target a report with this loss asks for, when it differs from the
  // current one; a loss is remembered here. Nothing changes the target until
  // `confirmar`, so a rate the encoder refuses is not taken for applied.
  std::optional<std::uint32_t> reagir(float perda, Instante agora);
  void confirmar(std::uint32_t alvo, Instante agora);

 private:
  void recalcular();

  std::uint32_t minimo_;
  std::uint32_t teto_;
  std::optional<std::uint32_t> teto_da_tela_;
  std::optional<std::uint32_t> teto_da_maquina_;
  std::uint32_t maximo_ = 0;
  std::uint32_t passo_ = 0;
  std::uint32_t alvo_ = 0;
  std::optional<Instante> ultima_mudanca_;
  std::optional<Instante> perda_em_;
  std::uint32_t taxa_da_perda_ = 0;
};

}  // namespace qor::video
