#pragma once
// A display for tests: a current mode, a list of modes, and the changes
// asked of it; a change succeeds (and becomes current) unless told to refuse.
#include <optional>
#include <vector>

#include "qor-host/resolucao/exibicao.hpp"

namespace qor::host {

class ExibicaoFalsa : public Exibicao {
 public:
  ExibicaoFalsa(std::optional<ModoDeVideo> atual, std::vector<ModoListado> modos)
      : atual_(atual), modos_(std::move(modos)) {}

  std::optional<ModoDeVideo> modo_atual() override { return atual_; }
  std::vector<ModoListado> modos() override { return modos_; }
  int trocar(ModoDeVideo modo) override {
    trocas_.push_back(modo);
    if (codigo_ == 0) atual_ = modo;
    return codigo_;
  }

  void recusar_com(int codigo) { codigo_ = codigo; }
  const std::vector<ModoDeVideo>& trocas() const { return trocas_; }

 private:
  std::optional<ModoDeVideo> atual_;
  std::vector<ModoListado> modos_;
  std::vector<ModoDeVideo> trocas_;
  int codigo_ = 0;
};

}  // namespace qor::host
