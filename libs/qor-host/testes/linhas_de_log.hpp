#pragma once
// The log lines a test provokes, as the log writes them; the standard output
// again when the test ends.
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qor-base/log.hpp"

namespace qor::host::teste {

class LinhasDeLog {
 public:
  explicit LinhasDeLog(std::string_view filtro = "info") {
    log::instalar_em_funcao(*log::Filtro::ler(filtro), [this](std::string_view l) {
      std::function<void(std::string_view)> ao_escrever;
      {
        std::lock_guard g(m_);
        linhas_.emplace_back(l);
        ao_escrever = ao_escrever_;
      }
      if (ao_escrever) ao_escrever(l);
    });
  }
  ~LinhasDeLog() { log::instalar_na_saida_padrao(log::Filtro::padrao()); }
  LinhasDeLog(const LinhasDeLog&) = delete;
  LinhasDeLog& operator=(const LinhasDeLog&) = delete;

  std::vector<std::string> linhas() const {
    std::lock_guard g(m_);
    return linhas_;
  }
  // Lines holding `trecho`.
  std::vector<std::string> com(std::string_view trecho) const {
    std::vector<std::string> r;
    for (auto& l : linhas())
      if (l.find(trecho) != std::string::npos) r.push_back(l);
    return r;
  }
  // Called on the logging thread with each line, as it is written.
  void ao_escrever(std::function<void(std::string_view)> f) {
    std::lock_guard g(m_);
    ao_escrever_ = std::move(f);
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> linhas_;
  std::function<void(std::string_view)> ao_escrever_;
};

}  // namespace qor::host::teste
