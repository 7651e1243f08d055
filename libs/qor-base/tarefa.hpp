#pragma once
// Tasks of the async runtime. A `Tarefa` is cancelled when it is dropped, so a
// task never outlives the object that owns it; `destacar` lets it run on its
// own. A task's exception is caught and logged where it ends, never
// propagated.
#include <memory>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace qor {

class Tarefa {
 public:
  Tarefa() = default;
  Tarefa(Tarefa&&) noexcept;
  Tarefa& operator=(Tarefa&&) noexcept;
  ~Tarefa();

  // Starts `corpo` on the executor; `nome` names it in the log line of an
  // exception that escapes it.
  static Tarefa iniciar(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> corpo,
                        std::string_view nome);
  void cancelar();
  void destacar();
  bool terminou() const;

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
};

// A detached task: runs until it ends by itself.
void iniciar_destacada(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> corpo,
                       std::string_view nome);

}  // namespace qor
