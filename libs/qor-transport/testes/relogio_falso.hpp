#pragma once
// For tests: a clock that moves only when the loop has nothing left to do,
// straight to the next wake-up, so waits of seconds take no time and their
// lengths can be checked exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-base/sinal.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"

namespace qor::transport::testes {

class RelogioFalso final : public RelogioDeEspera {
 public:
  explicit RelogioFalso(boost::asio::any_io_executor ex) : ex_(std::move(ex)) {}

  Instante agora() const override { return agora_; }

  boost::asio::awaitable<bool> dormir(Duracao duracao) override {
    pedidas.push_back(duracao);
    auto espera = std::make_shared<Espera>(agora_ + duracao, ex_);
    esperas_.push_back(espera);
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

  // To the earliest pending wake-up; false when nothing sleeps.
  bool avancar() {
    if (esperas_.empty()) return false;
    auto proxima = (*std::min_element(esperas_.begin(), esperas_.end(),
                                      [](const auto& a, const auto& b) { return a->ate < b->ate; }))->ate;
    agora_ = std::max(agora_, proxima);
    for (auto& e : esperas_)
      if (e->ate <= agora_) e->sinal.notificar();
    return true;
  }

  // Every duration asked for, in order.
  std::vector<Duracao> pedidas;

 private:
  struct Espera {
    Espera(Instante a, const boost::asio::any_io_executor& ex) : ate(a), sinal(ex) {}
    Instante ate;
    Sinal sinal;
  };
  boost::asio::any_io_executor ex_;
  Instante agora_{};
  std::vector<std::shared_ptr<Espera>> esperas_;
};

// Runs `corpo(executor, relogio)` to its end, moving the clock whenever the
// loop is idle; fails the test when nothing is left to wait for first.
template <class F>
void rodar_com_relogio_falso(F corpo) {
  boost::asio::io_context io;
  RelogioFalso relogio(io.get_executor());
  bool terminou = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        boost::asio::any_io_executor ex = io.get_executor();
        co_await corpo(ex, relogio);
        terminou = true;
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  for (int voltas = 0; !terminou && voltas < 1'000'000; ++voltas) {
    io.restart();
    if (io.poll() == 0 && !relogio.avancar()) break;
  }
  EXPECT_TRUE(terminou);
}

}  // namespace qor::transport::testes
