/*
 * Keeps track of signalling connections, the peer IDs they hold and the sessions between pairs of
 * them, and passes messages from one side to the other. A connection enters through
 * `abrir_conexao`, gains an ID with its first Hello, and from then on `receber` sends each message
 * to the handler for its type. The maps `conexoes_`, `online_` and `sessoes_` refer to one another
 * by number, so a change to one usually needs its counterpart under the same hold of `mutex_`.
 * Sessions leave through `fim_da_sessao`, whether refused, disconnected, abandoned or expired in
 * `varrer`, which the owner has to call for waits to end.
 */
#include "qor-signal/registry.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "qor-base/hex.hpp"
#include "qor-base/log.hpp"
#include "qor-base/segredo.hpp"

namespace qor::signal {

namespace {

// Of the IDs a presence request lists, only the first ones are looked up.
constexpr std::size_t kMaximoDaPresenca = 32;

void bytes_aleatorios(std::span<std::uint8_t> destino) {
  // The system's secure source; without it no token can be issued safely.
  if (RAND_bytes(destino.data(), static_cast<int>(destino.size())) != 1) std::abort();
}

// The token is the hex text of 16 random bytes, 32 characters. The raw bytes are passed to
// `apagar_memoria` once encoded, so that the secret text is the copy that lives on.
proto::TextoSecreto sortear_token_de_retomada() {
  std::array<std::uint8_t, 16> b;
  bytes_aleatorios(b);
  proto::TextoSecreto t(hex::codificar(b));
  apagar_memoria(b.data(), b.size());
  return t;
}

std::uint64_t agora_unix_do_sistema() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives a negative count, which would turn into a huge number when made
  // unsigned; it becomes 0.
  return s.count() < 0 ? 0 : static_cast<std::uint64_t>(s.count());
}

proto::ServerMessage msg(auto corpo) { return proto::ServerMessage{std::move(corpo)}; }

}  // namespace

struct Registry::Limitadores {
  // `receber` picks a limiter by the variant's index, so these entries must follow the variant's
  // order. A new message type without an entry does not compile, because LimitadorPorIp has no
  // default constructor, but two swapped entries do compile and apply each other's limits.
  explicit Limitadores(const LimitesDeTaxa& l)
      : conexoes_novas(l.conexoes_novas.capacidade, l.conexoes_novas.por_segundo),
        por_tipo{{
            {l.hello.capacidade, l.hello.por_segundo},
            {l.connect.capacidade, l.connect.por_segundo},
            {l.relay.capacidade, l.relay.por_segundo},
            {l.respond.capacidade, l.respond.por_segundo},
            {l.resume.capacidade, l.resume.por_segundo},
            {l.disconnect.capacidade, l.disconnect.por_segundo},
            {l.ping.capacidade, l.ping.por_segundo},
            {l.login.capacidade, l.login.por_segundo},
            {l.enroll.capacidade, l.enroll.por_segundo},
            {l.presence.capacidade, l.presence.por_segundo},
        }} {}
  LimitadorPorIp conexoes_novas;
  // In the order of ClientMessage's variants.
  std::array<LimitadorPorIp, std::variant_size_v<decltype(proto::ClientMessage::v)>> por_tipo;
};

// `limitadores_` is built from `config_`, not from the moved-from parameter, so `config_` has to
// stay declared before it in the class.
Registry::Registry(ConfigDoRegistro config)
    : config_(std::move(config)), limitadores_(std::make_unique<Limitadores>(config_.limites)) {
  if (!config_.relogio_unix) config_.relogio_unix = agora_unix_do_sistema;
}

// Defined here because the unique_ptr can only destroy Limitadores where that type is complete.
Registry::~Registry() = default;

void Registry::com_registro(std::shared_ptr<RegistroDeSessoes> registro) {
  std::lock_guard g(mutex_);
  registro_ = std::move(registro);
}

// `fim_da_sessao` revokes a token at whichever relay is attached by then, so attach the relay
// before the first session is created and keep it for the registry's life.
void Registry::com_relay(std::shared_ptr<TokensDoRelay> relay) {
  std::lock_guard g(mutex_);
  relay_ = std::move(relay);
}

IdDaConexao Registry::abrir_conexao(const proto::EnderecoIp& ip, ServicosAnunciados servicos,
                                    std::shared_ptr<SaidaDaConexao> saida, Instante agora) {
  std::lock_guard g(mutex_);
  IdDaConexao id = proxima_conexao_++;
  // A refused connection still uses up a number but never enters `conexoes_`. The caller may go on
  // using the returned number: `receber`, `ilegivel` and `fechar_conexao` find nothing under it
  // and return.
  if (!limitadores_->conexoes_novas.permitir(ip, agora)) {
    // The refusal applies each time, while the log line is written only when `contar` gives back a
    // count.
    if (auto n = avisos_de_conexoes_.contar(ip))
      QOR_LOG_WARN(kAlvoServidor, "conexões novas demais deste endereço", log::campo("ip", ip.para_texto()),
                   log::campo("vezes", *n));
    saida->enviar(msg(proto::erro_de_conexoes_demais()));
    saida->encerrar();
    return id;
  }
  conexoes_.emplace(id, Conexao{ip, std::move(servicos), std::move(saida), std::nullopt, false, {}});
  return id;
}

// Sends the error and leaves the connection open. Callers add `encerrar` when the peer has not
// registered yet; a registered peer may carry on after a refusal.
void Registry::recusar(Conexao& c, proto::Recusa r) { c.saida->enviar(msg(proto::erro_do_servidor(r))); }

// The lock is held for the whole message, and the handlers called from here rely on it: they keep
// references into the maps and do not lock for themselves.
void Registry::receber(IdDaConexao id, proto::ClientMessage m, Instante agora) {
  std::lock_guard g(mutex_);
  auto it = conexoes_.find(id);
  if (it == conexoes_.end()) return;
  Conexao& c = it->second;

  // Buckets belong to the address and not to the connection, so clients sharing one address share
  // its allowance for each type. The charge comes before the Hello check, so messages from
  // unregistered connections count too.
  if (!limitadores_->por_tipo[m.v.index()].permitir(c.ip, agora)) {
    auto tipo = proto::nome_do_tipo(m);
    if (auto n = avisos_de_taxa_.contar(c.ip))
      QOR_LOG_WARN(kAlvoServidor, "cliente acima do limite de taxa", log::campo("ip", c.ip.para_texto()),
                   log::campo("tipo", tipo), log::campo("vezes", *n));
    c.saida->enviar(msg(proto::erro_de_limite_de_taxa(tipo)));
    c.saida->encerrar();
    return;
  }

  if (!c.peer) {
    if (auto* hello = std::get_if<proto::ClientMessage::Hello>(&m.v)) {
      registrar(id, c, *hello);
    } else {
      recusar(c, proto::Recusa::PrimeiraNaoEhHello);
      c.saida->encerrar();
    }
    return;
  }

  std::visit(
      [&](auto& corpo) {
        using T = std::decay_t<decltype(corpo)>;
        if constexpr (std::is_same_v<T, proto::ClientMessage::Hello>) {
          recusar(c, proto::Recusa::HelloRepetido);
        } else if constexpr (std::is_same_v<T, proto::ClientMessage::Connect>) {
          pedir_conexao(id, c, corpo, agora);
        } else if constexpr (std::is_same_v<T, proto::ClientMessage::Relay>) {
          repassar(id, c, corpo);
        } else if constexpr (std::is_same_v<T, proto::ClientMessage::Respond>) {
          responder(id, c, corpo);
        } else if constexpr (std::is_same_v<T, proto::ClientMessage::Resume>) {
          retomar(id, c, corpo, agora);
        } else if constexpr (std::is_same_v<T, proto::ClientMessage::Disconnect>) {
          desconectar(id, c, corpo);
        } else if constexpr (std::is_same_v<T, proto::ClientMessage::Ping>) {
          c.saida->enviar(msg(proto::ServerMessage::Pong{}));
        } else if constexpr (std::is_same_v<T, proto::ClientMessage::Login> ||
                             std::is_same_v<T, proto::ClientMessage::Enroll>) {
          // This registry has no accounts to check against, so both account messages get the same
          // refusal and the connection stays open.
          recusar(c, proto::Recusa::SemContas);
        } else {
          presenca(c, corpo);
        }
      },
      m.v);
}

void Registry::ilegivel(IdDaConexao id) {
  std::lock_guard g(mutex_);
  auto it = conexoes_.find(id);
  if (it == conexoes_.end()) return;
  Conexao& c = it->second;
  if (!c.peer) {
    recusar(c, proto::Recusa::PrimeiraNaoEhHello);
    c.saida->encerrar();
    return;
  }
  recusar(c, proto::Recusa::Indecifravel);
}

proto::PeerId Registry::sortear_id_livre() const {
  // 900 million IDs: a free one comes at the first draw but on a full server.
  for (;;) {
    auto id = proto::PeerId::aleatorio();
    if (!online_.contains(id)) return id;
  }
}

void Registry::registrar(IdDaConexao id, Conexao& c, proto::ClientMessage::Hello& m) {
  if (m.protocol_version != proto::kVersaoDoProtocolo) {
    recusar(c, proto::Recusa::VersaoNaoSuportada);
    c.saida->encerrar();
    return;
  }
  proto::PeerId peer;
  // Without a wished-for ID the peer gets a random free one. Either way the version was checked
  // first, so a client that is turned away never occupies an ID.
  if (m.desired_id) {
    // An ID online elsewhere is not taken over: the newcomer is refused.
    if (online_.contains(*m.desired_id)) {
      QOR_LOG_INFO(kAlvoServidor, "ID pedido já está online", log::campo("id", m.desired_id->para_texto()));
      recusar(c, proto::Recusa::IdOcupado);
      c.saida->encerrar();
      return;
    }
    peer = *m.desired_id;
  } else {
    peer = sortear_id_livre();
  }
  // The two sides of the registration are set together: `online_` leads from ID to connection and
  // `c.peer` back again. `fechar_conexao` needs both to free the ID.
  online_.emplace(peer, id);
  c.peer = peer;
  c.retomada = m.retomada;

  proto::ServerMessage::Welcome w;
  w.assigned_id = peer;
  w.ice_servers = config_.ice_servers;
  w.rendezvous = c.servicos.rendezvous;
  w.rendezvous_v6 = c.servicos.rendezvous_v6;
  w.relay = c.servicos.relay;
  w.presenca = true;
  c.saida->enviar(msg(std::move(w)));
  QOR_LOG_DEBUG(kAlvoServidor, "peer registrado", log::campo("id", peer.para_texto()),
                log::campo("ip", c.ip.para_texto()));
}

proto::TokenDeRelay Registry::sortear_token_de_relay() const {
  for (;;) {
    proto::TokenDeRelay t;
    bytes_aleatorios(t.bytes_mut());
    bool repetido = false;
    // Only live sessions are compared, since a token has to tell apart just those that exist at
    // the same time.
    for (const auto& [_, s] : sessoes_)
      repetido = repetido || std::ranges::equal(s.token_de_relay.bytes(), t.bytes());
    if (!repetido) return t;
  }
}

void Registry::pedir_conexao(IdDaConexao id, Conexao& c, proto::ClientMessage::Connect& m, Instante) {
  if (m.target == *c.peer) return recusar(c, proto::Recusa::ConectarEmSiMesmo);
  auto alvo = online_.find(m.target);
  if (alvo == online_.end()) return recusar(c, proto::Recusa::PeerOffline);
  // `at` relies on two invariants: an ID in `online_` has an open connection, and a number in a
  // connection's `sessoes` has a live session. `fechar_conexao` and `fim_da_sessao` keep them by
  // removing both ends under one lock.
  Conexao& destino = conexoes_.at(alvo->second);
  std::size_t pendentes = 0;
  for (std::uint64_t n : destino.sessoes) {
    const Sessao& s = sessoes_.at(n);
    // Only unanswered requests aimed at this target count. With a limit of 3, three of them refuse
    // a fourth, while accepted sessions and requests the target itself sent to others take no
    // place.
    if (!s.aceita && s.alvo.conexao == alvo->second) ++pendentes;
  }
  if (pendentes >= config_.pedidos_pendentes_por_alvo) {
    if (auto n = avisos_de_pedidos_.contar(c.ip))
      QOR_LOG_WARN(kAlvoServidor, "pedidos de conexão pendentes demais para o alvo; recusado",
                   log::campo("ip", c.ip.para_texto()), log::campo("para", m.target.para_texto()),
                   log::campo("vezes", *n));
    c.saida->enviar(msg(proto::erro_de_alvo_ocupado()));
    return;
  }

  std::uint64_t numero = proxima_sessao_++;
  Sessao s;
  s.numero = proto::SessionId{numero};
  s.iniciador = Membro{*c.peer, id, std::nullopt};
  s.alvo = Membro{m.target, alvo->second, std::nullopt};
  s.ip_de = c.ip;
  s.inicio = config_.relogio_unix();
  s.token_de_relay = relay_ ? relay_->emitir() : sortear_token_de_relay();
  // Resumption needs both clients to support it, so the tokens are issued as a pair or not at all.
  // Each member gets its own: the target's travels in the request, the initiator's in the
  // acceptance.
  if (c.retomada && destino.retomada) {
    s.iniciador.token_de_retomada = sortear_token_de_retomada();
    s.alvo.token_de_retomada = sortear_token_de_retomada();
  }

  // The request is filled in before `s` is moved into the map, since it copies the number and
  // tokens from it.
  proto::ServerMessage::ConnectionRequest pedido;
  pedido.session = s.numero;
  pedido.from = *c.peer;
  pedido.from_addr = c.ip;
  pedido.transportes = std::move(m.transportes);
  pedido.codecs = std::move(m.codecs);
  pedido.relay_token = proto::texto_do_token_de_relay(s.token_de_relay);
  pedido.retomada = s.alvo.token_de_retomada;

  c.sessoes.insert(numero);
  destino.sessoes.insert(numero);
  sessoes_.emplace(numero, std::move(s));
  destino.saida->enviar(msg(std::move(pedido)));
  QOR_LOG_INFO(kAlvoServidor, "pedido de conexão", log::campo("sessao", numero),
               log::campo("de", c.peer->para_texto()), log::campo("para", m.target.para_texto()));
}

void Registry::responder(IdDaConexao id, Conexao& c, const proto::ClientMessage::Respond& m) {
  auto it = sessoes_.find(m.session.valor);
  if (it == sessoes_.end()) return recusar(c, proto::Recusa::SessaoDesconhecida);
  Sessao& s = it->second;
  // Checked by connection and not by peer ID, so the initiator cannot accept its own request.
  if (s.alvo.conexao != id) return recusar(c, proto::Recusa::SoOAlvoResponde);
  // The target answers once; a repeated answer changes nothing.
  if (s.aceita) return;

  proto::ServerMessage::ConnectionResponse r;
  r.session = s.numero;
  r.accepted = m.accepted;
  r.relay_token = proto::texto_do_token_de_relay(s.token_de_relay);
  if (!m.accepted) {
    // The initiator gets the negative answer first and the close after it. Both must be sent
    // before `fim_da_sessao`, which erases the session that `s` refers to.
    enviar_ao_membro(s.iniciador, msg(std::move(r)));
    enviar_ao_membro(s.iniciador, msg(proto::ServerMessage::SessionClosed{s.numero, proto::CloseReason::Rejected}));
    fim_da_sessao(it, "recusada");
    return;
  }
  s.aceita = true;
  r.retomada = s.iniciador.token_de_retomada;
  enviar_ao_membro(s.iniciador, msg(std::move(r)));
  QOR_LOG_INFO(kAlvoServidor, "sessão aceita", log::campo("sessao", s.numero.valor));
}

void Registry::repassar(IdDaConexao id, Conexao& c, proto::ClientMessage::Relay& m) {
  auto it = sessoes_.find(m.session.valor);
  if (it == sessoes_.end()) return recusar(c, proto::Recusa::SessaoDesconhecida);
  Sessao& s = it->second;
  // The sender is matched by its connection; null means it is on neither side of the session.
  const Membro* outro = s.iniciador.conexao == id ? &s.alvo : s.alvo.conexao == id ? &s.iniciador : nullptr;
  if (!outro) return recusar(c, proto::Recusa::RemetenteForaDaSessao);
  if (!s.aceita) return recusar(c, proto::Recusa::SessaoNaoAceita);
  // While the other member is away its payloads have nowhere to go.
  proto::ServerMessage repasse{proto::ServerMessage::Relay{}};
  auto& corpo = std::get<proto::ServerMessage::Relay>(repasse.v);
  corpo.session = s.numero;
  corpo.payload = std::move(m.payload);
  enviar_ao_membro(*outro, std::move(repasse));
}

void Registry::desconectar(IdDaConexao id, Conexao& c, const proto::ClientMessage::Disconnect& m) {
  auto it = sessoes_.find(m.session.valor);
  if (it == sessoes_.end()) return recusar(c, proto::Recusa::SessaoDesconhecida);
  Sessao& s = it->second;
  const Membro* outro = s.iniciador.conexao == id ? &s.alvo : s.alvo.conexao == id ? &s.iniciador : nullptr;
  if (!outro) return recusar(c, proto::Recusa::RemetenteForaDaSessao);
  // Either member may end the session, even before it is accepted, which lets an initiator
  // withdraw a request. The member who asked gets no message back.
  enviar_ao_membro(*outro, msg(proto::ServerMessage::SessionClosed{s.numero, proto::CloseReason::Requested}));
  fim_da_sessao(it, "normal");
}

void Registry::retomar(IdDaConexao id, Conexao& c, const proto::ClientMessage::Resume& m, Instante agora) {
  auto it = sessoes_.find(m.session.valor);
  // Must come before the comparisons below, which dereference both tokens.
  if (it == sessoes_.end() || !it->second.aceita || !it->second.retomavel())
    return recusar(c, proto::Recusa::NadaARetomar);
  Sessao& s = it->second;
  // Both tokens are compared, in constant time, whichever matches.
  bool do_iniciador = *s.iniciador.token_de_retomada == m.token;
  bool do_alvo = *s.alvo.token_de_retomada == m.token;
  if (!do_iniciador && !do_alvo) return recusar(c, proto::Recusa::NadaARetomar);
  Membro& volta = do_iniciador ? s.iniciador : s.alvo;
  Membro& outro = do_iniciador ? s.alvo : s.iniciador;
  // One connection may not hold both sides of a session; relaying and closing tell the members
  // apart by connection number.
  if (outro.conexao == id) return recusar(c, proto::Recusa::NadaARetomar);

  // An older connection of the same member, not yet seen gone, gives the session up.
  if (volta.conexao && *volta.conexao != id) {
    // If the old connection kept this number, its later `fechar_conexao` would match neither
    // member by connection, fall through to the target and mark the wrong side as gone.
    if (auto antiga = conexoes_.find(*volta.conexao); antiga != conexoes_.end())
      antiga->second.sessoes.erase(s.numero.valor);
  }
  volta.conexao = id;
  // The token, not the ID, proves who is returning, so a member may come back under a new ID; the
  // other side and the session log then see that one.
  volta.peer = *c.peer;
  c.sessoes.insert(s.numero.valor);

  c.saida->enviar(msg(proto::ServerMessage::Resumed{s.numero, proto::texto_do_token_de_relay(s.token_de_relay),
                                                    outro.peer}));
  // With both members present the wait is over. If the other is still away its deadline stands,
  // and the returning member learns the seconds left: with a 60 s wait begun 20 s ago, 40. A
  // deadline already past but not yet swept gives 0.
  if (outro.conexao) {
    s.suspensa_ate.reset();
    enviar_ao_membro(outro, msg(proto::ServerMessage::PeerResumed{s.numero, volta.peer}));
  } else if (s.suspensa_ate) {
    auto resta = std::chrono::duration_cast<std::chrono::seconds>(*s.suspensa_ate - agora).count();
    c.saida->enviar(
        msg(proto::ServerMessage::SessionSuspended{s.numero, resta > 0 ? static_cast<std::uint64_t>(resta) : 0}));
  }
  QOR_LOG_INFO(kAlvoServidor, "sessão retomada", log::campo("sessao", s.numero.valor),
               log::campo("id", volta.peer.para_texto()));
}

// The answer keeps the order of the request and simply leaves out the IDs that are not online.
void Registry::presenca(Conexao& c, const proto::ClientMessage::Presence& m) {
  proto::ServerMessage::Presence r;
  for (std::size_t i = 0; i < m.targets.size() && i < kMaximoDaPresenca; ++i)
    if (online_.contains(m.targets[i])) r.online.push_back(m.targets[i]);
  c.saida->enviar(msg(std::move(r)));
}

// A member who is away is skipped in silence, so callers can notify both sides without checking
// who is present.
void Registry::enviar_ao_membro(const Membro& m, proto::ServerMessage mensagem) {
  if (!m.conexao) return;
  auto it = conexoes_.find(*m.conexao);
  if (it != conexoes_.end()) it->second.saida->enviar(mensagem);
}

// Callers send their closing messages first, because the last step erases the session and makes
// both `it` and any reference to it invalid. The members' own lists are cleared before that, so
// none keeps a dead number.
void Registry::fim_da_sessao(std::map<std::uint64_t, Sessao>::iterator it, std::string_view motivo) {
  Sessao& s = it->second;
  for (const Membro* m : {&s.iniciador, &s.alvo})
    if (m->conexao)
      if (auto c = conexoes_.find(*m->conexao); c != conexoes_.end()) c->second.sessoes.erase(s.numero.valor);
  if (relay_) relay_->revogar(s.token_de_relay);
  QOR_LOG_INFO(kAlvoServidor, "sessão encerrada", log::campo("sessao", s.numero.valor), log::campo("fim", motivo));
  encerrar_sessao(s, motivo, config_.relogio_unix());
  sessoes_.erase(it);
}

void Registry::fechar_conexao(IdDaConexao id, Instante agora) {
  std::lock_guard g(mutex_);
  auto it = conexoes_.find(id);
  if (it == conexoes_.end()) return;
  // The connection is taken out of the map before its sessions are walked. `fim_da_sessao` then
  // edits only connections still in the map, and the list being looped over does not change
  // underneath.
  Conexao c = std::move(it->second);
  conexoes_.erase(it);
  if (c.peer) {
    auto o = online_.find(*c.peer);
    if (o != online_.end() && o->second == id) online_.erase(o);
  }
  for (std::uint64_t numero : c.sessoes) {
    auto s_it = sessoes_.find(numero);
    if (s_it == sessoes_.end()) continue;
    Sessao& s = s_it->second;
    Membro& saiu = s.iniciador.conexao == id ? s.iniciador : s.alvo;
    Membro& outro = s.iniciador.conexao == id ? s.alvo : s.iniciador;
    saiu.conexao.reset();
    // A request still unanswered, or a session without resume tokens, has nothing to wait for and
    // ends at once.
    if (!s.aceita || !s.retomavel()) {
      enviar_ao_membro(outro, msg(proto::ServerMessage::SessionClosed{s.numero, proto::CloseReason::PeerGone}));
      fim_da_sessao(s_it, "peer_saiu");
      continue;
    }
    if (outro.conexao) {
      // The wait starts now; when both members were away, the first absence's wait goes on.
      s.suspensa_ate = agora + config_.carencia;
      auto segundos = static_cast<std::uint64_t>(config_.carencia.count());
      enviar_ao_membro(outro, msg(proto::ServerMessage::SessionSuspended{s.numero, segundos}));
      QOR_LOG_INFO(kAlvoServidor, "sessão suspensa", log::campo("sessao", numero),
                   log::campo("segundos", segundos));
    }
  }
}

void Registry::varrer(Instante agora) {
  std::lock_guard g(mutex_);
  for (auto it = sessoes_.begin(); it != sessoes_.end();) {
    // Taken beforehand because `fim_da_sessao` erases `it`; erasing from a map leaves the other
    // iterators valid.
    auto proxima = std::next(it);
    Sessao& s = it->second;
    // A wait ends only here, so until a sweep runs a member can still resume after the deadline. A
    // deadline equal to `agora` counts as over.
    if (s.suspensa_ate && *s.suspensa_ate <= agora) {
      for (const Membro* m : {&s.iniciador, &s.alvo})
        enviar_ao_membro(*m, msg(proto::ServerMessage::SessionClosed{s.numero, proto::CloseReason::PeerGone}));
      fim_da_sessao(it, "carencia_estourada");
    }
    it = proxima;
  }
}

void Registry::encerrar_sessao(const Sessao& s, std::string_view motivo, std::uint64_t agora_unix) {
  if (!registro_) return;
  SessaoRegistrada r;
  r.sessao = s.numero.valor;
  r.de = s.iniciador.peer;
  r.para = s.alvo.peer;
  r.ip_de = s.ip_de;
  r.inicio = s.inicio;
  // The wall clock can be set back during a session: a start at 1000 and an end at 990 give 0
  // rather than a wrapped-around unsigned number.
  r.segundos = agora_unix > s.inicio ? agora_unix - s.inicio : 0;
  r.aceita = s.aceita;
  r.fim = std::string(motivo);
  registro_->anotar(r);
}

// Includes connections that have not sent their Hello, so it can be higher than `peers_online`.
std::size_t Registry::conexoes() const {
  std::lock_guard g(mutex_);
  return conexoes_.size();
}
std::size_t Registry::peers_online() const {
  std::lock_guard g(mutex_);
  return online_.size();
}
// Counts unanswered and suspended sessions along with the active ones.
std::size_t Registry::sessoes() const {
  std::lock_guard g(mutex_);
  return sessoes_.size();
}

}  // namespace qor::signal
