#pragma once
// For tests: the host side of a session scripted from the transport's own
// pieces, as the agent runs it: its signalling client (hello with resume
// set), the answer to the connection request (accept, refuse, or none), the
// QUIC host side when the server announced a rendezvous (or a `quic_desistiu`
// on demand, or after QUIC failed) else the WebRTC answering side, the key
// exchange as side B with its own password, and then an echo of every
// control message. On `PeerResumed` it starts a fresh set-up, as the agent
// rebuilds its media. What it sees reaches the test as observations, which
// the test awaits with a deadline.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-proto/peer_id.hpp"

namespace qor::viewer::teste {

inline const proto::PeerId kIdDoHost = *proto::PeerId::novo(987654321);

enum class Resposta { Aceitar, Recusar, Silencio };

struct RoteiroDoHost {
  std::string url;
  std::string senha;
  Resposta resposta = Resposta::Aceitar;
  // Gives QUIC up at once with `quic_desistiu` and goes to WebRTC.
  bool desistir_do_quic = false;
};

// The fingerprints one key exchange of the host was bound to.
struct VinculoDoHost {
  std::string fp_host;
  std::string fp_viewer;
};

class HostRoteirizado {
 public:
  HostRoteirizado() = default;
  ~HostRoteirizado();
  HostRoteirizado(const HostRoteirizado&) = delete;
  HostRoteirizado& operator=(const HostRoteirizado&) = delete;
  // Connects to the server first; the host is registered when this returns
  // true.
  boost::asio::awaitable<bool> iniciar(const boost::asio::any_io_executor& ex, const RoteiroDoHost& roteiro);

  // Reads observations until one holds `trecho`, for at most `espera`;
  // every one read is kept.
  boost::asio::awaitable<bool> esperar(std::string_view trecho, std::chrono::steady_clock::duration espera);
  // Observations read so far holding `trecho`; drain first with `esperar`.
  std::size_t vistas(std::string_view trecho) const;
  std::vector<VinculoDoHost> vinculos() const;
  // Kills the running round's QUIC connection (code 1), as a lost path
  // would; false when none is up.
  bool derrubar_transporte();

  struct Estado;

 private:
  std::shared_ptr<Estado> estado_;
  Receptor<std::string> observacoes_;
  std::vector<std::string> lidas_;
  Tarefa laco_;
};

}  // namespace qor::viewer::teste
