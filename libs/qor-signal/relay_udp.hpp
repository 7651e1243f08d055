#pragma once
// The UDP relay of the QUIC relay path. Peers send datagrams that begin with
// their session's 8-byte relay token; the first two source addresses seen
// with a token are its two registrations, and whatever else one of them
// sends with that token goes, without the token, to the other. Only tokens
// the signalling server had the relay issue (and has not revoked) are
// served; everything else is dropped.
//
// Tokens are drawn at random, looked up by a keyed hash and compared in
// constant time. A registration silent for longer than `ociosidade` may be
// taken over by a new source (a peer whose NAT mapping changed).
//
// Runs on the given context until destroyed; destroy it before the context.
// `emitir_token`, `revogar` and the counters may be called from any thread.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "qor-proto/endereco.hpp"
#include "qor-proto/token_de_relay.hpp"

namespace boost::asio {
class io_context;
}

namespace qor::signal {

struct ErroDoRelay {
  std::string mensagem;
  std::string texto() const { return mensagem; }
};

struct EstatisticasDoRelay {
  std::uint64_t registros = 0;    // sources admitted under a token
  std::uint64_t encaminhados = 0; // datagrams passed on to the other registration
  std::uint64_t recusados = 0;    // unknown token, or a third source
};

struct OpcoesDoRelay {
  std::chrono::steady_clock::duration ociosidade = std::chrono::seconds(120);
};

class RelayUdp {
 public:
  // Binds `local` (port 0 picks a free one) and starts forwarding.
  static std::expected<std::unique_ptr<RelayUdp>, ErroDoRelay> abrir(boost::asio::io_context& contexto,
                                                                     const proto::EnderecoSocket& local,
                                                                     OpcoesDoRelay opcoes = {});
  ~RelayUdp();
  RelayUdp(const RelayUdp&) = delete;
  RelayUdp& operator=(const RelayUdp&) = delete;

  proto::EnderecoSocket endereco_local() const { return local_; }
  // A fresh token for one session, served from now on.
  proto::TokenDeRelay emitir_token();
  // The session ended: its token and registrations are forgotten.
  void revogar(const proto::TokenDeRelay& token);
  // How many sources are registered under a token (0 for an unknown one).
  std::size_t registrados(const proto::TokenDeRelay& token) const;
  EstatisticasDoRelay estatisticas() const;

 private:
  struct Estado;
  RelayUdp(std::shared_ptr<Estado> estado, proto::EnderecoSocket local) : estado_(std::move(estado)), local_(local) {}
  std::shared_ptr<Estado> estado_;
  proto::EnderecoSocket local_;
};

}  // namespace qor::signal
