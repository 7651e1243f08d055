#pragma once
// The signalling server's state: the connections, the peers registered on
// them and the sessions between peers. It reads typed client messages and
// answers with typed server messages through each connection's output; it
// owns no socket and no timer (time comes in as an argument), so the
// WebSocket handler drives it and tests can drive it with a fake clock.
//
// A connection: opened -> registered (hello accepted: welcome) -> closed.
// A session:
//   requested (connection_request sent to the target)
//     -> refused (connection_response false, session_closed "rejected"): gone
//     -> accepted (connection_response true): relays pass between the two
//   accepted -> suspended (a member's connection ended and both declared they
//               can resume: session_suspended to the other, the grace runs)
//   suspended -> accepted (the absent member's resume with its token:
//               resumed to it, peer_resumed to the other)
//   any -> gone (disconnect: "requested"; a member's connection ended
//               without a resume to wait for, or the grace ran out:
//               "peer_gone"); each end reaches encerrar_sessao.
//
// Thread-safe: every entry point takes the registry's one mutex. Outputs,
// the session log and the relay's authorisation are called with it held and
// must neither block nor call back into the registry.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qor-proto/client_message.hpp"
#include "qor-proto/endereco.hpp"
#include "qor-proto/erros_do_servidor.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/server_message.hpp"
#include "qor-proto/texto_secreto.hpp"
#include "qor-proto/token_de_relay.hpp"
#include "qor-signal/avisos_por_origem.hpp"
#include "qor-signal/limitador_por_ip.hpp"
#include "qor-signal/registro_de_sessoes.hpp"

namespace qor::signal {

inline constexpr std::string_view kAlvoServidor = "qor_signal::servidor";

using Instante = std::chrono::steady_clock::time_point;
using IdDaConexao = std::uint64_t;

// Where one connection's messages go. `enviar` only queues; `encerrar` asks
// for the connection to end once what was queued has gone out.
class SaidaDaConexao {
 public:
  virtual ~SaidaDaConexao() = default;
  virtual void enviar(const proto::ServerMessage& m) = 0;
  virtual void encerrar() = 0;
};

// The UDP relay's tokens: each session gets a fresh one that the relay
// serves until the session ends. Without a relay the registry draws the
// token itself.
class TokensDoRelay {
 public:
  virtual ~TokensDoRelay() = default;
  virtual proto::TokenDeRelay emitir() = 0;
  virtual void revogar(const proto::TokenDeRelay& token) = 0;
};

// The services announced in a connection's welcome. They depend on the
// connection: a server listening on every interface announces the address
// the client reached it at.
struct ServicosAnunciados {
  std::optional<proto::EnderecoSocket> rendezvous;
  std::optional<proto::EnderecoSocket> rendezvous_v6;
  std::optional<proto::EnderecoSocket> relay;
};

// A token bucket per client address: capacity and refill per second.
struct Taxa {
  double capacidade = 0;
  double por_segundo = 0;
};

struct LimitesDeTaxa {
  Taxa conexoes_novas{30, 2};
  // Per kind of message, shared by every connection from one address.
  Taxa hello{30, 2};
  Taxa connect{20, 2};
  Taxa relay{2000, 500};  // candidate exchanges come in bursts
  Taxa respond{20, 2};
  Taxa resume{20, 2};
  Taxa disconnect{20, 2};
  Taxa ping{60, 10};
  Taxa login{10, 0.5};
  Taxa enroll{10, 0.5};
  Taxa presence{20, 2};
};

struct ConfigDoRegistro {
  std::vector<proto::IceServer> ice_servers;
  std::chrono::seconds carencia{1800};  // how long a suspended session waits for its absent member
  LimitesDeTaxa limites;
  // Connection requests one target may have waiting for its answer; more are
  // refused, so a flood aimed at one peer never fills that peer's output.
  std::size_t pedidos_pendentes_por_alvo = 8;
  // Whole Unix seconds, for the session log.
  std::function<std::uint64_t()> relogio_unix;
};

class Registry {
 public:
  struct Membro {
    proto::PeerId peer;
    std::optional<IdDaConexao> conexao;  // none while away
    std::optional<proto::TextoSecreto> token_de_retomada;
  };
  struct Sessao {
    proto::SessionId numero;
    Membro iniciador;
    Membro alvo;
    std::optional<proto::EnderecoIp> ip_de;
    std::uint64_t inicio = 0;  // Unix seconds
    bool aceita = false;
    proto::TokenDeRelay token_de_relay;
    std::optional<Instante> suspensa_ate;

    bool retomavel() const { return iniciador.token_de_retomada && alvo.token_de_retomada; }
  };

  explicit Registry(ConfigDoRegistro config = {});
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Attach before serving; kept for the registry's lifetime.
  void com_registro(std::shared_ptr<RegistroDeSessoes> registro);
  void com_relay(std::shared_ptr<TokensDoRelay> relay);

  // A new WebSocket connection from `ip`. Over the address's rate of new
  // connections it is refused at once (error, then the end).
  IdDaConexao abrir_conexao(const proto::EnderecoIp& ip, ServicosAnunciados servicos,
                            std::shared_ptr<SaidaDaConexao> saida, Instante agora);
  void receber(IdDaConexao c, proto::ClientMessage m, Instante agora);
  // A frame that does not read as a client message.
  void ilegivel(IdDaConexao c);
  // The connection ended; its sessions are suspended or closed.
  void fechar_conexao(IdDaConexao c, Instante agora);
  // Ends the suspended sessions whose grace ran out.
  void varrer(Instante agora);

  // Called as a session ends with its end reason, at `agora_unix`; hands the
  // record to the session log when there is one.
  void encerrar_sessao(const Sessao& s, std::string_view motivo, std::uint64_t agora_unix);

  std::size_t conexoes() const;
  std::size_t peers_online() const;
  std::size_t sessoes() const;

 private:
  struct Conexao {
    proto::EnderecoIp ip;
    ServicosAnunciados servicos;
    std::shared_ptr<SaidaDaConexao> saida;
    std::optional<proto::PeerId> peer;
    bool retomada = false;
    std::set<std::uint64_t> sessoes;
  };
  struct Limitadores;

  void registrar(IdDaConexao id, Conexao& c, proto::ClientMessage::Hello& m);
  void pedir_conexao(IdDaConexao id, Conexao& c, proto::ClientMessage::Connect& m, Instante agora);
  void responder(IdDaConexao id, Conexao& c, const proto::ClientMessage::Respond& m);
  void repassar(IdDaConexao id, Conexao& c, proto::ClientMessage::Relay& m);
  void retomar(IdDaConexao id, Conexao& c, const proto::ClientMessage::Resume& m, Instante agora);
  void desconectar(IdDaConexao id, Conexao& c, const proto::ClientMessage::Disconnect& m);
  void presenca(Conexao& c, const proto::ClientMessage::Presence& m);

  void recusar(Conexao& c, proto::Recusa r);
  void enviar_ao_membro(const Membro& m, proto::ServerMessage msg);
  void fim_da_sessao(std::map<std::uint64_t, Sessao>::iterator it, std::string_view motivo);
  proto::TokenDeRelay sortear_token_de_relay() const;
  proto::PeerId sortear_id_livre() const;

  ConfigDoRegistro config_;
  mutable std::mutex mutex_;
  std::shared_ptr<RegistroDeSessoes> registro_;
  std::shared_ptr<TokensDoRelay> relay_;
  std::unique_ptr<Limitadores> limitadores_;
  AvisosPorOrigem avisos_de_taxa_;
  AvisosPorOrigem avisos_de_conexoes_;
  AvisosPorOrigem avisos_de_pedidos_;
  IdDaConexao proxima_conexao_ = 1;
  std::uint64_t proxima_sessao_ = 1;
  std::unordered_map<IdDaConexao, Conexao> conexoes_;
  std::unordered_map<proto::PeerId, IdDaConexao> online_;
  std::map<std::uint64_t, Sessao> sessoes_;
};

}  // namespace qor::signal
