// The QUIC set-up between two processes on loopback, with a rendezvous
// point and the relay in this process, which also carries the relay
// payloads between them, as the signalling server would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-base/log.hpp"
#include "qor-json/tipos.hpp"
#include "qor-proto/endereco_asio.hpp"
#include "qor-proto/ponto_de_rendezvous.hpp"
#include "qor-signal/relay_udp.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"
#include "qor-transport/quic/conectar_quic.hpp"

namespace qor::signal {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using transport::ErroDeTransporte;

const proto::PeerId kViewer = *proto::PeerId::novo(123456789);
const proto::PeerId kHost = *proto::PeerId::novo(987654321);
constexpr std::uint64_t kSessao = 7;

void escrever_linha(int fd, std::string linha) {
  linha += '\n';
  for (std::size_t feito = 0; feito < linha.size();) {
    auto n = ::write(fd, linha.data() + feito, linha.size() - feito);
    if (n <= 0) return;
    feito += static_cast<std::size_t>(n);
  }
}

// Every line a child writes: "L" a log line, "P" a relay payload for the
// other side, "R" its outcome.
class SinalizacaoPorLinhas final : public transport::SinalizacaoDaConexaoQuic {
 public:
  SinalizacaoPorLinhas(int fd, std::optional<proto::TokenDeRelay> token) : fd_(fd), token_(std::move(token)) {}
  std::expected<void, ErroDeTransporte> enviar_relay(proto::SessionId,
                                                     const proto::RelayPayload& p) const override {
    escrever_linha(fd_, "P " + json::escrever_texto(p));
    return {};
  }
  std::optional<proto::TokenDeRelay> token_de_relay(proto::SessionId) const override {
    if (!token_) return std::nullopt;
    return token_->clonar();
  }

 private:
  int fd_;
  std::optional<proto::TokenDeRelay> token_;
};

asio::awaitable<void> ler_payloads(int fd, Remetente<proto::RelayPayload> saida) {
  asio::posix::stream_descriptor entrada(co_await asio::this_coro::executor, fd);
  asio::streambuf buf;
  for (;;) {
    boost::system::error_code ec;
    auto n = co_await asio::async_read_until(entrada, buf, '\n', asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    std::string linha(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n - 1);
    buf.consume(n);
    if (auto p = json::ler_texto<proto::RelayPayload>(linha.substr(2))) saida.tentar_enviar(std::move(*p));
  }
}

// One side, authenticated over the connection it got, then one message each way.
asio::awaitable<std::string> usar_conexao(transport::ConexaoQuicEstabelecida c, bool host) {
  using transport::PapelDoPeer;
  auto papel = host ? PapelDoPeer::Answerer : PapelDoPeer::Offerer;
  std::expected<transport::StreamBidi, ErroDeTransporte> stream = std::unexpected(transport::erro::SessaoEncerrada{});
  if (host)
    stream = co_await c.conexao.aceitar_bidi();
  else
    stream = co_await c.conexao.abrir_bidi();
  if (!stream) co_return "stream: " + stream.error().texto();
  auto ctx = transport::identidades_do_canal_quic(c.conexao, c.fingerprint, papel, kSessao, kViewer, kHost);
  if (!ctx) co_return "contexto: " + ctx.error().texto();
  auto fonte = auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input("k7m9p3qx"));
  auto canal = co_await transport::autenticar_canal_quic(std::move(*stream), papel, std::move(fonte), std::move(*ctx));
  if (!canal) co_return "autenticação: " + canal.error().texto();
  std::string minha = host ? "do host" : "do viewer";
  std::vector<std::uint8_t> m(minha.begin(), minha.end());
  auto enviado = co_await (*canal)->enviar(std::move(m));
  if (!enviado) co_return "envio: " + enviado.error().texto();
  auto recebida = co_await (*canal)->receber();
  if (!recebida) co_return "nada recebido";
  co_return "ok " + std::string(recebida->begin(), recebida->end());
}

[[noreturn]] void rodar_lado(bool host, int entrada, int saida, transport::PedidoDeConexaoQuic pedido,
                             std::optional<proto::TokenDeRelay> token) {
  log::instalar_em_funcao(*log::Filtro::ler("info"), [saida](std::string_view l) {
    escrever_linha(saida, "L " + std::string(l));
  });
  asio::io_context io;
  auto [remetente, payloads] = criar_canal<proto::RelayPayload>(io.get_executor());
  asio::co_spawn(io, ler_payloads(entrada, std::move(remetente)), asio::detached);
  SinalizacaoPorLinhas sinalizacao(saida, std::move(token));
  pedido.lado = host;
  transport::AjustesDaConexaoQuic ajustes;
  ajustes.aceitar_loopback = true;
  ajustes.tempos.prazo_do_furo = 400ms;
  ajustes.tempos.prazo_da_corrida = 3s;
  ajustes.tempos.prazo_do_relay = 2s;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto r = co_await transport::conectar_quic(pedido, sinalizacao, payloads, ajustes);
        std::string desfecho;
        if (r)
          desfecho = co_await usar_conexao(std::move(*r), host);
        else
          desfecho = "erro " + r.error().texto();
        escrever_linha(saida, "R " + desfecho);
        io.stop();
      },
      asio::detached);
  io.run_for(30s);
  ::_exit(0);
}

struct Filho {
  pid_t pid = -1;
  int entrada = -1;  // what we write to it
  int saida = -1;    // what it writes to us
  std::vector<std::string> log;
  std::optional<std::string> desfecho;
};

Filho gerar(bool host, const transport::PedidoDeConexaoQuic& pedido, const proto::TokenDeRelay& token) {
  int para_filho[2], do_filho[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, para_filho), 0);
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, do_filho), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(para_filho[0]);
    ::close(do_filho[0]);
    rodar_lado(host, para_filho[1], do_filho[1], pedido, token.clonar());
  }
  ::close(para_filho[1]);
  ::close(do_filho[1]);
  Filho f;
  f.pid = pid;
  f.entrada = para_filho[0];
  f.saida = do_filho[0];
  return f;
}

bool contem(const std::vector<std::string>& log, std::string_view trecho) {
  for (const auto& l : log)
    if (l.find(trecho) != std::string::npos) return true;
  return false;
}

// The rendezvous, the relay and the carrier of payloads between two
// children. `desviar`, when given, replaces every announced candidate list:
// the children then punch towards it, and nothing of theirs arrives.
struct Palco {
  asio::io_context io;
  std::unique_ptr<proto::PontoDeRendezvous> rendezvous =
      std::move(*proto::PontoDeRendezvous::abrir(io, *proto::EnderecoSocket::from_str("127.0.0.1:0")));
  std::unique_ptr<proto::PontoDeRendezvous> rendezvous_v6 =
      std::move(*proto::PontoDeRendezvous::abrir(io, *proto::EnderecoSocket::from_str("[::1]:0")));
  std::unique_ptr<RelayUdp> relay = std::move(*RelayUdp::abrir(io, *proto::EnderecoSocket::from_str("127.0.0.1:0")));
  asio::ip::udp::socket buraco{io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::uint64_t furos_no_buraco = 0;
  std::array<std::uint8_t, 2048> buf_do_buraco{};
  asio::ip::udp::endpoint origem_no_buraco;

  transport::PedidoDeConexaoQuic pedido() const {
    transport::PedidoDeConexaoQuic p;
    p.espera_dos_candidatos = 10s;
    p.rendezvous = rendezvous->endereco_local();
    p.rendezvous_v6 = rendezvous_v6->endereco_local();
    p.relay = relay->endereco_local();
    p.sessao = proto::SessionId{kSessao};
    return p;
  }

  void engolir() {
    buraco.async_receive_from(asio::buffer(buf_do_buraco), origem_no_buraco,
                              [this](boost::system::error_code ec, std::size_t n) {
                                if (ec) return;
                                if (n >= 8 && std::string_view(reinterpret_cast<char*>(buf_do_buraco.data()), 8) ==
                                                  "QORPUNCH")
                                  ++furos_no_buraco;
                                engolir();
                              });
  }

  asio::awaitable<void> repassar(Filho& de, Filho& para, bool desviar, int& faltam) {
    asio::posix::stream_descriptor leitura(io, ::dup(de.saida));
    asio::streambuf buf;
    for (;;) {
      boost::system::error_code ec;
      auto n = co_await asio::async_read_until(leitura, buf, '\n', asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      std::string linha(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n - 1);
      buf.consume(n);
      if (linha.starts_with("L ")) {
        de.log.push_back(linha.substr(2));
      } else if (linha.starts_with("R ")) {
        de.desfecho = linha.substr(2);
        break;
      } else if (linha.starts_with("P ")) {
        auto p = json::ler_texto<proto::RelayPayload>(linha.substr(2));
        EXPECT_TRUE(p);
        if (!p) continue;
        if (auto* q = std::get_if<proto::RelayPayload::QuicEndpoint>(&p->v); q && desviar)
          q->candidatos = {proto::de_endpoint(buraco.local_endpoint())};
        escrever_linha(para.entrada, "P " + json::escrever_texto(*p));
      }
    }
    if (--faltam == 0) io.stop();
  }

  // Runs both sides to their outcome.
  std::pair<Filho, Filho> rodar(bool desviar, const proto::TokenDeRelay& token) {
    engolir();
    auto host = gerar(true, pedido(), token);
    auto viewer = gerar(false, pedido(), token);
    int faltam = 2;
    asio::co_spawn(io, repassar(host, viewer, desviar, faltam), asio::detached);
    asio::co_spawn(io, repassar(viewer, host, desviar, faltam), asio::detached);
    io.run_for(40s);
    for (auto* f : {&host, &viewer}) {
      if (!f->desfecho) ::kill(f->pid, SIGKILL);
      ::waitpid(f->pid, nullptr, 0);
      ::close(f->entrada);
      ::close(f->saida);
    }
    return {std::move(host), std::move(viewer)};
  }
};

TEST(ConexaoQuicEntreProcessos, furo_direto_e_uma_conexao_autenticada) {
  Palco palco;
  auto token = palco.relay->emitir_token();
  auto [host, viewer] = palco.rodar(false, token);
  EXPECT_EQ(host.desfecho, "ok do viewer");
  EXPECT_EQ(viewer.desfecho, "ok do host");
  for (auto* f : {&host, &viewer}) {
    EXPECT_TRUE(contem(f->log, "sessão QUIC estabelecida por FURO DIRETO"));
    EXPECT_TRUE(contem(f->log, "furo: o caminho direto ESTÁ ABERTO nos dois sentidos"));
    EXPECT_TRUE(contem(f->log, "sessão autenticada"));
  }
  EXPECT_TRUE(contem(viewer.log, "furo: candidato FECHOU"));
  // Both rendezvous answered, through the one reader of the punch socket.
  for (auto* f : {&host, &viewer}) EXPECT_TRUE(contem(f->log, "srflx_v6=\"[::1]:"));
  EXPECT_EQ(palco.relay->registrados(token), 0u);
}

TEST(ConexaoQuicEntreProcessos, furo_bloqueado_vai_pelo_relay_com_o_token_emitido) {
  Palco palco;
  auto token = palco.relay->emitir_token();
  auto [host, viewer] = palco.rodar(true, token);
  EXPECT_EQ(host.desfecho, "ok do viewer");
  EXPECT_EQ(viewer.desfecho, "ok do host");
  for (auto* f : {&host, &viewer}) {
    EXPECT_TRUE(contem(f->log, "sessão QUIC estabelecida PELO RELAY (o furo direto não fechou)"));
    EXPECT_TRUE(contem(f->log, "furo direto dispensado"));
  }
  EXPECT_GT(palco.furos_no_buraco, 0u);
  EXPECT_EQ(palco.relay->registrados(token), 2u);
  EXPECT_GT(palco.relay->estatisticas().encaminhados, 0u);
  EXPECT_EQ(palco.relay->estatisticas().recusados, 0u);
}

TEST(ConexaoQuicEntreProcessos, token_que_o_relay_nao_emitiu_nao_leva_a_lugar_algum) {
  Palco palco;
  proto::TokenDeRelay inventado;
  inventado.bytes_mut()[0] = 1;
  auto [host, viewer] = palco.rodar(true, inventado);
  for (auto* f : {&host, &viewer}) {
    ASSERT_TRUE(f->desfecho);
    EXPECT_EQ(*f->desfecho,
              "erro erro do QUIC: relay QUIC: conexão não fechou a tempo (o peer não chegou ao relay?)");
  }
  EXPECT_EQ(palco.relay->estatisticas().encaminhados, 0u);
  EXPECT_GT(palco.relay->estatisticas().recusados, 0u);
}

}  // namespace
}  // namespace qor::signal
