#pragma once
// A capturer that plays what a test gives it, for the code above capture
// (the capture loop, the geometry queries). `capturar` returns the queued
// answers in order, then SemQuadroNovo; `selecionar_tela` accepts the ids of
// `monitores` and makes that monitor's size the dimensions.
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <vector>

#include "qor-capture/capturador.hpp"

namespace qor::capture {

class CapturadorFalso : public Capturador {
 public:
  // The first monitor is the one captured at first; none: a 0 × 0 screen.
  explicit CapturadorFalso(std::vector<MonitorDaCaptura> monitores);

  void responder(std::expected<Quadro, ErroCaptura> resposta) { respostas_.push_back(std::move(resposta)); }
  // Makes `telas` fail with this error (or succeed again with nothing).
  void falhar_telas(std::optional<ErroCaptura> erro) { erro_telas_ = std::move(erro); }

  std::uint32_t tela_selecionada() const { return selecionada_; }
  int reinicios() const { return reinicios_; }

  std::expected<std::vector<MonitorDaCaptura>, ErroCaptura> telas() override;
  std::expected<Quadro, ErroCaptura> capturar() override;
  std::expected<void, ErroCaptura> selecionar_tela(std::uint32_t id) override;
  Dimensoes dimensoes() const override { return dimensoes_; }
  std::expected<void, ErroCaptura> reiniciar() override;

 private:
  std::vector<MonitorDaCaptura> monitores_;
  std::deque<std::expected<Quadro, ErroCaptura>> respostas_;
  std::optional<ErroCaptura> erro_telas_;
  std::uint32_t selecionada_ = 0;
  Dimensoes dimensoes_;
  int reinicios_ = 0;
};

}  // namespace qor::capture
