#pragma once
// The media code's view of a real QUIC connection of our endpoint.
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "qor-transport/quic/endpoint_quic.hpp"
#include "qor-transport/midia/midia_quic_conexao.hpp"

namespace qor::transport {

// `executor` is where the media tasks of this connection run.
std::shared_ptr<ConexaoDeMidia> conexao_de_midia(ConexaoQuic conexao, boost::asio::any_io_executor executor);

}  // namespace qor::transport
