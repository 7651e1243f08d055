#pragma once
// Every log line of the test, at every level, kept for its checks.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qor-base/log.hpp"

namespace qor::app::testes {

class CapturaDeLog {
 public:
  CapturaDeLog() : estado_(std::make_shared<Estado>()) {
    log::instalar_em_funcao(*log::Filtro::ler("trace"), [e = estado_](std::string_view linha) {
      std::lock_guard trava(e->mutex);
      e->linhas.emplace_back(linha);
    });
  }
  std::vector<std::string> linhas() const {
    std::lock_guard trava(estado_->mutex);
    return estado_->linhas;
  }
  std::size_t contar(std::string_view trecho) const {
    auto l = linhas();
    return static_cast<std::size_t>(
        std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.find(trecho) != s.npos; }));
  }

 private:
  struct Estado {
    std::mutex mutex;
    std::vector<std::string> linhas;
  };
  std::shared_ptr<Estado> estado_;
};

}  // namespace qor::app::testes
