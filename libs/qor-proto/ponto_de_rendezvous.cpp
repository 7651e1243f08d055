#include "qor-proto/ponto_de_rendezvous.hpp"

#include <fmt/format.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "qor-proto/endereco_asio.hpp"
#include "qor-proto/rendezvous.hpp"

namespace qor::proto {

namespace asio = boost::asio;
using asio::ip::udp;

// Every handler holds the state, so it outlives the point until the last
// pending operation has finished; all of them run on one strand.
struct PontoDeRendezvous::Estado : std::enable_shared_from_this<Estado> {
  explicit Estado(asio::io_context& c) : socket(asio::make_strand(c)) {}

  void receber() {
    socket.async_receive_from(asio::buffer(buffer), origem,
                              [self = shared_from_this()](boost::system::error_code erro, std::size_t n) {
                                if (erro == asio::error::operation_aborted || !self->socket.is_open()) return;
                                // Other errors (an ICMP unreachable reported on the socket) leave it usable.
                                if (!erro) self->responder(n);
                                self->receber();
                              });
  }

  void responder(std::size_t n) {
    auto resposta = responder_rendezvous(std::span(buffer.data(), n), de_endpoint(origem));
    if (!resposta) return;
    auto texto = std::make_shared<std::string>(std::move(*resposta));
    socket.async_send_to(asio::buffer(*texto), origem,
                         [self = shared_from_this(), texto](boost::system::error_code, std::size_t) {});
  }

  udp::socket socket;
  // One byte more than a request, so a longer datagram never reads as one.
  std::array<std::uint8_t, kTamanhoDoPedidoRendezvous + 1> buffer{};
  udp::endpoint origem;
};

std::expected<std::unique_ptr<PontoDeRendezvous>, ErroDeRendezvous> PontoDeRendezvous::abrir(
    asio::io_context& contexto, const EnderecoSocket& local) {
  auto estado = std::make_shared<Estado>(contexto);
  auto endpoint = para_endpoint(local);
  boost::system::error_code erro;
  estado->socket.open(endpoint.protocol(), erro);
  if (!erro && !local.ip.eh_v4()) estado->socket.set_option(asio::ip::v6_only(true), erro);
  if (!erro) estado->socket.bind(endpoint, erro);
  if (erro)
    return std::unexpected(ErroDeRendezvous{
        fmt::format("não foi possível abrir o ponto de rendezvous em {}: {}", local.para_texto(), erro.message())});
  auto ligado = de_endpoint(estado->socket.local_endpoint(erro));
  asio::post(estado->socket.get_executor(), [estado] { estado->receber(); });
  return std::unique_ptr<PontoDeRendezvous>(new PontoDeRendezvous(estado, ligado));
}

PontoDeRendezvous::~PontoDeRendezvous() {
  asio::post(estado_->socket.get_executor(), [estado = estado_] {
    boost::system::error_code ignorado;
    estado->socket.close(ignorado);
  });
}

}  // namespace qor::proto
