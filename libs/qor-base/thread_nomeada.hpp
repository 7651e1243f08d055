#pragma once
// A plain worker thread with a name the system shows ("qor-entrada",
// "qor-captura"). An exception that escapes its body is caught on the thread
// and handed to whoever joins it, so a worker's failure is reported there
// and never ends the process.
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qor {

class ThreadNomeada {
 public:
  ThreadNomeada() = default;
  ThreadNomeada(ThreadNomeada&&) noexcept = default;
  ThreadNomeada& operator=(ThreadNomeada&&) noexcept;
  // Joins a thread still running.
  ~ThreadNomeada();

  // Starts `corpo` on a new thread named `nome` (the system keeps its first
  // 15 bytes); the system's refusal comes back as its text.
  static std::expected<ThreadNomeada, std::string> iniciar(std::string nome, std::move_only_function<void()> corpo);

  bool ativa() const { return thread_.joinable(); }
  // Waits for the end; the description of an exception that escaped the body,
  // if one did. Nothing to wait for gives nothing.
  std::optional<std::string> juntar();

 private:
  std::thread thread_;
  std::shared_ptr<std::exception_ptr> falha_;
};

}  // namespace qor
