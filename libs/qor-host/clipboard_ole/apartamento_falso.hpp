#pragma once
// An `Apartamento` without a platform, for tests of the thread and of the
// session above it: it keeps every object announced and lets a test wait for
// one. Through its own descriptor a test can make the thread busy
// (`segurar`, as a paste in progress does) or run a paste on the thread
// (`pedir_colagem`, as `colar_arquivos`). `falhar_ao_abrir` stands for a
// platform that cannot be opened.
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qor-host/clipboard_ole/clipboard_ole.hpp"
#include "qor-host/clipboard_ole/colagem.hpp"

namespace qor::host {

class ApartamentoFalso {
 public:
  using Colagem = std::expected<std::vector<std::filesystem::path>, std::string>;

  ApartamentoFalso() : r_(std::make_shared<Registro>()) {}

  AbrirApartamento abrir() const {
    return [r = r_]() -> std::expected<std::unique_ptr<Apartamento>, std::string> {
      {
        std::scoped_lock l(r->m);
        if (r->falhar_ao_abrir) return std::unexpected(std::string("sem plataforma de clipboard"));
      }
      return std::make_unique<Lado>(r);
    };
  }
  void falhar_ao_abrir(bool f) {
    std::scoped_lock l(r_->m);
    r_->falhar_ao_abrir = f;
  }
  // Waits until `n` objects were announced: the n-th, or none at the deadline.
  std::shared_ptr<ObjetoDeDados> esperar_anuncio(std::size_t n, std::chrono::milliseconds prazo) const {
    std::unique_lock l(r_->m);
    if (!r_->mudou.wait_for(l, prazo, [&] { return r_->anunciados.size() >= n; })) return nullptr;
    return r_->anunciados[n - 1];
  }
  std::size_t anunciados() const {
    std::scoped_lock l(r_->m);
    return r_->anunciados.size();
  }
  bool esvaziado() const {
    std::scoped_lock l(r_->m);
    return r_->esvaziado;
  }
  // Keeps the thread inside its dispatch until `soltar`; true once it is there.
  bool segurar(std::chrono::milliseconds prazo) {
    std::unique_lock l(r_->m);
    r_->segurar = true;
    r_->cutucar();
    return r_->mudou.wait_for(l, prazo, [&] { return r_->segurado; });
  }
  void soltar() {
    std::scoped_lock l(r_->m);
    r_->segurar = false;
    r_->mudou.notify_all();
  }
  // The thread pastes the last object announced, as `colar_arquivos`.
  void pedir_colagem() {
    std::scoped_lock l(r_->m);
    r_->colar = true;
    r_->cutucar();
  }
  std::optional<Colagem> esperar_colagem(std::chrono::milliseconds prazo) const {
    std::unique_lock l(r_->m);
    if (!r_->mudou.wait_for(l, prazo, [&] { return r_->colagem.has_value(); })) return std::nullopt;
    return r_->colagem;
  }

 private:
  struct Registro {
    Registro() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Registro() { ::close(fd); }
    void cutucar() const {
      const std::uint64_t um = 1;
      (void)!::write(fd, &um, sizeof um);
    }
    std::mutex m;
    std::condition_variable mudou;
    std::vector<std::shared_ptr<ObjetoDeDados>> anunciados;
    bool esvaziado = false;
    bool falhar_ao_abrir = false;
    bool segurar = false, segurado = false, colar = false;
    std::optional<Colagem> colagem;
    int fd;
  };
  struct Lado : Apartamento {
    explicit Lado(std::shared_ptr<Registro> r) : r(std::move(r)) {}
    int descritor() const override { return r->fd; }
    std::expected<void, std::string> anunciar(std::shared_ptr<ObjetoDeDados> objeto) override {
      std::scoped_lock l(r->m);
      r->anunciados.push_back(std::move(objeto));
      r->mudou.notify_all();
      return {};
    }
    bool despachar() override {
      std::uint64_t n = 0;
      (void)!::read(r->fd, &n, sizeof n);
      std::shared_ptr<ObjetoDeDados> objeto;
      {
        std::unique_lock l(r->m);
        r->segurado = r->segurar;
        r->mudou.notify_all();
        r->mudou.wait(l, [&] { return !r->segurar; });
        r->segurado = false;
        if (r->colar && !r->anunciados.empty()) objeto = r->anunciados.back();
        r->colar = false;
      }
      if (!objeto) return true;
      auto colagem = colar_arquivos(*objeto);
      std::scoped_lock l(r->m);
      r->colagem = std::move(colagem);
      r->mudou.notify_all();
      return true;
    }
    void esvaziar() override {
      std::scoped_lock l(r->m);
      r->esvaziado = true;
      r->mudou.notify_all();
    }
    std::shared_ptr<Registro> r;
  };
  std::shared_ptr<Registro> r_;
};

}  // namespace qor::host
