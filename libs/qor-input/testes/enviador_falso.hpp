#pragma once
// For tests: a sender that records every batch and attachment, answering as
// the test scripts it, behind a clock the test moves.
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "qor-input/registros/enviador.hpp"

namespace qor::input::testes {

struct RoteiroDoEnviador {
  TelaVirtual tela{0, 0, 1920, 1080};
  // Answers to the attachments, in order; success once it runs out.
  std::deque<std::expected<void, std::string>> anexos;
  // How many records each send accepts, in order; all once it runs out.
  std::deque<std::uint32_t> aceitos;
  std::string erro = "EPIPE(32)";

  int anexacoes = 0;
  std::vector<std::vector<Registro>> lotes;
  int conclusoes = 0;
  std::chrono::steady_clock::time_point agora{};
};

class EnviadorFalso final : public EnviadorDeRegistros {
 public:
  explicit EnviadorFalso(std::shared_ptr<RoteiroDoEnviador> r) : r_(std::move(r)) {}
  TelaVirtual tela_virtual() override { return r_->tela; }
  std::expected<void, std::string> anexar() override {
    ++r_->anexacoes;
    if (r_->anexos.empty()) return {};
    auto a = r_->anexos.front();
    r_->anexos.pop_front();
    return a;
  }
  Entrega enviar(std::span<const Registro> registros) override {
    r_->lotes.emplace_back(registros.begin(), registros.end());
    auto n = static_cast<std::uint32_t>(registros.size());
    if (!r_->aceitos.empty()) {
      n = r_->aceitos.front();
      r_->aceitos.pop_front();
    }
    return {n, n == registros.size() ? "" : r_->erro};
  }
  std::optional<std::string> nome_do_desktop_da_thread() override { return ":99"; }
  std::optional<std::string> nome_do_desktop_de_entrada() override { return std::nullopt; }
  bool digita_texto() override { return true; }
  ResultadoDeEntrada concluir() override {
    ++r_->conclusoes;
    return {};
  }

 private:
  std::shared_ptr<RoteiroDoEnviador> r_;
};

}  // namespace qor::input::testes
