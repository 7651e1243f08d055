/*
 * Opens a WebSocket over plain TCP or TLS and wraps Beast's stream in one template, so both kinds
 * share the same read, write and close code. Connecting goes through name resolution, TCP connect,
 * TLS when asked for, and the upgrade, against a single absolute deadline. Afterwards a read turns
 * whatever happened, whether a message, a close, a timeout or an error, into one MensagemWs. The
 * control-frame callback and the read pass state through controle_ without a lock, which holds
 * because both run on the connection's strand.
 */
#include "qor-transport/sinalizacao/sinalizacao_ws.hpp"

#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>

namespace qor::transport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using net::ip::tcp;

namespace {

// Makes awaited operations return their error code in a tuple instead of throwing, so each call
// site can turn it into its own text.
constexpr auto kComTupla = net::as_tuple(net::use_awaitable);

// "Hi" becomes "[72, 105]". Past 32 bytes the list is cut and the full size added, so 40 bytes
// show 32 values and then "(40 bytes)".
std::string bytes_para_depuracao(std::string_view dados) {
  constexpr std::size_t kMostrados = 32;
  std::string r = "[";
  for (std::size_t i = 0; i < dados.size() && i < kMostrados; ++i) {
    if (i) r += ", ";
    r += std::to_string(static_cast<unsigned char>(dados[i]));
  }
  if (dados.size() > kMostrados) r += fmt::format(", … ({} bytes)", dados.size());
  return r + "]";
}

bool eh_loopback(const net::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).is_loopback();
  return a.is_loopback();
}

// Whole seconds are shown as seconds and the rest as milliseconds: 10000 ms gives "10 s", 1500 ms
// gives "1500 ms".
std::string texto_de_prazo(WebSocketDeSinalizacao::Duracao prazo) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(prazo).count();
  auto quanto = ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{} ms", ms);
  return fmt::format("o servidor não respondeu em {} (conexão TCP, TLS e WebSocket)", quanto);
}

template <class Proximo>
class Ws final : public WebSocketDeSinalizacao {
 public:
  template <class... A>
  explicit Ws(A&&... a) : ws_(std::forward<A>(a)...) { ws_.read_message_max(kMaiorMensagemDoServidor); }

  websocket::stream<Proximo>& ws() { return ws_; }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(ws_); }

  void anotar_servidor(const tcp::endpoint& ep) { em_loopback_ = eh_loopback(ep.address()); }

  // Beast's get_executor is not a const member, hence the const_cast; the stream is not changed by
  // it.
  net::any_io_executor executor() const override { return const_cast<Ws*>(this)->ws_.get_executor(); }
  bool servidor_em_loopback() const override { return em_loopback_; }
  void definir_prazo(Duracao prazo) override { tcp().expires_after(prazo); }
  void sem_prazo() override { tcp().expires_never(); }

  // Passing false removes the callback and gives control frames back to Beast alone. With true,
  // the first control frame closes the socket, so the message ler returns for it is the last use
  // of the connection. The callback captures this, so the object must stay at the same address
  // while it is set.
  void controles_encerram_leitura(bool sim) override {
    if (!sim) {
      ws_.control_callback();
      return;
    }
    ws_.control_callback([this](websocket::frame_type tipo, beast::string_view dados) {
      MensagemWs m;
      m.dados = std::string(dados);
      switch (tipo) {
        case websocket::frame_type::ping: m.tipo = MensagemWs::Tipo::Ping; break;
        case websocket::frame_type::pong: m.tipo = MensagemWs::Tipo::Pong; break;
        case websocket::frame_type::close:
          m.tipo = MensagemWs::Tipo::Close;
          // Beast has already parsed the close frame into reason() when it makes this call, so the
          // code and text come from there; the callback's own data carries no code.
          m.codigo = ws_.reason().code;
          m.dados = std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
          break;
      }
      controle_ = std::move(m);
      // Only closing the socket stops Beast from going on with the read.
      fechar();
    });
  }

  // The text is taken by value so that it lives in the coroutine frame until the write ends, since
  // net::buffer merely points at it. Writes must not overlap: wait for one to finish before
  // starting the next.
  net::awaitable<std::expected<void, std::string>> enviar_texto(std::string texto) override {
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(net::buffer(texto), kComTupla);
    (void)n;
    if (ec == beast::error::timeout) co_return std::unexpected(std::string("tempo esgotado ao enviar ao servidor"));
    if (ec) co_return std::unexpected(ec.message());
    co_return std::expected<void, std::string>{};
  }

  net::awaitable<MensagemWs> ler() override {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws_.async_read(buffer, kComTupla);
    (void)n;
    // A saved control frame is checked before ec, because closing the socket in the callback makes
    // this read fail, and that failure would otherwise be reported as Erro. It is reset so that it
    // is delivered once.
    if (controle_) {
      MensagemWs m = std::move(*controle_);
      controle_.reset();
      co_return m;
    }
    MensagemWs m;
    if (!ec) {
      m.tipo = ws_.got_text() ? MensagemWs::Tipo::Texto : MensagemWs::Tipo::Binario;
      m.dados = beast::buffers_to_string(buffer.data());
    } else if (ec == websocket::error::closed) {
      m.tipo = MensagemWs::Tipo::Close;
      m.codigo = ws_.reason().code;
      m.dados = std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
    } else if (ec == beast::error::timeout) {
      m.tipo = MensagemWs::Tipo::Expirou;
    } else if (ec == net::error::eof || ec == beast::http::error::end_of_stream || ec == net::ssl::error::stream_truncated) {
      m.tipo = MensagemWs::Tipo::Fim;
    } else {
      m.tipo = MensagemWs::Tipo::Erro;
      m.dados = ec.message();
    }
    co_return m;
  }

  // The error is discarded, so closing a socket that is already closed does nothing harmful; the
  // control callback and the owner may both call this.
  void fechar() override {
    beast::error_code ec;
    tcp().socket().close(ec);
  }

 private:
  websocket::stream<Proximo> ws_;
  std::optional<MensagemWs> controle_;
  bool em_loopback_ = false;
};

using WsPlano = Ws<beast::tcp_stream>;
using WsTls = Ws<beast::ssl_stream<beast::tcp_stream>>;

using Resultado = std::expected<std::unique_ptr<WebSocketDeSinalizacao>, std::string>;

// Name resolution is outside the TCP stream's deadline, so it gets a timer of
// its own that cancels it.
net::awaitable<std::expected<tcp::resolver::results_type, std::string>> resolver(
    const UrlDeSinalizacao& url, std::chrono::steady_clock::time_point limite, WebSocketDeSinalizacao::Duracao prazo) {
  auto ex = co_await net::this_coro::executor;
  // The resolver and the flag are shared with the timer's handler, which may already be queued
  // when the timer is cancelled and then runs after this coroutine has ended.
  auto resolvedor = std::make_shared<tcp::resolver>(ex);
  auto expirou = std::make_shared<bool>(false);
  net::steady_timer relogio(ex, limite);
  relogio.async_wait([resolvedor, expirou](beast::error_code ec) {
    // An error here means the timer was cancelled because resolution finished first.
    if (ec) return;
    *expirou = true;
    resolvedor->cancel();
  });
  auto [ec, resultados] = co_await resolvedor->async_resolve(url.host, url.porta, kComTupla);
  relogio.cancel();
  // The flag comes before ec: a resolver cancelled by the timer reports a plain cancellation,
  // which would hide that the deadline was the cause.
  if (*expirou) co_return std::unexpected(texto_de_prazo(prazo));
  if (ec) co_return std::unexpected(ec.message());
  if (resultados.empty()) co_return std::unexpected(std::string("could not resolve to any address"));
  co_return resultados;
}

template <class W>
net::awaitable<std::expected<void, std::string>> abrir(W& w, const tcp::resolver::results_type& enderecos,
                                                       std::chrono::steady_clock::time_point limite,
                                                       WebSocketDeSinalizacao::Duracao prazo) {
  // The limit is a point in time, not a span, so time spent resolving counts: with 10 s allowed
  // and 3 s used, 7 s remain. It also covers the TLS and WebSocket handshakes that follow, and
  // still stands when the connection is handed over, so the owner must replace it with
  // definir_prazo or sem_prazo.
  w.tcp().expires_at(limite);
  // The addresses are tried in turn until one accepts, and ep is the one that did; the loopback
  // answer is based on it, not on the name in the URL.
  auto [ec, ep] = co_await w.tcp().async_connect(enderecos, kComTupla);
  if (ec == beast::error::timeout) co_return std::unexpected(texto_de_prazo(prazo));
  if (ec) co_return std::unexpected(ec.message());
  w.anotar_servidor(ep);
  co_return std::expected<void, std::string>{};
}

// Runs the steps in order and gives up at the first failure; the unique_ptr then destroys the
// half-open stream. The URL and the TLS configuration are held by value, so they last across each
// suspension.
net::awaitable<Resultado> conectar_no_strand(UrlDeSinalizacao url, ConfiguracaoTls tls,
                                             WebSocketDeSinalizacao::Duracao prazo) {
  auto ex = co_await net::this_coro::executor;
  const auto limite = std::chrono::steady_clock::now() + prazo;
  auto enderecos = co_await resolver(url, limite, prazo);
  if (!enderecos) co_return std::unexpected(enderecos.error());

  auto falha = [&](const beast::error_code& ec) -> Resultado {
    if (ec == beast::error::timeout) return std::unexpected(texto_de_prazo(prazo));
    return std::unexpected(ec.message());
  };

  if (!url.tls) {
    auto w = std::make_unique<WsPlano>(ex);
    auto aberto = co_await abrir(*w, *enderecos, limite, prazo);
    if (!aberto) co_return std::unexpected(aberto.error());
    auto [ec] = co_await w->ws().async_handshake(url.autoridade(), url.alvo, kComTupla);
    if (ec) co_return falha(ec);
    co_return std::unique_ptr<WebSocketDeSinalizacao>(std::move(w));
  }

  auto w = std::make_unique<WsTls>(ex, tls.contexto());
  auto aberto = co_await abrir(*w, *enderecos, limite, prazo);
  if (!aberto) co_return std::unexpected(aberto.error());
  auto& camada_tls = w->ws().next_layer();
  beast::error_code ec_ip;
  // Called for its error alone: "example.org" sets ec_ip and is sent as SNI, while "::1" parses
  // and is not. This relies on the host having no brackets.
  net::ip::make_address(url.host, ec_ip);
  // Server names go in SNI; an address literal is checked against the
  // certificate's IP entries instead, as SNI carries names only.
  if (ec_ip && !SSL_set_tlsext_host_name(camada_tls.native_handle(), url.host.c_str()))
    co_return std::unexpected(std::string("nome de servidor inválido para o TLS: ") + url.host);
  // Verification must be set up before the handshake, which is when the callback runs. It checks
  // that the certificate was issued for the URL's host, on top of the chain check against the
  // context's roots.
  camada_tls.set_verify_mode(net::ssl::verify_peer);
  camada_tls.set_verify_callback(net::ssl::host_name_verification(url.host));
  {
    auto [ec] = co_await camada_tls.async_handshake(net::ssl::stream_base::client, kComTupla);
    if (ec) co_return falha(ec);
  }
  // The upgrade request goes through the finished TLS layer, so the host and path travel
  // encrypted.
  auto [ec] = co_await w->ws().async_handshake(url.autoridade(), url.alvo, kComTupla);
  if (ec) co_return falha(ec);
  co_return std::unique_ptr<WebSocketDeSinalizacao>(std::move(w));
}

}  // namespace

// Text messages show just their size, and Erro leaves out its text, so dados has to be read
// directly to learn the cause.
std::string MensagemWs::depuracao() const {
  switch (tipo) {
    case Tipo::Texto: return fmt::format("Text({} bytes)", dados.size());
    case Tipo::Binario: return "Binary(" + bytes_para_depuracao(dados) + ")";
    case Tipo::Ping: return "Ping(" + bytes_para_depuracao(dados) + ")";
    case Tipo::Pong: return "Pong(" + bytes_para_depuracao(dados) + ")";
    case Tipo::Close: return fmt::format("Close({}, {})", codigo, bytes_para_depuracao(dados));
    case Tipo::Fim: return "Fim";
    case Tipo::Expirou: return "Expirou";
    case Tipo::Erro: return "Erro";
  }
  // Reached only if tipo holds a value outside the enumeration.
  return "?";
}

// The coroutine starts when awaited and copies url at that point, so the reference must stay valid
// until then. The strand also keeps the resolver's timer handler from running at the same time as
// the connecting coroutine. The caller itself resumes on its own executor, not on the strand.
net::awaitable<Resultado> WebSocketDeSinalizacao::conectar(const UrlDeSinalizacao& url, ConfiguracaoTls tls,
                                                           Duracao prazo) {
  // Everything of one connection runs on its own strand, from the first step.
  auto estrand = net::make_strand(co_await net::this_coro::executor);
  co_return co_await net::co_spawn(estrand, conectar_no_strand(url, std::move(tls), prazo), net::use_awaitable);
}

}  // namespace qor::transport
