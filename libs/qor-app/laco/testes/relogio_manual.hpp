#pragma once
// For the window loop's tests: a clock that moves only when the test says
// so, to the end of the earliest wait, so waits of seconds take no time and
// their lengths can be read back. Single-threaded: the loop, the waits and
// the test run on one io_context.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-base/sinal.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"

namespace qor::app::testes_do_laco {

class RelogioManual final : public transport::RelogioDeEspera {
 public:
  explicit RelogioManual(boost::asio::any_io_executor ex) : ex_(std::move(ex)), alguem_dorme_(ex_) {}

  Instante agora() const override { return agora_; }

  boost::asio::awaitable<bool> dormir(Duracao duracao) override {
    auto espera = std::make_shared<Espera>(agora_ + duracao, duracao, ex_);
    esperas_.push_back(espera);
    alguem_dorme_.notificar();
    bool venceu = true;
    while (agora_ < espera->ate) {
      auto d = co_await espera->sinal.esperar();
      if (d == Despertar::Cancelado) {
        venceu = false;
        break;
      }
    }
    std::erase(esperas_, espera);
    co_return venceu;
  }

  // Waits (up to a real deadline) until something sleeps, then moves the
  // clock to the end of the earliest wait: that wait's length, or none.
  boost::asio::awaitable<std::optional<Duracao>> avancar_ate_a_proxima(
      std::chrono::steady_clock::time_point prazo_real) {
    while (esperas_.empty()) {
      auto d = co_await alguem_dorme_.esperar_ate(prazo_real);
      if (d != Despertar::Notificado && esperas_.empty()) co_return std::nullopt;
    }
    auto proxima = *std::min_element(esperas_.begin(), esperas_.end(),
                                     [](const auto& a, const auto& b) { return a->ate < b->ate; });
    agora_ = std::max(agora_, proxima->ate);
    for (auto& e : esperas_)
      if (e->ate <= agora_) e->sinal.notificar();
    co_return proxima->duracao;
  }

  // Moves the clock without waking anything early.
  void avancar(Duracao d) {
    agora_ += d;
    for (auto& e : esperas_)
      if (e->ate <= agora_) e->sinal.notificar();
  }

  std::size_t dormindo() const { return esperas_.size(); }

 private:
  struct Espera {
    Espera(Instante a, Duracao d, const boost::asio::any_io_executor& ex) : ate(a), duracao(d), sinal(ex) {}
    Instante ate;
    Duracao duracao;
    Sinal sinal;
  };
  boost::asio::any_io_executor ex_;
  // Far from the epoch, so nothing mistakes it for "never".
  Instante agora_ = Instante{} + std::chrono::hours(1000);
  Sinal alguem_dorme_;
  std::vector<std::shared_ptr<Espera>> esperas_;
};

}  // namespace qor::app::testes_do_laco
