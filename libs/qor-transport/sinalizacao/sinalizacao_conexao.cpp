// The connect (hello, waiting for welcome) and the connection's I/O task.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-base/intervalo.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-proto/depuracao.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"
#include "qor-transport/sinalizacao/sinalizacao_url.hpp"
#include "qor-transport/sinalizacao/sinalizacao_ws.hpp"

namespace qor::transport {

namespace net = boost::asio;
using Duracao = std::chrono::steady_clock::duration;
using Ws = std::shared_ptr<WebSocketDeSinalizacao>;

namespace {

ErroDeTransporte conexao(std::string texto) { return erro::ConexaoSinalizacao{std::move(texto)}; }

// What the I/O task waits for: every source pushes into one channel, which the
// loop alone reads, so nothing a source took is ever lost and arrival order
// keeps the sources fair.
struct Comando {
  // A command taken from the handles' queue, waiting for its turn to be written by the loop.
  proto::ClientMessage m;
};
// Says that a ping is due; it carries nothing because the loop numbers the pings itself.
struct Tique {};
struct Lido {
  MensagemWs m;
};
struct PongAtrasado {
  std::uint64_t ping;  // the ping whose deadline passed
};
using Acontecimento = std::variant<Comando, Tique, Lido, PongAtrasado>;
using Entrada = Remetente<Acontecimento>;

// Keeps a single read in progress and pushes its result into the inbox before starting the next,
// so messages reach the loop in the order the socket gave them.
net::awaitable<void> ler_do_servidor(Ws ws, Entrada entrada) {
  for (;;) {
    MensagemWs m = co_await ws->ler();
    // Anything but text or binary is the reader's last message. It is still pushed before the
    // reader returns, because that is how the loop learns that the socket closed or failed.
    const bool ultima = m.tipo != MensagemWs::Tipo::Texto && m.tipo != MensagemWs::Tipo::Binario;
    Acontecimento lido{Lido{std::move(m)}};
    bool entregue = co_await entrada.enviar(std::move(lido));
    if (!entregue || ultima) co_return;
  }
}

// Moves commands from the handles' channel to the loop's inbox, so that writes to the socket
// happen in the loop, one at a time, rather than from several coroutines at once.
net::awaitable<void> repassar_comandos(Receptor<proto::ClientMessage> comandos, Entrada entrada) {
  // Once every handle is gone this ends, and the loop goes on without it.
  // Values handed to a coroutine are named first: g++ 12 destroys a
  // temporary passed by value to a coroutine twice.
  for (;;) {
    auto c = co_await comandos.receber();
    if (!c) co_return;
    Acontecimento comando{Comando{std::move(*c)}};
    bool entregue = co_await entrada.enviar(std::move(comando));
    if (!entregue) co_return;
  }
}

net::awaitable<void> marcar_pings(Duracao periodo, Entrada entrada) {
  Intervalo intervalo(co_await net::this_coro::executor, periodo);
  // Consuming the immediate tick puts the first ping one full period after the start. With the
  // default period of 10 s, it goes out about 10 s after registration instead of right behind the
  // hello.
  if (!co_await intervalo.proximo()) co_return;  // the first tick is immediate
  for (;;) {
    bool tique = co_await intervalo.proximo();
    if (!tique) co_return;
    Acontecimento tique_{Tique{}};
    bool entregue = co_await entrada.enviar(std::move(tique_));
    if (!entregue) co_return;
  }
}

// Runs from a ping until the pong; the loop drops it (cancelling it) when
// the pong comes.
net::awaitable<void> vigiar_pong(Duracao prazo, std::uint64_t ping, Entrada entrada) {
  // The deadline counts from the creation of the timer, which the loop arranges after the ping was
  // written, so time spent in the write is not charged to the server.
  net::steady_timer relogio(co_await net::this_coro::executor, prazo);
  auto [ec] = co_await relogio.async_wait(net::as_tuple(net::use_awaitable));
  // An error from the wait means the timer was cancelled, so no late-pong event is produced for a
  // ping that was answered.
  if (ec) co_return;
  Acontecimento atrasado{PongAtrasado{ping}};
  // The result is ignored: if the inbox is already closed, the loop is over and has no use for the
  // warning.
  co_await entrada.enviar(std::move(atrasado));
}

// A write that the network does not take within the deadline drops the
// connection, so a dead path cannot hold the task in a send.
net::awaitable<void> derrubar_apos(Duracao prazo, Ws ws) {
  net::steady_timer relogio(co_await net::this_coro::executor, prazo);
  auto [ec] = co_await relogio.async_wait(net::as_tuple(net::use_awaitable));
  // Acts only when the timer ran its full course. A cancelled wait comes from a write that
  // finished in time, and must leave the socket open.
  if (!ec) ws->fechar();
}

// Returns false when the write failed, including when the deadline closed the socket under it. The
// loop takes false as the end of the connection.
net::awaitable<bool> enviar_com_prazo(const Ws& ws, const proto::ClientMessage& m, Duracao prazo) {
  // The watchdog lives exactly as long as this coroutine: leaving the function drops it, which
  // cancels the timer. It must stay a named local, since a discarded temporary would be cancelled
  // before the write began.
  auto vigia = Tarefa::iniciar(ws->executor(), derrubar_apos(prazo, ws), "sinalizacao-prazo-de-envio");
  std::string texto = proto::escrever_client_message(m);
  auto r = co_await ws->enviar_texto(std::move(texto));
  co_return r.has_value();
}

// Everything the I/O task owns or shares with the handles. It moves into the task's coroutine
// frame and lives there until the task ends.
struct EstadoDaTarefa {
  Ws ws;
  // Moved out to the forwarding coroutine when the loop starts, so the state serves one run of the
  // loop.
  Receptor<proto::ClientMessage> comandos;
  Remetente<EventoDeSinalizacao> eventos;
  std::shared_ptr<TokensDeRelay> tokens_de_relay;
  std::shared_ptr<TokensDeRetomada> tokens_de_retomada;
  OpcoesDeSinalizacao opcoes;
  // The same flag the handles read in `enviar`; the task sets it as it ends.
  std::shared_ptr<std::atomic<bool>> encerrada;
};

// Handles one server text message; false when the loop must end.
bool tratar_texto(const std::string& texto, EstadoDaTarefa& t, bool& pong_pendente) {
  auto m = proto::ler_server_message(texto);
  if (!m) {
    QOR_LOG_WARN(kAlvoSinalizacao, "mensagem indecifrável do servidor", log::campo("erro", m.error().texto()));
    // An undecodable message is skipped rather than ending the connection. It does not count as a
    // pong, so a running deadline keeps running.
    return true;
  }
  // Any pong settles the outstanding ping, since the message is not matched to a ping number. The
  // caller then sees the cleared flag and drops the deadline task.
  if (std::holds_alternative<proto::ServerMessage::Pong>(m->v)) pong_pendente = false;
  // Both token maps are updated before the event is queued. The consumer may read the event on
  // another executor at once and ask the handle for the session's token.
  anotar_token_de_relay(*m, *t.tokens_de_relay);
  anotar_token_de_retomada(*m, *t.tokens_de_retomada);
  auto ev = evento_da_mensagem(*m);
  if (!ev) return true;
  // If the event cannot be queued, for instance because its receiver is gone, the loop ends.
  return t.eventos.tentar_enviar(std::move(*ev)) == ResultadoDoEnvio::Enviado;
}

// The loop of the I/O task: one turn per thing that happened, in arrival
// order; returns when the connection is over, whatever ended it.
net::awaitable<void> rodar_laco(EstadoDaTarefa& t, Receptor<Acontecimento>& acontecimentos, const Entrada& entrada) {
  auto ex = co_await net::this_coro::executor;
  // The source tasks are locals of the loop, so whichever way it returns, or if it throws, they
  // are dropped with it.
  auto leitor = Tarefa::iniciar(ex, ler_do_servidor(t.ws, entrada), "sinalizacao-leitor");
  auto repasse = Tarefa::iniciar(ex, repassar_comandos(std::move(t.comandos), entrada), "sinalizacao-comandos");
  auto pings = Tarefa::iniciar(ex, marcar_pings(t.opcoes.periodo_do_ping, entrada), "sinalizacao-ping");
  Tarefa prazo_do_pong;
  // These three variables are touched by the loop alone, so they need no lock. `ping_vigiado` has
  // meaning only while `pong_pendente` is true.
  bool pong_pendente = false;
  std::uint64_t pings_enviados = 0;
  std::uint64_t ping_vigiado = 0;

  for (bool seguir = true; seguir;) {
    auto a = co_await acontecimentos.receber();
    if (!a) co_return;
    if (auto* c = std::get_if<Comando>(&*a)) {
      // The loop waits for the write to finish before it takes the next event, so commands and
      // pings do not overlap on the socket.
      seguir = co_await enviar_com_prazo(t.ws, c->m, t.opcoes.prazo_do_pong);
    } else if (std::holds_alternative<Tique>(*a)) {
      const proto::ClientMessage ping{proto::ClientMessage::Ping{}};
      seguir = co_await enviar_com_prazo(t.ws, ping, t.opcoes.prazo_do_pong);
      ++pings_enviados;
      // The deadline runs from the oldest ping still unanswered.
      if (seguir && !pong_pendente) {
        // Example: ping 1 goes out and is watched. If it is still unanswered at the next tick,
        // ping 2 is sent but `ping_vigiado` stays 1, so further pings cannot push the deadline
        // back. After a pong, ping 3 would start a new deadline and be the one watched.
        pong_pendente = true;
        ping_vigiado = pings_enviados;
        prazo_do_pong = Tarefa::iniciar(ex, vigiar_pong(t.opcoes.prazo_do_pong, pings_enviados, entrada),
                                        "sinalizacao-prazo-do-pong");
      }
    } else if (auto* l = std::get_if<Lido>(&*a)) {
      switch (l->m.tipo) {
        case MensagemWs::Tipo::Texto:
          seguir = tratar_texto(l->m.dados, t, pong_pendente);
          // Assigning an empty task drops the watcher. This also runs for texts that arrive with
          // no ping outstanding, where there is nothing left to cancel.
          if (!pong_pendente) prazo_do_pong = Tarefa{};
          break;
        case MensagemWs::Tipo::Binario:
        case MensagemWs::Tipo::Ping:
        case MensagemWs::Tipo::Pong: break;
        default: seguir = false;  // closed, ended, failed
      }
    } else if (pong_pendente && std::get<PongAtrasado>(*a).ping == ping_vigiado) {
      // Comparing numbers discards a deadline that was queued just before its pong was handled. If
      // ping 1's late event is read after ping 2 has become the watched one, 1 does not equal 2
      // and the connection stays up.
      QOR_LOG_WARN(kAlvoSinalizacao, "o servidor não respondeu ao ping; conexão perdida");
      seguir = false;
    }
  }
}

// Runs the loop and then the shutdown steps, which sit after the try block so that a normal end
// and an exception go through the same path.
net::awaitable<void> tarefa_de_sinalizacao(EstadoDaTarefa t) {
  // The inbox holds at most 64 events. It is declared outside the loop's coroutine so that it
  // outlives the sources that push into it.
  auto [entrada, acontecimentos] = criar_canal<Acontecimento>(co_await net::this_coro::executor,
                                                              LimiteDeCanal{.mensagens = 64});
  try {
    co_await rodar_laco(t, acontecimentos, entrada);
  } catch (const std::exception& e) {
    // Whatever went wrong, the consumer still hears that the connection is over.
    QOR_LOG_ERROR(kAlvoSinalizacao, "falha na tarefa de sinalização", log::campo("erro", std::string_view(e.what())));
  }

  QOR_LOG_DEBUG(kAlvoSinalizacao, "conexão de sinalização encerrada");
  // The flag makes every later command fail at once, before `Disconnected`
  // is seen; the sources end as their next push into the closed inbox fails.
  t.encerrada->store(true);
  acontecimentos.fechar();
  t.ws->fechar();
  // The result is ignored, because a consumer that has dropped its receiver needs no final event.
  t.eventos.tentar_enviar(evento::Disconnected{});
}

// Prepares TLS and the address, opens the WebSocket, then does the hello and welcome exchange on
// the connection's strand. Failures come back as errors in the result, and the I/O task starts
// only after a valid welcome.
net::awaitable<ResultadoDaSinalizacao> conectar(std::optional<proto::PeerId> desired_id, std::string url,
                                                std::vector<CertificadoDer> certificados,
                                                std::optional<proto::TextoSecreto> token, bool retomada,
                                                OpcoesDeSinalizacao opcoes) {
  // Certificates and URL are checked before any network work, so a mistake in either is reported
  // without waiting for the connection deadline.
  auto tls = configuracao_tls_do_cliente(certificados);
  certificados.clear();
  if (!tls) co_return std::unexpected(tls.error());
  auto endereco = ler_url_de_sinalizacao(url);
  if (!endereco) co_return std::unexpected(conexao(endereco.error()));

  auto aberto = co_await WebSocketDeSinalizacao::conectar(*endereco, *tls, opcoes.prazo_de_conexao);
  if (!aberto) co_return std::unexpected(conexao(aberto.error()));
  Ws ws = std::move(*aberto);
  const bool credenciais_permitidas = endereco->tls || ws->servidor_em_loopback() || opcoes.servidor_local;

  // The rest runs on the connection's strand, which the I/O task keeps
  // (co_spawn wants a result it can default-construct, hence the optional).
  auto r = co_await net::co_spawn(
      ws->executor(),
      [](Ws ws, std::optional<proto::PeerId> desired_id, std::optional<proto::TextoSecreto> token, bool retomada,
         OpcoesDeSinalizacao opcoes,
         bool credenciais_permitidas) -> net::awaitable<std::optional<ResultadoDaSinalizacao>> {
        // Tested before the hello is built, so a refused token is not written to the socket.
        // Without a token the connection goes on even when credentials are not permitted.
        if (token && !credenciais_permitidas)
          co_return std::unexpected(conexao(
              "o token só vai ao servidor por wss:// (TLS), a não ser que ele esteja neste computador ou seja o "
              "servidor da rede local desta janela; use um endereço wss://"));
        proto::ClientMessage hello{proto::ClientMessage::Hello{proto::kVersaoDoProtocolo, desired_id, std::move(token),
                                                               retomada}};
        std::string texto = proto::escrever_client_message(hello);
        auto enviado = co_await ws->enviar_texto(std::move(texto));
        if (!enviado) co_return std::unexpected(conexao(enviado.error()));

        // This deadline covers the welcome alone. It is removed after the read because a
        // registered connection may stay silent for long, and from then on the pings detect a dead
        // path.
        ws->definir_prazo(opcoes.espera_do_welcome);
        ws->controles_encerram_leitura(true);
        MensagemWs resposta = co_await ws->ler();
        // Both read settings are put back before the reply is examined, since the I/O task goes on
        // reading from this same socket.
        ws->controles_encerram_leitura(false);
        ws->sem_prazo();
        switch (resposta.tipo) {
          case MensagemWs::Tipo::Expirou: co_return std::unexpected(conexao("servidor não respondeu ao Hello"));
          case MensagemWs::Tipo::Fim: co_return std::unexpected(conexao("conexão fechada durante o handshake"));
          case MensagemWs::Tipo::Erro: co_return std::unexpected(conexao(resposta.dados));
          case MensagemWs::Tipo::Texto: break;
          default:
            co_return std::unexpected(conexao("esperava texto no handshake, veio " + resposta.depuracao()));
        }
        auto m = proto::ler_server_message(resposta.dados);
        // Text that arrived but cannot be decoded is reported as a serialization error, apart from
        // the connection errors above.
        if (!m) co_return std::unexpected(erro::Serializacao{m.error().texto()});
        // The server may refuse the hello with an error message instead of a welcome. Its code and
        // detail are passed on, so the caller can tell a refusal from a network failure.
        if (auto* e = std::get_if<proto::ServerMessage::Error>(&m->v)) {
          std::string codigo(json::Nomes<proto::ErrorCode>::nomes[static_cast<std::size_t>(e->code)]);
          co_return std::unexpected(erro::ErroDoServidor{std::move(codigo), e->detail});
        }
        auto* welcome = std::get_if<proto::ServerMessage::Welcome>(&m->v);
        // The diagnostic form shows every token as "<redigida>".
        if (!welcome) co_return std::unexpected(conexao("esperava Welcome, veio " + proto::depuracao(*m)));
        // The versions must be equal, with no range accepted. The error carries ours first and
        // then the server's.
        if (welcome->protocol_version != proto::kVersaoDoProtocolo)
          co_return std::unexpected(erro::VersaoIncompativel{proto::kVersaoDoProtocolo, welcome->protocol_version});

        QOR_LOG_DEBUG(kAlvoSinalizacao, "registrado no servidor de sinalização",
                      log::campo("id", welcome->assigned_id.para_texto()),
                      proto::campo_depuracao("v4", welcome->rendezvous),
                      proto::campo_depuracao("v6", welcome->rendezvous_v6),
                      proto::campo_depuracao("relay", welcome->relay));

        auto ex = co_await net::this_coro::executor;
        // Two channels join the handle to the task: commands flow in and events flow out. Each
        // side keeps one end of each.
        auto [comandos, comandos_rx] = criar_canal<proto::ClientMessage>(ex);
        auto [eventos, eventos_rx] = criar_canal<EventoDeSinalizacao>(ex);
        Sinalizacao::Canal canal{std::move(comandos), std::make_shared<TokensDeRelay>(),
                                 std::make_shared<TokensDeRetomada>(), std::make_shared<std::atomic<bool>>(false),
                                 credenciais_permitidas};
        // The socket is touched on its strand only; a handle that outlives
        // the connection finds nothing to close.
        canal.encerrar = [fraco = std::weak_ptr<WebSocketDeSinalizacao>(ws)] {
          // The weak pointer keeps a surviving handle from holding the socket open in memory. Once
          // locked, the strong pointer travels inside the posted function, so the socket exists
          // until the close has run.
          if (auto w = fraco.lock()) net::post(w->executor(), [w] { w->fechar(); });
        };
        // Copies the shared token maps and end flag out of `canal`, which must happen before
        // `canal` is moved into the handle below.
        EstadoDaTarefa tarefa{ws,     std::move(comandos_rx), std::move(eventos), canal.tokens_de_relay,
                              canal.tokens_de_retomada, opcoes, canal.encerrada};
        // The task is detached, so its lifetime does not depend on the handle. Events it produces
        // before the caller starts reading wait in the channel.
        iniciar_destacada(ex, tarefa_de_sinalizacao(std::move(tarefa)), "sinalizacao");
        co_return std::pair{Sinalizacao(*welcome, std::move(canal)), std::move(eventos_rx)};
      }(std::move(ws), std::move(desired_id), std::move(token), retomada, opcoes, credenciais_permitidas),
      net::use_awaitable);
  // Every path of the inner coroutine returns a value, so the optional is filled here and can be
  // dereferenced without a test.
  co_return std::move(*r);
}

}  // namespace

net::awaitable<ResultadoDaSinalizacao> conectar_sinalizacao(std::optional<proto::PeerId> desired_id, std::string url,
                                                            std::vector<CertificadoDer> certificados,
                                                            std::optional<proto::TextoSecreto> token, bool retomada,
                                                            OpcoesDeSinalizacao opcoes) {
  try {
    // The co_await inside the try is what brings exceptions from the whole connect here. Returning
    // the awaitable itself would let them pass this handler.
    co_return co_await conectar(std::move(desired_id), std::move(url), std::move(certificados), std::move(token),
                                retomada, opcoes);
  } catch (const std::exception& e) {
    co_return std::unexpected(conexao(e.what()));
  }
}

net::awaitable<ResultadoDaSinalizacao> abrir_sinalizacao(std::optional<proto::PeerId> desired_id, std::string url,
                                                         std::optional<std::filesystem::path> caminho_do_certificado,
                                                         std::optional<proto::TextoSecreto> token,
                                                         OpcoesDeSinalizacao opcoes) {
  std::vector<CertificadoDer> certificados;
  if (caminho_do_certificado) {
    auto lidos = carregar_certificados_extras(*caminho_do_certificado);
    // An unreadable certificate file stops here, before any connection is tried, rather than going
    // on without the extra certificates.
    if (!lidos) co_return std::unexpected(lidos.error());
    certificados = std::move(*lidos);
  }
  co_return co_await conectar_sinalizacao(std::move(desired_id), std::move(url), std::move(certificados),
                                          std::move(token), true, opcoes);
}

}  // namespace qor::transport
