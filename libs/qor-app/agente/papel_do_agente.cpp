#include "qor-app/agente/papel_do_agente.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "qor-app/agente/rodar_agente.hpp"
#include "qor-base/log.hpp"

namespace qor::app {

namespace asio = boost::asio;

int rodar_papel_do_agente(IniciarSessao iniciar, ServirAjudante servir_ajudante) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  asio::io_context io(static_cast<int>(threads));
  MeiosDoAgente meios;
  meios.hospedagem.executor = io.get_executor();
  meios.hospedagem.iniciar = std::move(iniciar);
  meios.servir_ajudante = std::move(servir_ajudante);

  std::expected<void, std::string> resultado;
  asio::co_spawn(io, rodar_agente(std::move(meios)),
                 [&](std::exception_ptr e, std::expected<void, std::string> r) {
                   if (e) {
                     try {
                       std::rethrow_exception(e);
                     } catch (const std::exception& x) {
                       r = std::unexpected(std::string(x.what()));
                     } catch (...) {
                       r = std::unexpected(std::string("exceção desconhecida"));
                     }
                   }
                   resultado = std::move(r);
                   io.stop();
                 });
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& t : pool) t.join();

  if (!resultado) {
    QOR_LOG_ERROR(kAlvoAgente, "agente não pôde subir", log::campo("erro", resultado.error()));
    fmt::print(stderr, "qorbridge --agente: {}\n", resultado.error());
    return 1;
  }
  return 0;
}

}  // namespace qor::app
