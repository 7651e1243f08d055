#pragma once
// Collects the log lines of a test (from any thread) while it lives, under
// the filter it was given; puts back a silent log when dropped.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qor-base/log.hpp"

namespace qor::audio::testes {

class LinhasDeLog {
 public:
  explicit LinhasDeLog(std::string_view filtro) {
    log::instalar_em_funcao(*log::Filtro::ler(filtro), [this](std::string_view l) {
      std::lock_guard g(mutex_);
      linhas_.emplace_back(l);
      mudou_.notify_all();
    });
  }
  ~LinhasDeLog() { log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {}); }

  std::vector<std::string> com(std::string_view trecho) const {
    std::lock_guard g(mutex_);
    std::vector<std::string> r;
    for (const auto& l : linhas_)
      if (l.find(trecho) != std::string::npos) r.push_back(l);
    return r;
  }
  // Waits until `n` lines hold `trecho`, or the deadline.
  bool esperar(std::string_view trecho, std::size_t n, std::chrono::steady_clock::duration prazo) {
    std::unique_lock g(mutex_);
    return mudou_.wait_for(g, prazo, [&] {
      std::size_t k = 0;
      for (const auto& l : linhas_) k += l.find(trecho) != std::string::npos;
      return k >= n;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable mudou_;
  std::vector<std::string> linhas_;
};

}  // namespace qor::audio::testes
