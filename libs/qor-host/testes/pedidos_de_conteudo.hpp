#pragma once
// The content provider the host session builds for an offer, with the
// requests it would send to the viewer kept in order for the test to take.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "qor-host/clipboard_com/objeto_de_dados.hpp"
#include "qor-host/clipboard_virtual/registro_de_conteudos.hpp"

namespace qor::host::teste {

class PedidosDeConteudo {
 public:
  // `vida` is held by the provider, so a test can see when it is let go.
  ProvedorDeConteudo provedor(std::uint64_t grupo, std::shared_ptr<void> vida = nullptr) {
    return [this, grupo, vida](std::uint32_t i) {
      auto o = registro_.obter_ou_criar(grupo, i);
      if (o.novo) {
        std::scoped_lock l(m_);
        fila_.push_back(i);
        chegou_.notify_all();
      }
      return o.conteudo;
    };
  }
  RegistroDeConteudos& registro() { return registro_; }
  // The next request, waited for up to `prazo`; an error at the deadline or
  // when two came at once.
  std::expected<std::uint32_t, std::string> proximo(std::chrono::milliseconds prazo) {
    std::unique_lock l(m_);
    if (!chegou_.wait_for(l, prazo, [&] { return !fila_.empty(); }))
      return std::unexpected(std::string("no file was asked for"));
    auto i = fila_.front();
    fila_.pop_front();
    if (!fila_.empty()) return std::unexpected(std::string("two files were asked for at once"));
    return i;
  }
  std::size_t em_espera() {
    std::scoped_lock l(m_);
    return fila_.size();
  }

 private:
  RegistroDeConteudos registro_ = RegistroDeConteudos::novo();
  std::mutex m_;
  std::condition_variable chegou_;
  std::deque<std::uint32_t> fila_;
};

}  // namespace qor::host::teste
