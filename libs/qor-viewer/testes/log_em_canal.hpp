#pragma once
// For tests: every log line the filter lets through, kept and also put on a
// channel, so a test awaits a line with a deadline instead of polling. The
// destructor puts back a sink that drops everything.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "qor-base/canal.hpp"
#include "qor-base/log.hpp"

namespace qor::viewer::teste {

class LogEmCanal {
 public:
  LogEmCanal(const boost::asio::any_io_executor& ex, std::string_view filtro) : estado_(std::make_shared<Estado>()) {
    auto canal = criar_canal<std::string>(ex);
    estado_->saida = std::move(canal.first);
    entrada_ = std::move(canal.second);
    auto f = log::Filtro::ler(filtro);
    EXPECT_TRUE(f) << filtro;
    if (!f) return;
    log::instalar_em_funcao(*f, [e = estado_](std::string_view l) {
      std::lock_guard g(e->mutex);
      e->linhas.emplace_back(l);
      e->saida.tentar_enviar(std::string(l));
    });
  }
  ~LogEmCanal() { log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {}); }
  LogEmCanal(const LogEmCanal&) = delete;
  LogEmCanal& operator=(const LogEmCanal&) = delete;

  // Lines so far holding `trecho`.
  std::size_t com(std::string_view trecho) const {
    std::lock_guard g(estado_->mutex);
    std::size_t n = 0;
    for (const auto& l : estado_->linhas) n += l.find(trecho) != std::string::npos;
    return n;
  }
  std::vector<std::string> linhas() const {
    std::lock_guard g(estado_->mutex);
    return estado_->linhas;
  }
  // Reads lines off the channel until one holds `trecho`, for at most `espera`.
  boost::asio::awaitable<bool> esperar(std::string_view trecho, std::chrono::steady_clock::duration espera) {
    const auto prazo = std::chrono::steady_clock::now() + espera;
    for (;;) {
      auto l = co_await entrada_.receber_ate(prazo);
      if (!l) co_return false;
      if (l->find(trecho) != std::string::npos) co_return true;
    }
  }

 private:
  struct Estado {
    std::mutex mutex;
    std::vector<std::string> linhas;
    Remetente<std::string> saida;
  };
  std::shared_ptr<Estado> estado_;
  Receptor<std::string> entrada_;
};

}  // namespace qor::viewer::teste
