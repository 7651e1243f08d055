#include "midia_quic_proxy_com_perda.hpp"

#include <array>
#include <optional>
#include <random>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qor::transport::teste {

namespace asio = boost::asio;
using udp = asio::ip::udp;

struct ProxyComPerda::Impl {
  Impl(const asio::any_io_executor& ex, udp::endpoint srv, double p, std::uint32_t semente, bool ambos)
      : lado_cliente(ex, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        lado_servidor(ex, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        servidor(srv),
        gerador(semente),
        perda(p),
        perder_do_cliente(ambos) {}
  udp::socket lado_cliente;
  udp::socket lado_servidor;
  udp::endpoint servidor;
  std::optional<udp::endpoint> cliente;
  std::mt19937 gerador;
  std::bernoulli_distribution perda;
  bool perder_do_cliente;
  bool perdendo = false;
  std::uint64_t perdidos = 0;
  std::uint64_t repassados = 0;

  bool perder() {
    if (!perdendo || !perda(gerador)) return false;
    ++perdidos;
    return true;
  }
};

namespace {

asio::awaitable<void> do_cliente(std::shared_ptr<ProxyComPerda::Impl> p) {
  std::array<std::uint8_t, 65536> buf;
  for (;;) {
    udp::endpoint origem;
    auto [ec, n] = co_await p->lado_cliente.async_receive_from(asio::buffer(buf), origem,
                                                                asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    p->cliente = origem;
    if (p->perder_do_cliente && p->perder()) continue;
    ++p->repassados;
    boost::system::error_code e;
    p->lado_servidor.send_to(asio::buffer(buf.data(), n), p->servidor, 0, e);
  }
}

asio::awaitable<void> do_servidor(std::shared_ptr<ProxyComPerda::Impl> p) {
  std::array<std::uint8_t, 65536> buf;
  for (;;) {
    udp::endpoint origem;
    auto [ec, n] = co_await p->lado_servidor.async_receive_from(asio::buffer(buf), origem,
                                                                 asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    if (!p->cliente || p->perder()) continue;
    ++p->repassados;
    boost::system::error_code e;
    p->lado_cliente.send_to(asio::buffer(buf.data(), n), *p->cliente, 0, e);
  }
}

}  // namespace

ProxyComPerda::ProxyComPerda(const asio::any_io_executor& ex, const EnderecoSocket& servidor, double perda,
                             std::uint32_t semente, Sentido sentido)
    : impl_(std::make_shared<Impl>(ex, udp::endpoint(asio::ip::make_address("127.0.0.1"), servidor.porta()), perda,
                                   semente, sentido == Sentido::Ambos)) {
  asio::co_spawn(ex, do_cliente(impl_), asio::detached);
  asio::co_spawn(ex, do_servidor(impl_), asio::detached);
}

ProxyComPerda::~ProxyComPerda() { parar(); }

EnderecoSocket ProxyComPerda::endereco() const {
  return EnderecoSocket::de_texto("127.0.0.1:" + std::to_string(impl_->lado_cliente.local_endpoint().port())).value();
}

void ProxyComPerda::ligar_perda() { impl_->perdendo = true; }
std::uint64_t ProxyComPerda::perdidos() const { return impl_->perdidos; }
std::uint64_t ProxyComPerda::repassados() const { return impl_->repassados; }

void ProxyComPerda::parar() {
  boost::system::error_code e;
  impl_->lado_cliente.close(e);
  impl_->lado_servidor.close(e);
}

}  // namespace qor::transport::teste
