#pragma once
// For tests: every log line written while it lives, under the given filter;
// the log goes quiet again when it ends.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qor-base/log.hpp"

namespace qor::input::testes {

class LinhasDeLog {
 public:
  explicit LinhasDeLog(std::string_view filtro = "debug") {
    log::instalar_em_funcao(*log::Filtro::ler(filtro), [this](std::string_view l) {
      std::lock_guard g(mutex_);
      linhas_.emplace_back(l);
    });
  }
  ~LinhasDeLog() { log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {}); }
  LinhasDeLog(const LinhasDeLog&) = delete;
  LinhasDeLog& operator=(const LinhasDeLog&) = delete;

  std::vector<std::string> com(std::string_view trecho) const {
    std::lock_guard g(mutex_);
    std::vector<std::string> r;
    for (const auto& l : linhas_)
      if (l.find(trecho) != std::string::npos) r.push_back(l);
    return r;
  }
  std::vector<std::string> todas() const {
    std::lock_guard g(mutex_);
    return linhas_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> linhas_;
};

}  // namespace qor::input::testes
