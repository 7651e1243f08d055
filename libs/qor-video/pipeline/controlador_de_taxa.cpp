/*
 * Keeps a target bitrate inside bounds set by up to three ceilings. Ceiling changes go through
 * `recalcular`, which clamps the target at once, while a network report only yields a proposal.
 * The caller applies that proposal and then calls `confirmar`, which moves the target and starts
 * the one-second pause.
 */
#include "qor-video/pipeline/controlador_de_taxa.hpp"

#include <algorithm>
#include <cmath>

namespace qor::video {
namespace {

using namespace std::chrono_literals;

constexpr float kPerdaAlta = 0.02f;
constexpr float kPerdaBaixa = 0.005f;
constexpr double kCorte = 0.7;
constexpr double kTetoAposPerda = 0.85;
constexpr auto kMemoriaDaPerda = 30s;
constexpr auto kEntreMudancas = 1s;
constexpr std::uint32_t kMenorTetoDaTela = 300;

// 0.7 × 4000 is 2799.99… in binary floating point: round, do not cut.
std::uint32_t vezes(std::uint32_t kbps, double fator) {
  return static_cast<std::uint32_t>(std::lround(static_cast<double>(kbps) * fator));
}

}  // namespace

ControladorDeTaxa::ControladorDeTaxa(std::uint32_t min_kbps, std::uint32_t max_kbps, std::uint32_t inicial_kbps)
    : minimo_(std::max<std::uint32_t>(min_kbps, 1)), teto_(std::max(max_kbps, minimo_)) {
  // Must come before the clamp below, since it gives `maximo_` its first real value.
  recalcular();
  alvo_ = std::clamp(inicial_kbps, minimo_, maximo_);
}

void ControladorDeTaxa::definir_teto(std::uint32_t kbps) {
  teto_ = kbps;
  recalcular();
}

void ControladorDeTaxa::definir_teto_da_tela(std::uint32_t kbps) {
  teto_da_tela_ = std::max(kbps, kMenorTetoDaTela);
  recalcular();
}

void ControladorDeTaxa::definir_teto_da_maquina(std::optional<std::uint32_t> kbps) {
  teto_da_maquina_ = kbps;
  recalcular();
}

void ControladorDeTaxa::definir_alvo(std::uint32_t kbps) { alvo_ = std::clamp(kbps, minimo_, maximo_); }

void ControladorDeTaxa::recalcular() {
  std::uint32_t maximo = teto_;
  if (teto_da_tela_) maximo = std::min(maximo, *teto_da_tela_);
  if (teto_da_maquina_) maximo = std::min(maximo, *teto_da_maquina_);
  // The minimum wins over the ceilings, which also keeps the bounds of `std::clamp` in order.
  maximo_ = std::max(maximo, minimo_);
  // A maximum of 8000 gives steps of 400; one of 600 would give 30 and is raised to 50.
  passo_ = std::max<std::uint32_t>(maximo_ / 20, 50);
  alvo_ = std::clamp(alvo_, minimo_, maximo_);
}

std::optional<std::uint32_t> ControladorDeTaxa::reagir(float perda, Instante agora) {
  // Reports inside the pause are dropped whole: a loss among them is not remembered either.
  if (ultima_mudanca_ && agora - *ultima_mudanca_ < kEntreMudancas) return std::nullopt;
  std::uint32_t novo = alvo_;
  if (perda > kPerdaAlta) {
    novo = std::max(vezes(alvo_, kCorte), minimo_);
    // Noted even if the proposal is refused or the target is already at the minimum. A loss at
    // 4000 proposes 2800 and then holds the climb to 3400.
    taxa_da_perda_ = alvo_;
    perda_em_ = agora;
  } else if (perda < kPerdaBaixa) {
    if (perda_em_ && agora - *perda_em_ < kMemoriaDaPerda) {
      const std::uint32_t limite = std::min(vezes(taxa_da_perda_, kTetoAposPerda), maximo_);
      // A target already at or above the limit stays put until the memory expires.
      if (alvo_ < limite) novo = limite;
    } else {
      novo = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{alvo_} + passo_, maximo_));
    }
  }
  if (novo == alvo_) return std::nullopt;
  return novo;
}

void ControladorDeTaxa::confirmar(std::uint32_t alvo, Instante agora) {
  alvo_ = alvo;
  ultima_mudanca_ = agora;
}

}  // namespace qor::video
