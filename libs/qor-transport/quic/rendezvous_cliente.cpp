#include "qor-transport/quic/rendezvous_cliente.hpp"

#include <variant>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "qor-base/canal.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-proto/rendezvous.hpp"
#include "qor-transport/quic/candidatos_quic.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {

struct Expirou {
  unsigned tentativa;
};
using Evento = std::variant<DatagramaRecebido, FalhaDeRecepcao, Expirou>;

}  // namespace

asio::awaitable<std::expected<EnderecoSocket, ErroDeTransporte>> consultar_rendezvous(
    std::shared_ptr<SocketDoFuro> socket, EnderecoSocket rendezvous, TemposDaConexaoQuic tempos,
    RelogioDeEspera& relogio) {
  auto ex = co_await asio::this_coro::executor;
  const auto alvo = endereco_para_o_local(socket->endereco_local(), rendezvous);
  const auto pedido = proto::PedidoRendezvous::novo();
  // No structured bindings: g++ 12 leaves them pointing at the stack a
  // coroutine leaves when it suspends.
  auto canal = criar_canal<Evento>(ex);
  auto& entrada = canal.first;
  auto& eventos = canal.second;
  std::function<bool(Recepcao)> entregar = [entrada](Recepcao r) mutable {
    Evento e = r ? Evento{std::move(*r)} : Evento{r.error()};
    return entrada.tentar_enviar(std::move(e)) == ResultadoDoEnvio::Enviado;
  };
  auto leitor = Tarefa::iniciar(ex, ler_datagramas(socket, proto::kTamanhoMaximoDaResposta, std::move(entregar)),
                                "rendezvous-leitor");
  for (unsigned n = 0; n < tempos.rendezvous_tentativas; ++n) {
    if (auto r = socket->enviar_para(pedido, alvo); !r)
      co_return std::unexpected(erro_quic(fmt::format("rendezvous send: {}", r.error())));
    std::function<void()> vencer = [entrada, n]() mutable { entrada.tentar_enviar(Evento{Expirou{n}}); };
    auto espera = tempos.rendezvous_primeira_espera + n * tempos.rendezvous_acrescimo;
    auto prazo = Tarefa::iniciar(ex, avisar_apos(&relogio, espera, std::move(vencer)), "rendezvous-prazo");
    for (;;) {
      auto e = co_await eventos.receber();
      if (!e) co_return std::unexpected(erro_quic("rendezvous recv: canal encerrado"));
      if (auto* x = std::get_if<Expirou>(&*e)) {
        // A deadline of an earlier attempt that fired as it ended.
        if (x->tentativa != n) continue;
        QOR_LOG_DEBUG(kAlvoQuic, "rendezvous: sem resposta, retransmitindo", log::campo("tentativa", n));
        break;
      }
      if (auto* f = std::get_if<FalhaDeRecepcao>(&*e))
        co_return std::unexpected(erro_quic(fmt::format("rendezvous recv: {}", f->erro)));
      auto& d = std::get<DatagramaRecebido>(*e);
      if (d.origem == alvo)
        if (auto observado = proto::ler_resposta_rendezvous(d.bytes)) co_return endereco_do_proto(*observado);
      break;  // the attempt is spent
    }
  }
  co_return std::unexpected(erro_quic("rendezvous: sem resposta após várias tentativas (rede bloqueia UDP?)"));
}

asio::awaitable<std::optional<EnderecoSocket>> consultar_rendezvous_v4(std::shared_ptr<SocketDoFuro> socket,
                                                                       std::optional<EnderecoSocket> rendezvous,
                                                                       TemposDaConexaoQuic tempos,
                                                                       RelogioDeEspera& relogio) {
  if (!rendezvous) co_return std::nullopt;
  auto r = co_await consultar_rendezvous(std::move(socket), *rendezvous, tempos, relogio);
  if (!r) co_return std::nullopt;
  co_return *r;
}

asio::awaitable<std::optional<EnderecoSocket>> consultar_rendezvous_v6(std::shared_ptr<SocketDoFuro> socket,
                                                                       std::optional<EnderecoSocket> rendezvous,
                                                                       TemposDaConexaoQuic tempos,
                                                                       RelogioDeEspera& relogio) {
  if (!rendezvous) co_return std::nullopt;
  auto r = co_await consultar_rendezvous(std::move(socket), *rendezvous, tempos, relogio);
  if (!r) {
    QOR_LOG_INFO(kAlvoQuic, "o rendezvous IPv6 não respondeu", log::campo("erro", r.error()));
    co_return std::nullopt;
  }
  co_return *r;
}

}  // namespace qor::transport
