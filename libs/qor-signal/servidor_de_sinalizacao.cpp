// The WebSocket side of the signalling server. Beast lives here alone.
#include "qor-signal/servidor_de_sinalizacao.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/log.hpp"
#include "qor-proto/client_message.hpp"
#include "qor-proto/ponto_de_rendezvous.hpp"
#include "qor-proto/server_message.hpp"
#include "qor-signal/relay_udp.hpp"

namespace qor::signal {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using net::ip::tcp;

namespace {

// Completions yield the error code as a value instead of throwing, so the loops below can branch
// on it.
constexpr auto kComTupla = net::as_tuple(net::use_awaitable);

// An IPv4-mapped address (::ffff:a.b.c.d) comes out as plain IPv4. A client that reached an IPv6
// listener over IPv4 is thus seen by its IPv4 address, which also matters for the family check in
// anunciado.
proto::EnderecoIp de_endereco(const net::ip::address& a) {
  if (a.is_v4()) return proto::EnderecoIp::v4(a.to_v4().to_bytes());
  auto v6 = a.to_v6();
  if (v6.is_v4_mapped()) return proto::EnderecoIp::v4(net::ip::make_address_v4(net::ip::v4_mapped, v6).to_bytes());
  return proto::EnderecoIp::v6(v6.to_bytes());
}

net::ip::address para_endereco(const proto::EnderecoIp& ip) {
  if (ip.eh_v4()) return net::ip::address_v4(ip.octetos_v4());
  return net::ip::address_v6(ip.bytes_v6());
}

bool nao_especificado(const proto::EnderecoIp& ip) { return para_endereco(ip).is_unspecified(); }

// What one connection writes: a text frame, or the end (a close frame).
struct Saida {
  // Left empty when fim is set.
  std::string texto;
  bool fim = false;
};

}  // namespace

// State shared by the accept loop, the sweep and every connection. Their coroutines each hold a
// shared_ptr to it, so it outlives the handle until the last of them ends.
struct ServidorDeSinalizacao::Estado {
  // Members are built in declaration order, which this list relies on: registry reads config, and
  // varredura takes its executor from aceitador. Sharing that strand keeps the accept loop, the
  // sweep and the shutdown in parar from overlapping.
  Estado(net::io_context& ctx, ConfigDoServidor c)
      : contexto(ctx), config(std::move(c)), registry(config.registro), aceitador(net::make_strand(ctx)), varredura(aceitador.get_executor()) {}

  net::io_context& contexto;
  ConfigDoServidor config;
  Registry registry;
  tcp::acceptor aceitador;
  net::steady_timer varredura;
  // Filled in iniciar before any connection is accepted; its presence is what makes atender choose
  // TLS.
  std::optional<net::ssl::context> tls;
  std::unique_ptr<proto::PontoDeRendezvous> rendezvous;
  std::unique_ptr<RelayUdp> relay;
  proto::EnderecoSocket endereco;

  // The live connections' sockets, to drop them when the server stops.
  std::mutex mutex;
  // Runs parallel to derrubadas: the same index means the same connection in both, so they grow
  // and shrink together under the mutex.
  std::vector<std::weak_ptr<void>> conexoes;
  std::vector<std::function<void()>> derrubadas;
  // Atomic because the thread that destroys the handle sets it while the loops read it on their
  // strand.
  std::atomic<bool> parado = false;

  ServicosAnunciados anunciar(const proto::EnderecoIp& local) const;
  static void parar(std::shared_ptr<Estado> e);
};

namespace {

// Each session's relay token comes from the relay, which serves it until the session ends.
class TokensDoRelayUdp final : public TokensDoRelay {
 public:
  explicit TokensDoRelayUdp(RelayUdp& relay) : relay_(relay) {}
  proto::TokenDeRelay emitir() override { return relay_.emitir_token(); }
  void revogar(const proto::TokenDeRelay& token) override { relay_.revogar(token); }

 private:
  // Must not outlive the relay, so parar takes this object away from the registry before it
  // destroys the relay.
  RelayUdp& relay_;
};

// The connection's output as the registry sees it: a bounded queue that the
// connection's writer drains. A client that lets it fill up is dropped.
class SaidaWs final : public SaidaDaConexao {
 public:
  SaidaWs(Remetente<Saida> r, std::function<void()> derrubar) : remetente_(std::move(r)), derrubar_(std::move(derrubar)) {}

  void enviar(const proto::ServerMessage& m) override {
    // A Welcome marks the hello as accepted. The hello deadline and the larger read limit in
    // conversar both depend on this flag.
    if (std::holds_alternative<proto::ServerMessage::Welcome>(m.v)) registrada_ = true;
    colocar(Saida{proto::escrever_server_message(m), false});
  }
  // Queued behind the messages already waiting, so those are written before the close frame.
  void encerrar() override { colocar(Saida{{}, true}); }

  bool registrada() const { return registrada_; }
  // The writer's last sender goes: it ends once the queue is drained.
  void soltar() {
    std::lock_guard g(mutex_);
    remetente_.reset();
  }

 private:
  void colocar(Saida s) {
    std::lock_guard g(mutex_);
    // Once the sender is gone, through soltar or a full queue, further messages are silently
    // discarded.
    if (!remetente_) return;
    if (remetente_->tentar_enviar(std::move(s)) == ResultadoDoEnvio::Cheio) {
      QOR_LOG_WARN(kAlvoServidor, "cliente não lê o que recebe; conexão derrubada");
      // Letting go of the sender makes the warning and the drop happen only once per connection.
      remetente_.reset();
      // Called with mutex_ held, so the callback must neither block nor come back into this
      // object; the one conversar passes only posts.
      derrubar_();
    }
  }

  std::mutex mutex_;
  std::optional<Remetente<Saida>> remetente_;
  std::function<void()> derrubar_;
  std::atomic<bool> registrada_ = false;
};

// The WebSocket over either a plain TCP stream or a TLS one. The stream is not thread-safe, so
// everything here runs on the connection's strand.
template <class Fluxo>
struct Conexao {
  template <class... A>
  explicit Conexao(A&&... a) : ws(std::forward<A>(a)...) {}
  websocket::stream<Fluxo> ws;

  // Cuts the TCP connection without a close handshake. Pending reads and writes then fail, which
  // is how the reader and writer loops learn of it. Errors are ignored, so a second call does no
  // harm.
  void derrubar() {
    beast::error_code ec;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).socket().close(ec);
  }
};

// The connection's only writer, so no two writes overlap, which Beast forbids. It stops when the
// queue is drained and its sender gone, on an end marker, or on a write error.
template <class Fluxo>
net::awaitable<void> escrever(std::shared_ptr<Conexao<Fluxo>> c, Receptor<Saida> fila) {
  for (;;) {
    auto s = co_await fila.receber();
    if (!s) break;
    if (s->fim) {
      // The close handshake runs while conversar may still be reading; that read then ends with an
      // error and conversar cleans up. Only a failed handshake needs the socket cut here.
      auto [ec] = co_await c->ws.async_close(websocket::close_code::normal, kComTupla);
      if (ec) c->derrubar();
      co_return;
    }
    c->ws.text(true);
    auto [ec, n] = co_await c->ws.async_write(net::buffer(s->texto), kComTupla);
    (void)n;
    if (ec) break;
  }
  c->derrubar();
}

// Carries one connection from the finished upgrade to its end: it makes the output queue,
// registers with the registry, starts the writer, then reads frames until a read fails. The
// cleanup after the loop is reached for every such ending, be it a close frame, a timeout, an
// oversized message or a drop.
template <class Fluxo>
net::awaitable<void> conversar(std::shared_ptr<ServidorDeSinalizacao::Estado> e, std::shared_ptr<Conexao<Fluxo>> c,
                               proto::EnderecoIp ip, proto::EnderecoIp local) {
  const auto& cfg = e->config;
  auto ex = co_await net::this_coro::executor;
  // The queue is bounded by count and by bytes of text. With the defaults, 4096 messages of 512
  // bytes reach the count at 2 MiB, while messages of 64 KiB reach the 4 MiB limit after about 64.
  auto [remetente, receptor] = criar_canal<Saida>(
      ex, LimiteDeCanal{cfg.fila_de_saida_mensagens, cfg.fila_de_saida_bytes},
      [](const Saida& s) { return s.texto.size(); });
  // Weak, so that neither the output object handed to the registry nor the timer keeps a finished
  // connection alive.
  std::weak_ptr<Conexao<Fluxo>> fraca = c;
  auto saida = std::make_shared<SaidaWs>(std::move(remetente), [ex, fraca] {
    // Posted because a message may be queued from another strand, and because the output's mutex
    // is held during the call.
    net::post(ex, [fraca] {
      if (auto c = fraca.lock()) c->derrubar();
    });
  });

  // Comes before the writer starts; whatever the registry sends meanwhile waits in the queue.
  auto id = e->registry.abrir_conexao(ip, e->anunciar(local), saida, std::chrono::steady_clock::now());
  net::co_spawn(ex, escrever(c, std::move(receptor)), net::detached);

  // No accepted hello in time: the connection goes.
  net::steady_timer prazo(ex);
  prazo.expires_after(cfg.prazo_do_hello);
  prazo.async_wait([fraca, saida](beast::error_code ec) {
    // An error means the timer was cancelled because the connection is already ending.
    if (ec || saida->registrada()) return;
    if (auto c = fraca.lock()) c->derrubar();
  });

  bool ampliado = false;
  beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    auto [ec, n] = co_await c->ws.async_read(buffer, kComTupla);
    (void)n;
    if (ec) break;
    auto agora = std::chrono::steady_clock::now();
    // Binary frames and text that does not parse are both reported as unreadable. The loop itself
    // goes on, leaving the consequence to the registry.
    if (!c->ws.got_text()) {
      e->registry.ilegivel(id);
    } else if (auto m = proto::ler_client_message(beast::buffers_to_string(buffer.data()))) {
      e->registry.receber(id, std::move(*m), agora);
    } else {
      e->registry.ilegivel(id);
    }
    // Checked after each frame until the Welcome has gone out, then done once. The hello itself
    // must therefore fit the small limit: 4 KiB by default, against 64 KiB afterwards.
    if (!ampliado && saida->registrada()) {
      c->ws.read_message_max(cfg.maximo_da_mensagem);
      ampliado = true;
    }
    // Frames may be large after the hello: give the memory back between them.
    if (buffer.capacity() > 16 * 1024) buffer.shrink_to_fit();
  }
  prazo.cancel();
  // The registry is told before the sender is released, so anything it queues while closing still
  // reaches the writer, which drains the queue and then cuts the socket.
  e->registry.fechar_conexao(id, std::chrono::steady_clock::now());
  saida->soltar();
}

// Has to run before async_accept: the handshake timeout set here covers the upgrade, and the small
// read limit must hold from the first frame.
template <class Fluxo>
void configurar(websocket::stream<Fluxo>& ws, const ConfigDoServidor& cfg) {
  websocket::stream_base::timeout t;
  t.handshake_timeout = cfg.prazo_do_handshake;
  t.idle_timeout = cfg.ociosidade;
  // An idle peer is pinged before idle_timeout runs out, so a quiet client that still answers
  // stays connected.
  t.keep_alive_pings = true;
  ws.set_option(t);
  ws.read_message_max(cfg.maximo_antes_do_hello);
  // Each message goes out as a single frame.
  ws.auto_fragment(false);
}

// Keeps a way to drop the connection on its own strand when the server stops.
template <class Fluxo>
void acompanhar(ServidorDeSinalizacao::Estado& e, const std::shared_ptr<Conexao<Fluxo>>& c) {
  std::weak_ptr<Conexao<Fluxo>> w = c;
  auto ex = beast::get_lowest_layer(c->ws).get_executor();
  // Connections start on different strands and parar may run on yet another thread, hence the lock
  // around both lists.
  std::lock_guard g(e.mutex);
  e.conexoes.push_back(c);
  e.derrubadas.push_back([w, ex] {
    net::post(ex, [w] {
      if (auto c = w.lock()) c->derrubar();
    });
  });
}

// Takes one accepted socket through the handshakes and into conversar. The two branches differ in
// stream type and in the TLS step. An early return releases the only strong reference to the
// connection, and that closes its socket.
net::awaitable<void> atender(std::shared_ptr<ServidorDeSinalizacao::Estado> e, tcp::socket socket) {
  beast::error_code ec;
  auto remoto = socket.remote_endpoint(ec);
  // The peer may already have gone between the accept and this point.
  if (ec) co_return;
  auto local = socket.local_endpoint(ec);
  if (ec) co_return;
  auto ip = de_endereco(remoto.address());
  auto ip_local = de_endereco(local.address());
  socket.set_option(tcp::no_delay(true), ec);

  if (e->tls) {
    auto c = std::make_shared<Conexao<beast::ssl_stream<beast::tcp_stream>>>(std::move(socket), *e->tls);
    // Listed before any handshake, so that stopping the server also reaches a client stalled in
    // one.
    acompanhar(*e, c);
    auto& tcp_ = beast::get_lowest_layer(c->ws);
    tcp_.expires_after(e->config.prazo_do_handshake);
    auto [eh] = co_await c->ws.next_layer().async_handshake(net::ssl::stream_base::server, kComTupla);
    if (eh) co_return;
    // The TCP timer guarded only the TLS handshake. It must be off before the WebSocket layer's
    // own timeouts take over, or it would cut a healthy connection.
    tcp_.expires_never();
    configurar(c->ws, e->config);
    auto [ea] = co_await c->ws.async_accept(kComTupla);
    if (ea) co_return;
    co_await conversar(e, c, ip, ip_local);
    co_return;
  }
  auto c = std::make_shared<Conexao<beast::tcp_stream>>(std::move(socket));
  acompanhar(*e, c);
  configurar(c->ws, e->config);
  auto [ea] = co_await c->ws.async_accept(kComTupla);
  if (ea) co_return;
  co_await conversar(e, c, ip, ip_local);
}

void esquecer_as_idas(ServidorDeSinalizacao::Estado& e) {
  std::lock_guard g(e.mutex);
  std::size_t i = 0;
  while (i < e.conexoes.size()) {
    if (e.conexoes[i].expired()) {
      // The last entry fills the gap and i stays put, because the entry moved in has not been
      // tested yet. With A gone from [A, B, C], the list becomes [C, B] and C is looked at next.
      e.conexoes[i] = std::move(e.conexoes.back());
      e.conexoes.pop_back();
      e.derrubadas[i] = std::move(e.derrubadas.back());
      e.derrubadas.pop_back();
    } else {
      ++i;
    }
  }
}

// Out of descriptors or memory the pending connection stays in the queue, so
// accepting again at once fails again at once: the loop would spin.
bool falta_recurso(const beast::error_code& ec) {
  return ec == net::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == net::error::no_buffer_space || ec == net::error::no_memory;
}

// Accepts one connection at a time and gives each its own strand, so connections run in parallel
// while each stays serial. It ends when the acceptor is closed or parado is set.
net::awaitable<void> aceitar(std::shared_ptr<ServidorDeSinalizacao::Estado> e) {
  std::size_t desde_a_limpeza = 0;
  std::uint64_t pausas = 0;
  net::steady_timer pausa(co_await net::this_coro::executor);
  for (;;) {
    auto [ec, socket] = co_await e->aceitador.async_accept(net::make_strand(e->contexto), kComTupla);
    if (e->parado) co_return;
    if (ec) {
      // The acceptor was closed, as parar does; trying again could not succeed.
      if (ec == net::error::operation_aborted || ec == net::error::bad_descriptor) co_return;
      if (!falta_recurso(ec)) {
        QOR_LOG_WARN(kAlvoServidor, "falha ao aceitar conexão", log::campo("erro", ec.message()));
        continue;
      }
      // One line when the shortage starts, one when it ends; a pause between tries.
      if (pausas++ == 0)
        QOR_LOG_WARN(kAlvoServidor, "falha ao aceitar conexão; aceitação pausada até sobrar recurso",
                     log::campo("erro", ec.message()), log::campo("pausa_ms", std::chrono::duration_cast<std::chrono::milliseconds>(e->config.pausa_sem_recurso).count()));
      // At the default 250 ms, a shortage that lasts three tries logs one warning here and, after
      // the next successful accept, one line with pausas=3.
      pausa.expires_after(e->config.pausa_sem_recurso);
      auto [ep] = co_await pausa.async_wait(kComTupla);
      if (ep || e->parado) co_return;
      continue;
    }
    if (pausas > 0) {
      QOR_LOG_WARN(kAlvoServidor, "aceitação retomada", log::campo("pausas", pausas));
      pausas = 0;
    }
    // Ended connections are cleared from the lists once every 256 accepts, so the cost of walking
    // them is spread out.
    if (++desde_a_limpeza >= 256) {
      esquecer_as_idas(*e);
      desde_a_limpeza = 0;
    }
    auto ex = socket.get_executor();
    net::co_spawn(ex, atender(e, std::move(socket)), net::detached);
  }
}

// The period is counted from the end of one sweep to the start of the next, so sweeps never pile
// up.
net::awaitable<void> varrer(std::shared_ptr<ServidorDeSinalizacao::Estado> e) {
  for (;;) {
    e->varredura.expires_after(e->config.periodo_da_varredura);
    auto [ec] = co_await e->varredura.async_wait(kComTupla);
    // parar cancels the timer, but a wait that had already expired completes without an error; the
    // flag covers that case.
    if (ec || e->parado) co_return;
    e->registry.varrer(std::chrono::steady_clock::now());
  }
}

// Works out the address a client should be told. A service bound to a specific address is
// announced as it stands; one bound to the unspecified address keeps its port and takes the IP the
// client connected to. Nothing is announced when the service is not run or the families differ.
std::optional<proto::EnderecoSocket> anunciado(const std::optional<proto::EnderecoSocket>& servico,
                                               const proto::EnderecoIp& local) {
  if (!servico) return std::nullopt;
  proto::EnderecoSocket s = *servico;
  if (!nao_especificado(s.ip)) return s;
  // Bound on every interface: the client reaches it where it reached us, in
  // the service's own family (an IPv6 UDP socket here takes no IPv4).
  if (s.ip.eh_v4() != local.eh_v4()) return std::nullopt;
  s.ip = local;
  return s;
}

}  // namespace

ServicosAnunciados ServidorDeSinalizacao::Estado::anunciar(const proto::EnderecoIp& local) const {
  ServicosAnunciados a;
  std::optional<proto::EnderecoSocket> rdv;
  if (rendezvous) rdv = rendezvous->endereco_local();
  rdv = anunciado(rdv, local);
  // The rendezvous address goes into the field of its own family, and the other stays empty.
  if (rdv) (rdv->ip.eh_v4() ? a.rendezvous : a.rendezvous_v6) = rdv;
  if (relay) a.relay = anunciado(relay->endereco_local(), local);
  return a;
}

void ServidorDeSinalizacao::Estado::parar(std::shared_ptr<Estado> e) {
  // Set before anything is dropped, so that a loop woken by the shutdown sees it and leaves.
  e->parado = true;
  std::vector<std::function<void()>> todas;
  {
    std::lock_guard g(e->mutex);
    // Copied so that the callbacks run without the lock; each one only posts the drop to its
    // connection's strand.
    todas = e->derrubadas;
  }
  for (auto& d : todas) d();
  // The listener, the sweep and the UDP services are touched on their own strand only.
  auto ex = e->aceitador.get_executor();
  // The executor was taken beforehand because e is moved into the handler, which keeps the state
  // alive until the close has run.
  net::post(ex, [e = std::move(e)] {
    beast::error_code ec;
    e->aceitador.close(ec);
    e->varredura.cancel();
    e->rendezvous.reset();
    // The registry has to let go of its token source before the next line destroys the relay that
    // source refers to.
    e->registry.com_relay(nullptr);
    e->relay.reset();
  });
}

// Sets everything up synchronously and starts the loops last, so each failure is returned to the
// caller before any connection is accepted, and the half-built state is simply released.
std::expected<std::unique_ptr<ServidorDeSinalizacao>, ErroDoServidor> ServidorDeSinalizacao::iniciar(
    net::io_context& contexto, ConfigDoServidor config) {
  auto e = std::make_shared<Estado>(contexto, std::move(config));
  const auto& cfg = e->config;

  if (cfg.tls) {
    try {
      e->tls.emplace(net::ssl::context::tls_server);
      e->tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                          net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
      // This call and the next throw when a file is missing or malformed; the catch turns that
      // into a Tls error.
      e->tls->use_certificate_chain_file(cfg.tls->certificado.string());
      e->tls->use_private_key_file(cfg.tls->chave.string(), net::ssl::context::pem);
    } catch (const boost::system::system_error& erro) {
      return std::unexpected(ErroDoServidor{ErroDoServidor::Tipo::Tls, erro.code().message()});
    }
  }

  tcp::endpoint ponto(para_endereco(cfg.endereco.ip), cfg.endereco.porta);
  beast::error_code ec;
  // Holds ec by reference, so it reports whichever step failed last.
  auto falha = [&] { return std::unexpected(ErroDoServidor{ErroDoServidor::Tipo::Escuta, ec.message()}); };
  e->aceitador.open(ponto.protocol(), ec);
  // Set before bind so that a restarted server can take its port again while old connections
  // linger in TIME_WAIT.
  if (!ec) e->aceitador.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) e->aceitador.bind(ponto, ec);
  if (!ec) e->aceitador.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return falha();
  // Asks the socket for its address, since a configured port 0 is replaced by the one the system
  // picked.
  auto local = e->aceitador.local_endpoint(ec);
  if (ec) return falha();
  e->endereco = proto::EnderecoSocket{de_endereco(local.address()), local.port(), 0};

  if (cfg.porta_rendezvous) {
    // Uses the configured IP, not the bound one, so an unspecified address stays unspecified and
    // anunciado fills it in per client.
    proto::EnderecoSocket onde{cfg.endereco.ip, *cfg.porta_rendezvous, 0};
    auto r = proto::PontoDeRendezvous::abrir(contexto, onde);
    if (!r) return std::unexpected(ErroDoServidor{ErroDoServidor::Tipo::Rendezvous, r.error().texto()});
    e->rendezvous = std::move(*r);
  }
  if (cfg.porta_relay) {
    proto::EnderecoSocket onde{cfg.endereco.ip, *cfg.porta_relay, 0};
    auto r = RelayUdp::abrir(contexto, onde);
    if (!r) return std::unexpected(ErroDoServidor{ErroDoServidor::Tipo::Relay, r.error().texto()});
    e->relay = std::move(*r);
    // Done after the relay is stored in the state, because the token source keeps a reference to
    // it.
    e->registry.com_relay(std::make_shared<TokensDoRelayUdp>(*e->relay));
  }

  // Both loops run on the acceptor's strand and hold the state, which by now is complete.
  net::co_spawn(e->aceitador.get_executor(), aceitar(e), net::detached);
  net::co_spawn(e->aceitador.get_executor(), varrer(e), net::detached);
  return std::unique_ptr<ServidorDeSinalizacao>(new ServidorDeSinalizacao(e));
}

ServidorDeSinalizacao::~ServidorDeSinalizacao() {
  // Returns before the sockets are closed: parar only posts that work, so the context must go on
  // running for it to happen. After destacar nothing is stopped, and the loops keep the state
  // alive by themselves.
  if (!destacado_) Estado::parar(estado_);
}

void ServidorDeSinalizacao::destacar() { destacado_ = true; }

proto::EnderecoSocket ServidorDeSinalizacao::endereco() const { return estado_->endereco; }

std::optional<proto::EnderecoSocket> ServidorDeSinalizacao::rendezvous() const {
  if (!estado_->rendezvous) return std::nullopt;
  return estado_->rendezvous->endereco_local();
}

std::optional<proto::EnderecoSocket> ServidorDeSinalizacao::relay() const {
  if (!estado_->relay) return std::nullopt;
  return estado_->relay->endereco_local();
}

bool ServidorDeSinalizacao::com_tls() const { return estado_->tls.has_value(); }

std::string ServidorDeSinalizacao::linha_de_escuta() const {
  // A service that is not run shows as a dash, so the line has the same fields in every
  // configuration.
  auto ou_traco = [](const std::optional<proto::EnderecoSocket>& s) { return s ? s->para_texto() : std::string("-"); };
  return std::string("escutando ") + (com_tls() ? "wss://" : "ws://") + endereco().para_texto() +
         " rendezvous=" + ou_traco(rendezvous()) + " relay=" + ou_traco(relay());
}

// The reference is good only as long as the server's state lives.
Registry& ServidorDeSinalizacao::registry() { return estado_->registry; }

}  // namespace qor::signal
