#pragma once
// The window loop's async runtime and the body of its thread `qor-async`.
// The program's start builds the runtime, keeps its executor for the
// screens (a tab's channels are made on it) and hands the runtime to the
// thread, which runs the loop there until the loop ends.
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "qor-app/laco/laco_da_janela.hpp"

namespace boost::asio {
class io_context;
}

namespace qor::app {

class RuntimeDaJanela {
 public:
  RuntimeDaJanela();
  ~RuntimeDaJanela();
  RuntimeDaJanela(const RuntimeDaJanela&) = delete;
  RuntimeDaJanela& operator=(const RuntimeDaJanela&) = delete;

  boost::asio::any_io_executor executor() const;
  boost::asio::io_context& contexto() { return *contexto_; }

 private:
  std::unique_ptr<boost::asio::io_context> contexto_;
};

// Runs `laco_da_janela` on the runtime with one worker thread per processor
// (this thread among them), blocking until the loop ends; then the runtime
// stops and what still runs on it (a hosted session, viewer tabs) is
// dropped with it.
void construir_runtime(std::unique_ptr<RuntimeDaJanela> runtime, ArgumentosDoLaco argumentos);

}  // namespace qor::app
