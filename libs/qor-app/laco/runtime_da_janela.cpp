#include "qor-app/laco/runtime_da_janela.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-base/log.hpp"

namespace qor::app {

namespace asio = boost::asio;

RuntimeDaJanela::RuntimeDaJanela() : contexto_(std::make_unique<asio::io_context>()) {}
RuntimeDaJanela::~RuntimeDaJanela() = default;

asio::any_io_executor RuntimeDaJanela::executor() const { return contexto_->get_executor(); }

void construir_runtime(std::unique_ptr<RuntimeDaJanela> runtime, ArgumentosDoLaco argumentos) {
  asio::io_context& io = runtime->contexto();
  auto guarda = asio::make_work_guard(io);
  asio::co_spawn(io, laco_da_janela(std::move(argumentos)), [&](std::exception_ptr e) {
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        QOR_LOG_ERROR("qorbridge", "o laço da janela terminou com exceção",
                      log::campo("erro", std::string_view(x.what())));
      } catch (...) {
        QOR_LOG_ERROR("qorbridge", "o laço da janela terminou com exceção");
      }
    }
    io.stop();
  });
  unsigned trabalhadores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::jthread> outros;
  for (unsigned i = 1; i < trabalhadores; ++i) outros.emplace_back([&io] { io.run(); });
  io.run();
  io.stop();
  outros.clear();
  guarda.reset();
  runtime.reset();
}

}  // namespace qor::app
