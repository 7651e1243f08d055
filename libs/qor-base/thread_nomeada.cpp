/*
 * Runs a body on its own thread and carries an escaped exception back through a slot shared by the
 * thread and its handle. The slot is read only after the join, which makes the thread's write
 * visible without a lock.
 */
#include "qor-base/thread_nomeada.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace qor {

namespace {

std::string descrever(const std::exception_ptr& p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "exceção desconhecida";
  }
}

}  // namespace

ThreadNomeada& ThreadNomeada::operator=(ThreadNomeada&& o) noexcept {
  if (this != &o) {
    // Assigning over a joinable `std::thread` would end the process, so the old one is joined
    // first; its failure text is dropped.
    juntar();
    thread_ = std::move(o.thread_);
    falha_ = std::move(o.falha_);
  }
  return *this;
}

ThreadNomeada::~ThreadNomeada() { juntar(); }

std::expected<ThreadNomeada, std::string> ThreadNomeada::iniciar(std::string nome, std::move_only_function<void()> corpo) {
  ThreadNomeada t;
  t.falha_ = std::make_shared<std::exception_ptr>();
  try {
    t.thread_ = std::thread([nome = std::move(nome), corpo = std::move(corpo), falha = t.falha_]() mutable {
      // Linux refuses names above 15 bytes instead of shortening them.
      pthread_setname_np(pthread_self(), nome.substr(0, 15).c_str());
      try {
        corpo();
      } catch (...) {
        *falha = std::current_exception();
      }
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return t;
}

std::optional<std::string> ThreadNomeada::juntar() {
  if (!thread_.joinable()) return std::nullopt;
  thread_.join();
  // Emptied on reading, so a failure is reported once.
  auto falha = std::exchange(falha_, nullptr);
  if (!falha || !*falha) return std::nullopt;
  return descrever(*falha);
}

}  // namespace qor
