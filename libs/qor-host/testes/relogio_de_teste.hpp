#pragma once
// For the end-to-end tests: a session clock that moves only when the test
// says so, safe to read and move from any thread of a runtime with several.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "qor-base/sinal.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"

namespace qor::host::teste {

class RelogioDeTeste final : public transport::RelogioDeEspera {
 public:
  explicit RelogioDeTeste(boost::asio::any_io_executor ex) : ex_(std::move(ex)) {}

  Instante agora() const override {
    std::lock_guard g(m_);
    return agora_;
  }

  boost::asio::awaitable<bool> dormir(Duracao duracao) override {
    std::shared_ptr<Espera> espera;
    {
      std::lock_guard g(m_);
      espera = std::make_shared<Espera>(agora_ + duracao, ex_);
      esperas_.push_back(espera);
    }
    bool venceu = true;
    while (agora() < espera->ate) {
      if (co_await espera->sinal.esperar() == Despertar::Cancelado) {
        venceu = false;
        break;
      }
    }
    std::lock_guard g(m_);
    std::erase(esperas_, espera);
    co_return venceu;
  }

  // To the earliest pending wake-up; false when nothing sleeps.
  bool avancar() {
    std::vector<std::shared_ptr<Espera>> acordar;
    {
      std::lock_guard g(m_);
      if (esperas_.empty()) return false;
      auto proxima = (*std::min_element(esperas_.begin(), esperas_.end(),
                                        [](const auto& a, const auto& b) { return a->ate < b->ate; }))->ate;
      agora_ = std::max(agora_, proxima);
      for (auto& e : esperas_)
        if (e->ate <= agora_) acordar.push_back(e);
    }
    for (auto& e : acordar) e->sinal.notificar();
    return true;
  }

 private:
  struct Espera {
    Espera(Instante a, const boost::asio::any_io_executor& ex) : ate(a), sinal(ex) {}
    Instante ate;
    Sinal sinal;
  };
  boost::asio::any_io_executor ex_;
  mutable std::mutex m_;
  Instante agora_{};
  std::vector<std::shared_ptr<Espera>> esperas_;
};

}  // namespace qor::host::teste
