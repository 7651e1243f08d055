#include "qor-transport/quic/socket_do_furo.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <boost/asio/this_coro.hpp>

namespace qor::transport {

std::expected<void, std::string> enviar_no_descritor(int fd, std::span<const std::uint8_t> datagrama,
                                                     const EnderecoSocket& destino) {
  if (fd < 0) return std::unexpected(std::string("socket fechado"));
  if (::sendto(fd, datagrama.data(), datagrama.size(), MSG_DONTWAIT, destino.sa(), destino.tamanho()) < 0)
    return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

std::expected<void, std::string> SocketDoFuroUdp::enviar_para(std::span<const std::uint8_t> datagrama,
                                                              const EnderecoSocket& destino) {
  return enviar_no_descritor(udp_->descritor(), datagrama, destino);
}

boost::asio::awaitable<void> ler_datagramas(std::shared_ptr<SocketDoFuro> socket, std::size_t tamanho,
                                            std::function<bool(Recepcao)> entregar) {
  for (;;) {
    DatagramaRecebido d{std::vector<std::uint8_t>(tamanho), {}};
    auto n = co_await socket->receber(d.bytes, d.origem);
    auto estado = co_await boost::asio::this_coro::cancellation_state;
    if (estado.cancelled() != boost::asio::cancellation_type::none) co_return;
    if (!n) {
      entregar(std::unexpected(FalhaDeRecepcao{n.error()}));
      co_return;
    }
    d.bytes.resize(*n);
    if (!entregar(std::move(d))) co_return;
  }
}

class LeituraDividida::Vista final : public SocketDoFuro {
 public:
  explicit Vista(std::shared_ptr<LeituraDividida> l) : l_(std::move(l)) {}
  std::optional<EnderecoSocket> endereco_local() const override { return l_->base_->endereco_local(); }
  std::expected<void, std::string> enviar_para(std::span<const std::uint8_t> d, const EnderecoSocket& e) override {
    return l_->base_->enviar_para(d, e);
  }
  boost::asio::awaitable<std::expected<std::size_t, std::string>> receber(std::span<std::uint8_t> buffer,
                                                                        EnderecoSocket& origem) override {
    auto& l = *l_;
    for (;;) {
      if (!l.fila_.empty()) {
        auto d = std::move(l.fila_.front());
        l.fila_.pop_front();
        l.acordar_o_proximo();
        auto n = std::min(buffer.size(), d.bytes.size());
        std::copy_n(d.bytes.begin(), n, buffer.begin());
        origem = d.origem;
        co_return n;
      }
      if (l.falha_) co_return std::unexpected(*l.falha_);
      auto sinal = std::make_shared<Sinal>(l.ex_);
      l.esperando_.push_back(sinal);
      auto despertar = co_await sinal->esperar();
      std::erase(l.esperando_, sinal);
      if (despertar == Despertar::Cancelado) {
        // A datagram meant for this reader goes to the next one.
        l.acordar_o_proximo();
        co_return std::unexpected(std::string("cancelado"));
      }
    }
  }

 private:
  std::shared_ptr<LeituraDividida> l_;
};

boost::asio::awaitable<void> LeituraDividida::ler(std::size_t tamanho) {
  std::function<bool(Recepcao)> entregar = [self = shared_from_this()](Recepcao r) { return self->entregar(std::move(r)); };
  co_await ler_datagramas(base_, tamanho, std::move(entregar));
}

std::shared_ptr<SocketDoFuro> LeituraDividida::vista() { return std::make_shared<Vista>(shared_from_this()); }

bool LeituraDividida::entregar(Recepcao r) {
  if (r)
    fila_.push_back(std::move(*r));
  else
    falha_ = r.error().erro;
  acordar_o_proximo();
  return true;
}

void LeituraDividida::acordar_o_proximo() {
  if (esperando_.empty()) return;
  if (!fila_.empty() || falha_) esperando_.front()->notificar();
}

}  // namespace qor::transport
