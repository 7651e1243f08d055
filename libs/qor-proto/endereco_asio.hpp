#pragma once
// Conversions between our addresses and Asio's UDP endpoints, for the few
// sources that own sockets. Include it only from .cpp files: it brings Asio.
#include <boost/asio/ip/udp.hpp>

#include "qor-proto/endereco.hpp"

namespace qor::proto {

inline EnderecoSocket de_endpoint(const boost::asio::ip::udp::endpoint& e) {
  auto a = e.address();
  EnderecoSocket s;
  s.porta = e.port();
  if (a.is_v4()) {
    s.ip = EnderecoIp::v4(a.to_v4().to_bytes());
  } else {
    s.ip = EnderecoIp::v6(a.to_v6().to_bytes());
    s.zona = static_cast<std::uint32_t>(a.to_v6().scope_id());
  }
  return s;
}

inline boost::asio::ip::udp::endpoint para_endpoint(const EnderecoSocket& s) {
  if (s.ip.eh_v4()) return {boost::asio::ip::address_v4(s.ip.octetos_v4()), s.porta};
  return {boost::asio::ip::address_v6(s.ip.bytes_v6(), s.zona), s.porta};
}

}  // namespace qor::proto
