#pragma once
// For tests: the log lines of a filter, captured from any thread for as long
// as the capture lives. Whatever way the test leaves, the destructor puts
// back a sink that drops everything, so no later line reaches a dead test's
// locals.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qor-base/log.hpp"

namespace qor::testes {

class CapturaDeLog {
 public:
  explicit CapturaDeLog(std::string_view filtro) : estado_(std::make_shared<Estado>()) {
    auto f = log::Filtro::ler(filtro);
    EXPECT_TRUE(f) << filtro;
    if (!f) return;
    log::instalar_em_funcao(*f, [e = estado_](std::string_view l) {
      std::lock_guard g(e->mutex);
      e->linhas.emplace_back(l);
    });
  }
  ~CapturaDeLog() { log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {}); }
  CapturaDeLog(const CapturaDeLog&) = delete;
  CapturaDeLog& operator=(const CapturaDeLog&) = delete;

  // The lines that hold `trecho` (every line without it).
  std::vector<std::string> linhas(std::string_view trecho = {}) const {
    std::lock_guard g(estado_->mutex);
    std::vector<std::string> v;
    for (const auto& l : estado_->linhas)
      if (l.find(trecho) != std::string::npos) v.push_back(l);
    return v;
  }
  // How many lines hold `trecho`.
  std::size_t com(std::string_view trecho) const {
    std::lock_guard g(estado_->mutex);
    std::size_t n = 0;
    for (const auto& l : estado_->linhas) n += l.find(trecho) != std::string::npos;
    return n;
  }

 private:
  struct Estado {
    std::mutex mutex;
    std::vector<std::string> linhas;
  };
  std::shared_ptr<Estado> estado_;
};

}  // namespace qor::testes
