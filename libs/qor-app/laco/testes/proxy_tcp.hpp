#pragma once
// For tests: a TCP relay on 127.0.0.1 in front of a server, whose
// connections the test can cut at once (both sides closed), as a network
// that drops them would.
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>

namespace qor::app::testes_do_laco {

class ProxyTcp {
 public:
  ProxyTcp(boost::asio::io_context& io, std::uint16_t destino)
      : io_(io),
        destino_(destino),
        aceitador_(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    boost::asio::co_spawn(io_, aceitar(), boost::asio::detached);
  }
  ~ProxyTcp() {
    boost::system::error_code ec;
    aceitador_.close(ec);
    cortar();
  }

  std::uint16_t porta() const { return aceitador_.local_endpoint().port(); }

  void cortar() {
    boost::system::error_code ec;
    for (auto& s : soquetes_) {
      s->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
      s->close(ec);
    }
    soquetes_.clear();
  }

 private:
  using Soquete = std::shared_ptr<boost::asio::ip::tcp::socket>;

  boost::asio::awaitable<void> aceitar() {
    for (;;) {
      auto cliente = std::make_shared<boost::asio::ip::tcp::socket>(io_);
      boost::system::error_code ec;
      co_await aceitador_.async_accept(*cliente, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (ec) co_return;
      auto servidor = std::make_shared<boost::asio::ip::tcp::socket>(io_);
      boost::asio::ip::tcp::endpoint alvo(boost::asio::ip::make_address("127.0.0.1"), destino_);
      co_await servidor->async_connect(alvo, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (ec) continue;
      soquetes_.push_back(cliente);
      soquetes_.push_back(servidor);
      boost::asio::co_spawn(io_, copiar(cliente, servidor), boost::asio::detached);
      boost::asio::co_spawn(io_, copiar(servidor, cliente), boost::asio::detached);
    }
  }

  static boost::asio::awaitable<void> copiar(Soquete de, Soquete para) {
    std::vector<char> buffer(16384);
    for (;;) {
      boost::system::error_code ec;
      std::size_t n = co_await de->async_read_some(boost::asio::buffer(buffer),
                                                   boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (ec) break;
      co_await boost::asio::async_write(*para, boost::asio::buffer(buffer.data(), n),
                                        boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (ec) break;
    }
    boost::system::error_code ignorado;
    para->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignorado);
  }

  boost::asio::io_context& io_;
  std::uint16_t destino_;
  boost::asio::ip::tcp::acceptor aceitador_;
  std::vector<Soquete> soquetes_;
};

}  // namespace qor::app::testes_do_laco
