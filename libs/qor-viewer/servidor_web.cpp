#include "qor-viewer/servidor_web.hpp"

#include <array>
#include <csignal>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-viewer/navegador.hpp"

namespace qor::viewer {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
constexpr auto kComoTupla = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kAlvo = "qor_viewer::navegador";

// The browser started through xdg-open must not inherit our sockets: it
// would keep the port taken after we end.
void fechar_na_execucao(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

bool fim_do_cabecalho(std::string_view recebido) {
  return recebido.find("\n\n") != std::string_view::npos || recebido.find("\n\r\n") != std::string_view::npos;
}

// Closes the socket when the deadline passes, which ends the operation that
// waits on it. The handler holds the socket, so it may outlive the connection.
void armar_prazo(asio::steady_timer& prazo, std::chrono::milliseconds duracao, std::shared_ptr<tcp::socket> socket) {
  prazo.expires_after(duracao);
  prazo.async_wait([socket = std::move(socket)](const boost::system::error_code& ec) {
    if (ec) return;
    boost::system::error_code ignorado;
    socket->close(ignorado);
  });
}

asio::awaitable<void> atender(std::shared_ptr<tcp::socket> socket, OpcoesDoServidorWeb opcoes) {
  asio::steady_timer prazo(socket->get_executor());
  armar_prazo(prazo, opcoes.prazo, socket);

  std::string recebido(opcoes.max_bytes, '\0');
  std::size_t n = 0;
  bool completo = false;
  while (n < recebido.size()) {
    auto [ec, lidos] = co_await socket->async_read_some(asio::buffer(recebido.data() + n, recebido.size() - n),
                                                       kComoTupla);
    n += lidos;
    if (ec == asio::error::eof && n > 0) break;
    if (ec) {
      QOR_LOG_DEBUG(kAlvo, "conexão encerrada sem requisição", log::campo("erro", ec.message()));
      co_return;
    }
    if (fim_do_cabecalho(std::string_view(recebido.data(), n))) {
      completo = true;
      break;
    }
  }
  // A head larger than the limit is not cut and guessed at: the empty text
  // gets the reply to a malformed request.
  bool excedeu = !completo && n == recebido.size();
  auto resposta = atender_requisicao_web(excedeu ? std::string_view{} : std::string_view(recebido.data(), n));
  auto cabecalho = resposta.cabecalho();

  armar_prazo(prazo, opcoes.prazo, socket);
  std::array<asio::const_buffer, 2> partes{asio::buffer(cabecalho), asio::buffer(resposta.corpo)};
  auto [ec, escritos] = co_await asio::async_write(*socket, partes, kComoTupla);
  if (ec)
    QOR_LOG_DEBUG(kAlvo, "resposta não entregue", log::campo("erro", ec.message()));
  else
    QOR_LOG_DEBUG(kAlvo, "resposta enviada", log::campo("status", resposta.status), log::campo("tipo", resposta.tipo),
                  log::campo("bytes", resposta.corpo.size()));
  boost::system::error_code ignorado;
  socket->shutdown(tcp::socket::shutdown_send, ignorado);
  // Closing with unread bytes (a request body, the rest of an oversized
  // head) would send a reset that can destroy the reply in flight; so what
  // the client still sends is read and dropped until it closes or the
  // deadline passes.
  if (!ec) {
    armar_prazo(prazo, opcoes.prazo, socket);
    char descarte[4096];
    for (;;) {
      auto [erro, lidos] = co_await socket->async_read_some(asio::buffer(descarte), kComoTupla);
      if (erro) break;
    }
  }
  prazo.cancel();
  socket->close(ignorado);
}

}  // namespace

struct ServidorWeb::Impl {
  OpcoesDoServidorWeb opcoes;
  asio::io_context io{1};
  tcp::acceptor aceitador{io};
  // Woken (cancelled) when a connection ends while the accept loop waits for
  // a free place.
  asio::steady_timer vaga{io};
  std::size_t ativas = 0;
  std::optional<asio::signal_set> sinais;
  std::uint16_t porta = 0;

  asio::awaitable<void> aceitar() {
    for (;;) {
      if (ativas >= opcoes.max_conexoes) {
        vaga.expires_at(asio::steady_timer::time_point::max());
        co_await vaga.async_wait(kComoTupla);
        continue;
      }
      auto [ec, socket] = co_await aceitador.async_accept(kComoTupla);
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) {
        // Out of descriptors, most likely: give the others time to end
        // rather than spin on the error.
        QOR_LOG_WARN(kAlvo, "falha ao aceitar conexão", log::campo("erro", ec.message()));
        vaga.expires_after(std::chrono::milliseconds(100));
        co_await vaga.async_wait(kComoTupla);
        continue;
      }
      fechar_na_execucao(socket.native_handle());
      ++ativas;
      asio::co_spawn(io, atender(std::make_shared<tcp::socket>(std::move(socket)), opcoes),
                     [this](std::exception_ptr erro) {
                       if (erro) QOR_LOG_WARN(kAlvo, "conexão terminou com exceção");
                       --ativas;
                       vaga.cancel();
                     });
    }
  }
};

ServidorWeb::ServidorWeb(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ServidorWeb::ServidorWeb(ServidorWeb&&) noexcept = default;
ServidorWeb& ServidorWeb::operator=(ServidorWeb&&) noexcept = default;
ServidorWeb::~ServidorWeb() = default;

std::expected<ServidorWeb, std::string> ServidorWeb::abrir(OpcoesDoServidorWeb opcoes) {
  auto impl = std::make_unique<Impl>();
  impl->opcoes = opcoes;
  boost::system::error_code ec;
  tcp::endpoint local(asio::ip::make_address_v4("127.0.0.1"), 0);
  auto& a = impl->aceitador;
  a.open(local.protocol(), ec);
  if (!ec) {
    fechar_na_execucao(a.native_handle());
    a.bind(local, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) return std::unexpected(fmt::format("não foi possível escutar em 127.0.0.1: {}", ec.message()));
  impl->porta = a.local_endpoint(ec).port();
  if (ec) return std::unexpected(fmt::format("não foi possível escutar em 127.0.0.1: {}", ec.message()));
  // Taken now, before the banner invites anyone to press Ctrl+C.
  if (opcoes.parar_com_sinais) {
    impl->sinais.emplace(impl->io, SIGINT, SIGTERM);
    impl->sinais->async_wait([io = &impl->io](const boost::system::error_code& e, int) {
      if (!e) io->stop();
    });
  }
  return ServidorWeb(std::move(impl));
}

std::uint16_t ServidorWeb::porta() const { return impl_->porta; }
std::string ServidorWeb::url() const { return fmt::format("http://127.0.0.1:{}/", impl_->porta); }

void ServidorWeb::servir() {
  asio::co_spawn(impl_->io, impl_->aceitar(), [](std::exception_ptr erro) {
    if (erro) QOR_LOG_ERROR(kAlvo, "o servidor web parou com exceção");
  });
  impl_->io.run();
}

void ServidorWeb::parar() { impl_->io.stop(); }

}  // namespace qor::viewer
