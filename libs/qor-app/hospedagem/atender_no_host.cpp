#include "qor-app/hospedagem/atender_no_host.hpp"

#include "qor-host/sessao/atender_sessao.hpp"

namespace qor::app {

boost::asio::awaitable<ResultadoDaSessao> atender_no_host(host::ParametrosDaSessao parametros,
                                                          transport::Sinalizacao sinalizacao,
                                                          Receptor<proto::RelayPayload> relays) {
  co_return co_await host::atender_sessao(std::move(parametros), std::move(sinalizacao), std::move(relays));
}

}  // namespace qor::app
