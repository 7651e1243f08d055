/*
 * Runs a UDP relay as one endless receive loop over a token table. abrir binds the socket and
 * posts the first receber to the socket's strand; each completed receive passes through tratar,
 * which finds the token's pair, records the sender and sends the payload to the other source,
 * after which receber starts again. The table and the counters are shared with emitir_token,
 * revogar, registrados and estatisticas, so both sides take the mutex. The buffer and the sender
 * endpoint belong to the one pending receive and need no lock.
 */
#include "qor-signal/relay_udp.hpp"

#include <sodium.h>

#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "qor-proto/endereco_asio.hpp"

namespace qor::signal {

namespace asio = boost::asio;
using asio::ip::udp;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr std::size_t kTamanhoDoToken = 8;
// Larger than any QUIC datagram plus the token; a longer one arrives cut and
// QUIC drops it.
constexpr std::size_t kTamanhoDoBuffer = 65536;

// One source address admitted under a token and when it was last heard; tratar refreshes the time
// on every datagram from it.
struct Registro {
  udp::endpoint origem;
  Relogio::time_point ultimo;
};

// Keeps the token itself because the map key is only its hash, and two tokens may share one.
struct Par {
  proto::TokenDeRelay token;
  std::vector<Registro> registros;  // at most two
};

}  // namespace

// Every handler holds the state, so it outlives the relay until the last
// pending operation has finished; the socket's handlers run on one strand,
// the token table is behind `mutex`.
struct RelayUdp::Estado : std::enable_shared_from_this<Estado> {
  // The key is drawn here, so sodium_init must have succeeded before an Estado is built; abrir
  // sees to that.
  Estado(asio::io_context& c, OpcoesDoRelay o) : socket(asio::make_strand(c)), opcoes(o) {
    crypto_shorthash_keygen(chave.data());
  }

  std::uint64_t indice(std::span<const std::uint8_t> token) const {
    std::array<std::uint8_t, crypto_shorthash_BYTES> h;
    crypto_shorthash(h.data(), token.data(), token.size(), chave.data());
    std::uint64_t v = 0;
    // Folds the hash bytes with the first one highest: 01 02 ... 08 becomes 0x0102030405060708.
    for (auto b : h) v = v << 8 | b;
    return v;
  }

  // The pair a token names, compared in full in constant time.
  Par* achar(std::span<const std::uint8_t> token) {
    // The caller holds the mutex and passes at least kTamanhoDoToken bytes. The pointer is good
    // only while the lock is held, since revogar may erase the entry.
    auto it = pares.find(indice(token));
    if (it == pares.end() || sodium_memcmp(it->second.token.bytes().data(), token.data(), kTamanhoDoToken) != 0)
      return nullptr;
    return &it->second;
  }

  void receber() {
    socket.async_receive_from(asio::buffer(buffer), origem,
                              [self = shared_from_this()](boost::system::error_code erro, std::size_t n) {
                                if (erro == asio::error::operation_aborted || !self->socket.is_open()) return;
                                // Other errors (an ICMP unreachable reported on the socket) leave it usable.
                                if (!erro) self->tratar(n);
                                // Only now may the next receive start: it overwrites the buffer
                                // and origem that tratar was reading.
                                self->receber();
                              });
  }

  // Admits or refuses the sender, then forwards. With an 8-byte token, a datagram of 8 bytes only
  // registers its source, and one of 12 carries 4 bytes to the other side.
  void tratar(std::size_t n) {
    if (n < kTamanhoDoToken) return;
    std::span<const std::uint8_t> token(buffer.data(), kTamanhoDoToken);
    std::optional<udp::endpoint> destino;
    {
      std::lock_guard g(mutex);
      auto* par = achar(token);
      if (!par) {
        ++estatisticas.recusados;
        return;
      }
      auto agora = Relogio::now();
      Registro* meu = nullptr;
      for (auto& r : par->registros)
        if (r.origem == origem) meu = &r;
      if (!meu) {
        if (par->registros.size() < 2) {
          par->registros.push_back({origem, agora});
        } else {
          // Both places are taken: the first registration silent for longer than ociosidade gives
          // way. At the default 120 s, one last heard 121 s ago is replaced, one heard exactly 120
          // s ago is not.
          auto velho = std::find_if(par->registros.begin(), par->registros.end(),
                                    [&](const Registro& r) { return agora - r.ultimo > opcoes.ociosidade; });
          if (velho == par->registros.end()) {
            ++estatisticas.recusados;
            return;
          }
          *velho = {origem, agora};
        }
        // Counts takeovers as well as first admissions; a source already known adds nothing.
        ++estatisticas.registros;
        // Looked up afresh, as the entry was just appended or overwritten and meu is still null.
        for (auto& r : par->registros)
          if (r.origem == origem) meu = &r;
      }
      meu->ultimo = agora;
      // With a single registration destino stays empty, and the payload is dropped below without
      // touching a counter.
      for (auto& r : par->registros)
        if (r.origem != origem) destino = r.origem;
    }
    if (n == kTamanhoDoToken || !destino) return;
    {
      std::lock_guard g(mutex);
      ++estatisticas.encaminhados;
    }
    // The payload is copied because the next receive reuses the buffer; the handler holds the copy
    // until the send completes.
    auto dados = std::make_shared<std::vector<std::uint8_t>>(buffer.begin() + kTamanhoDoToken, buffer.begin() + n);
    socket.async_send_to(asio::buffer(*dados), *destino,
                         [self = shared_from_this(), dados](boost::system::error_code, std::size_t) {});
  }

  udp::socket socket;
  OpcoesDoRelay opcoes;
  // Random for each relay, so a sender cannot work out which tokens share an index.
  std::array<std::uint8_t, crypto_shorthash_KEYBYTES> chave{};
  std::array<std::uint8_t, kTamanhoDoBuffer> buffer{};
  udp::endpoint origem;
  mutable std::mutex mutex;
  std::unordered_map<std::uint64_t, Par> pares;
  EstatisticasDoRelay estatisticas;
};

std::expected<std::unique_ptr<RelayUdp>, ErroDoRelay> RelayUdp::abrir(asio::io_context& contexto,
                                                                      const proto::EnderecoSocket& local,
                                                                      OpcoesDoRelay opcoes) {
  // A negative result is the only failure; sodium_init returns 1 when the library was already set
  // up.
  if (sodium_init() < 0) return std::unexpected(ErroDoRelay{"não foi possível iniciar o gerador aleatório"});
  auto estado = std::make_shared<Estado>(contexto, opcoes);
  auto endpoint = proto::para_endpoint(local);
  boost::system::error_code erro;
  estado->socket.open(endpoint.protocol(), erro);
  // Has to be set between open and bind.
  if (!erro && !local.ip.eh_v4()) estado->socket.set_option(asio::ip::v6_only(true), erro);
  if (!erro) estado->socket.bind(endpoint, erro);
  if (erro)
    return std::unexpected(
        ErroDoRelay{fmt::format("não foi possível abrir o relay em {}: {}", local.para_texto(), erro.message())});
  // Read back from the socket, as port 0 lets the system choose.
  auto ligado = proto::de_endpoint(estado->socket.local_endpoint(erro));
  asio::post(estado->socket.get_executor(), [estado] { estado->receber(); });
  return std::unique_ptr<RelayUdp>(new RelayUdp(estado, ligado));
}

RelayUdp::~RelayUdp() {
  // The close is posted to the strand so that it cannot overlap a handler. It makes the pending
  // receive end with operation_aborted, which stops the loop.
  asio::post(estado_->socket.get_executor(), [estado = estado_] {
    boost::system::error_code ignorado;
    estado->socket.close(ignorado);
  });
}

proto::TokenDeRelay RelayUdp::emitir_token() {
  std::lock_guard g(estado_->mutex);
  for (;;) {
    proto::TokenDeRelay token;
    randombytes_buf(token.bytes_mut().data(), kTamanhoDoToken);
    auto i = estado_->indice(token.bytes());
    // An index already in use means a new draw, because the map holds one pair per index.
    if (estado_->pares.contains(i)) continue;
    auto copia = token.clonar();
    estado_->pares.emplace(i, Par{std::move(copia), {}});
    return token;
  }
}

void RelayUdp::revogar(const proto::TokenDeRelay& token) {
  std::lock_guard g(estado_->mutex);
  // The full comparison comes first, so an unknown token that happens to share an index cannot
  // erase another session's pair.
  if (estado_->achar(token.bytes())) estado_->pares.erase(estado_->indice(token.bytes()));
}

std::size_t RelayUdp::registrados(const proto::TokenDeRelay& token) const {
  std::lock_guard g(estado_->mutex);
  auto* par = estado_->achar(token.bytes());
  return par ? par->registros.size() : 0;
}

EstatisticasDoRelay RelayUdp::estatisticas() const {
  std::lock_guard g(estado_->mutex);
  return estado_->estatisticas;
}

}  // namespace qor::signal
