#include "qor-transport/quic/canal_quic_autenticado.hpp"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-transport/quic/quadro_de_controle.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {
constexpr const char* kAlvoQuic = "qor_transport::quic";
constexpr std::size_t kJuntarAte = 64 * 1024;
}

std::expected<auth::ContextoHandshake, ErroDeTransporte> identidades_do_canal_quic(
    const ConexaoQuic& conexao, std::string_view fingerprint_proprio, PapelDoPeer papel, std::uint64_t sessao,
    proto::PeerId viewer, proto::PeerId host) {
  // GnuTLS records the peer's identity only as an X.509 chain; a connection
  // of ours without one never completes its handshake.
  auto cadeia = conexao.certificados_do_peer();
  if (cadeia.empty()) return std::unexpected(erro_quic("sem identidade do peer (TLS mútuo não negociou?)"));
  if (cadeia.front().empty()) return std::unexpected(erro_quic("cadeia de certs do peer vazia"));
  auto do_peer = fingerprint_do_certificado(cadeia.front());
  auth::ContextoHandshake c;
  c.sessao = sessao;
  c.viewer = viewer;
  c.host = host;
  if (papel == PapelDoPeer::Answerer) {
    c.fp_viewer = std::move(do_peer);
    c.fp_host = std::string(fingerprint_proprio);
  } else {
    c.fp_viewer = std::string(fingerprint_proprio);
    c.fp_host = std::move(do_peer);
  }
  return c;
}

// One holder at a time, waiters served in arrival order: a channel holding
// one token. A holder that is dropped gives the token back.
struct CanalQuicAutenticado::Tranca {
  explicit Tranca(const asio::any_io_executor& ex) : canal(ex, 1) { canal.try_send(boost::system::error_code{}); }
  asio::experimental::concurrent_channel<void(boost::system::error_code)> canal;
};

CanalQuicAutenticado::CanalQuicAutenticado(EnvioQuic envio, Receptor<std::vector<std::uint8_t>> recepcao,
                                           Tarefa leitor, auth::SessionKey chave, const asio::any_io_executor& ex)
    : canal_de_recepcao_(std::move(recepcao)),
      envio_(std::make_unique<EnvioQuic>(std::move(envio))),
      tranca_(std::make_unique<Tranca>(ex)),
      pendentes_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      chave_(std::move(chave)),
      leitor_(std::move(leitor)) {}

CanalQuicAutenticado::~CanalQuicAutenticado() = default;

asio::awaitable<std::expected<void, ErroDeTransporte>> CanalQuicAutenticado::enviar(std::vector<std::uint8_t> mensagem) {
  if (mensagem.size() > kTetoDaMensagem)
    co_return std::unexpected(
        erro_quic(fmt::format("mensagem de {} bytes acima do teto {}", mensagem.size(), kTetoDaMensagem)));
  // What is still counted for this call leaves `pendentes` however the call
  // ends: written, failed or dropped while waiting.
  struct Conta {
    std::shared_ptr<std::atomic<std::uint64_t>> pendentes;
    std::uint64_t restante;
    void tirar(std::uint64_t k) {
      k = std::min(k, restante);
      restante -= k;
      *pendentes -= k;
    }
    ~Conta() { tirar(restante); }
  } conta{pendentes_, mensagem.size() + 4};
  *pendentes_ += conta.restante;

  auto [ec] = co_await tranca_->canal.async_receive(asio::as_tuple(asio::use_awaitable));
  if (ec) co_return std::unexpected(erro_quic("envio cancelado"));
  struct Devolver {
    Tranca& t;
    ~Devolver() { t.canal.try_send(boost::system::error_code{}); }
  } devolver{*tranca_};

  // A small message goes out with its prefix in one write (and one packet);
  // a large one is not copied to gain four bytes.
  auto prefixo = prefixo_do_quadro(static_cast<std::uint32_t>(mensagem.size()));
  std::vector<std::uint8_t> junto;
  std::span<const std::uint8_t> partes[2] = {prefixo, mensagem};
  if (mensagem.size() <= kJuntarAte) {
    junto.reserve(4 + mensagem.size());
    junto.insert(junto.end(), prefixo.begin(), prefixo.end());
    junto.insert(junto.end(), mensagem.begin(), mensagem.end());
    partes[0] = junto;
    partes[1] = {};
  }
  std::size_t prefixo_restante = prefixo.size();
  for (auto resto : partes) {
    while (!resto.empty()) {
      auto k = co_await envio_->escrever(resto);
      // Whatever is still of the prefix names the failure.
      const char* onde = prefixo_restante > 0 ? "escrever prefixo: " : "escrever payload: ";
      if (!k) co_return std::unexpected(erro_quic(onde + k.error().texto()));
      if (*k == 0) co_return std::unexpected(erro_quic(std::string(onde) + "o stream aceitou 0 byte"));
      prefixo_restante -= std::min(prefixo_restante, *k);
      conta.tirar(*k);
      resto = resto.subspan(*k);
    }
  }
  co_return std::expected<void, ErroDeTransporte>{};
}

asio::awaitable<std::optional<std::vector<std::uint8_t>>> CanalQuicAutenticado::receber() {
  co_return co_await canal_de_recepcao_.receber();
}

asio::awaitable<void> ler_canal_de_controle(RecepcaoQuic recepcao, Remetente<std::vector<std::uint8_t>> saida) {
  auto falha = [](std::string texto) {
    QOR_LOG_WARN(kAlvoQuic, "canal de controle: falha de LEITURA (não foi o par que fechou)",
                 log::campo("erro", erro_quic(std::move(texto))));
  };
  // An orderly close by either side (code 0) ends the reader without a failure.
  auto encerrada = [](const ErroDeStream& e) {
    if (e.tipo != ErroDeStream::Tipo::ConexaoFechada || !e.encerrada_normalmente) return false;
    QOR_LOG_DEBUG(kAlvoQuic, "canal de controle: a conexão foi encerrada normalmente", log::campo("motivo", e.detalhe));
    return true;
  };
  for (;;) {
    std::array<std::uint8_t, 4> prefixo;
    auto r = co_await recepcao.ler_exato(prefixo);
    if (!r) {
      if (r.error().tipo == ErroDeStream::Tipo::Cancelado || encerrada(r.error())) co_return;
      if (r.error().tipo == ErroDeStream::Tipo::Finalizado && r.error().lidos == 0) {
        QOR_LOG_DEBUG(kAlvoQuic, "canal de controle: o outro lado fechou o stream");
        co_return;
      }
      co_return falha("ler prefixo: " + r.error().texto());
    }
    auto n = tamanho_do_prefixo(prefixo);
    if (n > kTetoDaMensagem) co_return falha(fmt::format("frame anunciado de {} bytes acima do teto {}", n, kTetoDaMensagem));
    std::vector<std::uint8_t> mensagem(n);
    r = co_await recepcao.ler_exato(mensagem);
    if (!r) {
      if (r.error().tipo == ErroDeStream::Tipo::Cancelado || encerrada(r.error())) co_return;
      co_return falha("ler payload: " + r.error().texto());
    }
    // Waiting here while the queue is full slows the peer through QUIC's
    // flow control instead of growing our memory.
    if (!co_await saida.enviar(std::move(mensagem))) co_return;
  }
}

asio::awaitable<std::expected<std::unique_ptr<CanalDeControle>, ErroDeTransporte>> autenticar_canal_quic(
    StreamBidi stream, PapelDoPeer papel, auth::FonteDoSegredo fonte, auth::ContextoHandshake contexto) {
  TransporteQuicDeHandshake transporte(std::move(stream));
  auto chave = co_await autenticar_canal(transporte, papel, std::move(fonte), std::move(contexto));
  if (!chave) co_return std::unexpected(chave.error());
  auto ex = co_await asio::this_coro::executor;
  auto [tx, rx] = criar_canal<std::vector<std::uint8_t>>(
      ex, {.mensagens = kMensagensNaFila, .bytes = kBytesNaFila},
      [](const std::vector<std::uint8_t>& m) { return m.size(); });
  auto s = std::move(transporte).liberar();
  auto leitor = Tarefa::iniciar(ex, ler_canal_de_controle(std::move(s.recepcao), std::move(tx)), "leitor do canal de controle");
  co_return std::make_unique<CanalQuicAutenticado>(std::move(s.envio), std::move(rx), std::move(leitor),
                                                   std::move(*chave), ex);
}

}  // namespace qor::transport
