#include "qor-transport/quic/furo_udp.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <variant>

#include <boost/asio/this_coro.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/log.hpp"
#include "qor-transport/quic/candidatos_quic.hpp"
#include "qor-transport/quic/rendezvous_cliente.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kBufferDoFuro = 64;

struct Tique {};
struct Prazo {
  unsigned geracao;
};
using Evento = std::variant<DatagramaRecebido, FalhaDeRecepcao, Tique, Prazo>;

asio::awaitable<void> marcar_rodadas(RelogioDeEspera& relogio, TemposDaConexaoQuic::Duracao intervalo,
                                     Remetente<Evento> destino) {
  // The first round leaves at once; a late one delays the next.
  for (;;) {
    if (destino.tentar_enviar(Evento{Tique{}}) != ResultadoDoEnvio::Enviado) co_return;
    bool seguir = co_await relogio.dormir(intervalo);  // never inside a condition (g++ 12)
    if (!seguir) co_return;
  }
}

bool conhecido(const std::vector<EnderecoSocket>& a, const std::vector<EnderecoSocket>& b, const EnderecoSocket& e) {
  return std::find(a.begin(), a.end(), e) != a.end() || std::find(b.begin(), b.end(), e) != b.end();
}

}  // namespace

bool eh_pacote_de_furo(std::span<const std::uint8_t> d) {
  return d.size() >= kPacoteDeFuro.size() && std::equal(kPacoteDeFuro.begin(), kPacoteDeFuro.end(), d.begin());
}

asio::awaitable<ResultadoDoFuro> furar(std::shared_ptr<SocketDoFuro> socket,
                                       std::vector<EnderecoSocket> candidatos_do_peer, OpcoesDoFuro opcoes,
                                       RelogioDeEspera& relogio) {
  auto ex = co_await asio::this_coro::executor;
  auto canal = criar_canal<Evento>(ex);  // no structured bindings in a coroutine (g++ 12)
  auto& entrada = canal.first;
  auto& eventos = canal.second;
  std::function<bool(Recepcao)> entregar = [entrada](Recepcao r) mutable {
    Evento e = r ? Evento{std::move(*r)} : Evento{r.error()};
    return entrada.tentar_enviar(std::move(e)) == ResultadoDoEnvio::Enviado;
  };
  auto leitor = Tarefa::iniciar(ex, ler_datagramas(socket, kBufferDoFuro, std::move(entregar)), "furo-leitor");
  auto rodadas = Tarefa::iniciar(ex, marcar_rodadas(relogio, opcoes.tempos.intervalo_do_furo, entrada),
                                 "furo-rodadas");
  unsigned geracao = 0;
  auto prazo_em = [&](TemposDaConexaoQuic::Duracao d) {
    std::function<void()> vencer = [entrada, g = geracao]() mutable { entrada.tentar_enviar(Evento{Prazo{g}}); };
    return Tarefa::iniciar(ex, avisar_apos(&relogio, d, std::move(vencer)), "furo-prazo");
  };
  auto prazo = prazo_em(opcoes.tempos.prazo_do_furo);
  const auto local = socket->endereco_local();
  for (auto& c : candidatos_do_peer) c = c.canonico();
  ResultadoDoFuro r;
  std::vector<EnderecoSocket> respondidos;  // sources answered in the current round

  for (;;) {
    auto e = co_await eventos.receber();
    if (!e) break;
    if (auto* p = std::get_if<Prazo>(&*e)) {
      if (p->geracao == geracao) break;
    } else if (std::holds_alternative<Tique>(*e)) {
      respondidos.clear();
      std::vector<EnderecoSocket> alvos = candidatos_do_peer;
      alvos.insert(alvos.end(), r.prefletidos.begin(), r.prefletidos.end());
      for (const auto& alvo : alvos) {
        if (auto s = socket->enviar_para(kPacoteDeFuro, endereco_para_o_local(local, alvo)); !s)
          QOR_LOG_DEBUG(kAlvoQuic, "furo: pacote não saiu; seguindo", log::campo("peer", alvo.para_texto()),
                        log::campo("erro", s.error()));
      }
    } else if (auto* f = std::get_if<FalhaDeRecepcao>(&*e)) {
      QOR_LOG_TRACE(kAlvoQuic, "furo: recepção falhou; seguindo", log::campo("erro", f->erro));
    } else {
      auto& d = std::get<DatagramaRecebido>(*e);
      if (!eh_pacote_de_furo(d.bytes) || !candidato_aceitavel(d.origem, opcoes.aceitar_loopback)) continue;
      ++r.recebidos;
      const auto origem = d.origem.canonico();
      if (!conhecido(candidatos_do_peer, r.prefletidos, origem)) {
        QOR_LOG_INFO(kAlvoQuic,
                     "furo: candidato PREFLETIDO descoberto (o peer sai de um endereço que ele mesmo não sabia "
                     "anunciar)",
                     log::campo("de", origem.para_texto()));
        r.prefletidos.push_back(origem);
      }
      // Once per source and round: the peer answers our answers too, and
      // answering every one would bounce packets back and forth without end.
      if (std::find(respondidos.begin(), respondidos.end(), origem) == respondidos.end()) {
        respondidos.push_back(origem);
        (void)socket->enviar_para(kPacoteDeFuro, d.origem);
      }
      if (r.recebidos == 1) {
        ++geracao;
        prazo = prazo_em(opcoes.tempos.prazo_apos_o_primeiro_furo);
      }
    }
  }

  if (r.recebidos > 0)
    QOR_LOG_INFO(kAlvoQuic, "furo: o caminho direto ESTÁ ABERTO nos dois sentidos", log::campo("recebidos", r.recebidos),
                 log::campo("prefletidos", texto_da_lista(r.prefletidos)));
  else
    // Only what was seen: a symmetric NAT, a router's remapped port, blocked
    // UDP and a peer that never punched all look the same from here.
    QOR_LOG_WARN(kAlvoQuic,
                 "furo: NENHUM pacote do peer chegou a este socket durante o furo — o caminho direto não abriu",
                 log::campo("peers", texto_da_lista(candidatos_do_peer)));
  co_return r;
}

std::optional<DescritorDuplicado> DescritorDuplicado::de(const SocketUdp& socket) {
  if (socket.descritor() < 0) return std::nullopt;
  int fd = ::fcntl(socket.descritor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  int f = ::fcntl(fd, F_GETFL, 0);
  if (f < 0 || ::fcntl(fd, F_SETFL, f | O_NONBLOCK) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return DescritorDuplicado(fd, socket.endereco_local());
}

DescritorDuplicado::DescritorDuplicado(DescritorDuplicado&& o) noexcept : fd_(o.fd_), local_(std::move(o.local_)) {
  o.fd_ = -1;
}

DescritorDuplicado::~DescritorDuplicado() {
  if (fd_ >= 0) ::close(fd_);
}

asio::awaitable<void> keepalive_do_furo(std::shared_ptr<DescritorDuplicado> socket, std::vector<EnderecoSocket> alvos,
                                        TemposDaConexaoQuic::Duracao intervalo, RelogioDeEspera& relogio) {
  for (;;) {
    bool seguir = co_await relogio.dormir(intervalo);  // never inside a condition (g++ 12)
    if (!seguir) co_return;
    for (const auto& alvo : alvos) {
      if (auto s = enviar_no_descritor(socket->fd(), kPacoteDeFuro, endereco_para_o_local(socket->local(), alvo)); !s)
        QOR_LOG_TRACE(kAlvoQuic, "keepalive do furo: pacote não saiu", log::campo("peer", alvo.para_texto()),
                      log::campo("erro", s.error()));
    }
  }
}

Tarefa iniciar_keepalive_do_furo(const asio::any_io_executor& ex, const SocketUdp& socket,
                                 std::vector<EnderecoSocket> alvos, TemposDaConexaoQuic::Duracao intervalo,
                                 RelogioDeEspera& relogio) {
  auto duplicado = DescritorDuplicado::de(socket);
  if (!duplicado) return Tarefa{};
  auto compartilhado = std::make_shared<DescritorDuplicado>(std::move(*duplicado));
  return Tarefa::iniciar(ex, keepalive_do_furo(compartilhado, std::move(alvos), intervalo, relogio),
                         "keepalive-do-furo");
}

}  // namespace qor::transport
