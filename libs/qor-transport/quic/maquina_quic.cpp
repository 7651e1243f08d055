/*
 * Runs QUIC connections on ngtcp2 and GnuTLS without touching a socket or reading a clock: the
 * owner passes in packets and the current time, and takes outgoing packets through a callback.
 * MaquinaQuic finds the connection by the packet's connection ID, or starts a server one, and
 * ConexaoNucleo feeds the packet to ngtcp2, whose callbacks fill the stream buffers and datagram
 * queues that callers drain. Writes, datagrams and closes are only queued until `escrever` packs
 * them, so it has to run after incoming packets, caller requests and `ao_prazo`. A closed
 * connection lingers until its removal time, when `recolher` drops it.
 */
#include "qor-transport/quic/maquina_quic.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-transport/quic/tls_quic.hpp"

namespace qor::transport {

namespace {

constexpr const char* kAlvo = "qor_transport::quic";
// Short-header packets do not carry the length of their connection ID, so `receber_pacote` parses
// them with this constant. The IDs chosen in `conectar` and `aceitar` must have the same length,
// or lookups in `por_cid_` would miss.
constexpr std::size_t kTamanhoCid = 16;
// Unacknowledged bytes one stream may hold before writes become partial.
constexpr std::size_t kBufferDeEnvioPorStream = 4u << 20;
// Packets one call of `escrever` produces before giving the loop a turn.
constexpr int kPacotesPorRodada = 64;
constexpr std::size_t kMaxPacote = 1500;
// Largest DATAGRAM frame we announce to the peer. A nonzero value is what tells the peer that
// datagrams are supported here.
constexpr std::uint64_t kMaxFrameDatagrama = 65535;
// Checked in `aceitar` alone, against the whole of `conexoes_`: connections we opened and closed
// ones still waiting for `recolher` take up places too.
constexpr std::size_t kMaxConexoes = 16;
// Short header, packet number, AEAD tag and frame header around a datagram.
constexpr std::uint64_t kMaxSobrecargaDoPacote = 64;

// The cast does not scale, so Instante has to count nanoseconds, the unit of ngtcp2. `prazo` makes
// the reverse conversion on the same assumption.
ngtcp2_tstamp ts(Instante t) { return static_cast<ngtcp2_tstamp>(t.count()); }

// Raw bytes used as a map key, not printable text. The explicit length matters because an ID may
// contain zero bytes.
std::string cid_texto(const std::uint8_t* d, std::size_t n) { return std::string(reinterpret_cast<const char*>(d), n); }

void aleatorio(std::uint8_t* d, std::size_t n) { gnutls_rnd(GNUTLS_RND_RANDOM, d, n); }

// Borrows the address instead of copying it: `e` must outlive the result. The const_cast is there
// because ngtcp2_addr holds a non-const pointer.
ngtcp2_addr addr_de(const EnderecoSocket& e) {
  return ngtcp2_addr{const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(e.sa())), e.tamanho()};
}

// Both ends point into the arguments, so the path is valid just as long as `local` and `remoto`
// are.
ngtcp2_path caminho(const EnderecoSocket& local, const EnderecoSocket& remoto) {
  ngtcp2_path p{};
  p.local = addr_de(local);
  p.remote = addr_de(remoto);
  return p;
}

}  // namespace

// Besides the log line in `terminar`, this text is the error `escrever_stream` returns on a closed
// connection. Application codes print in decimal and transport errors in hexadecimal, so transport
// error 10 reads 0xa.
std::string MotivoDoFechamento::texto() const {
  switch (tipo) {
    case Tipo::FechadaLocalmente:
      return fmt::format("fechada localmente: código {}, motivo \"{}\"", codigo, razao);
    case Tipo::FechadaPeloPar:
      return fmt::format("fechada pelo outro lado: código {}, motivo \"{}\"", codigo, razao);
    case Tipo::AbortadaPeloPar:
      return fmt::format("abortada pelo outro lado: erro de transporte {:#x}, motivo \"{}\"", codigo, razao);
    case Tipo::TempoEsgotado:
      return "tempo esgotado sem atividade";
    case Tipo::Reiniciada:
      return "reiniciada pelo outro lado (stateless reset)";
    case Tipo::VersaoIncompativel:
      return "versão do QUIC incompatível";
    case Tipo::ErroLocal:
      return fmt::format("erro local: {}", razao);
  }
  return razao;
}

struct ConexaoNucleo::RefConexao {
  ngtcp2_crypto_conn_ref ref;
};

// ngtcp2 callbacks: user_data is the ConexaoNucleo.
struct ConexaoNucleo::Retornos {
  // The pointer is the one given to ngtcp2_conn_client_new or ngtcp2_conn_server_new, so the
  // object must stay at the same address while `conn_` exists.
  static ConexaoNucleo& c(void* u) { return *static_cast<ConexaoNucleo*>(u); }

  static void rand(std::uint8_t* dest, std::size_t n, const ngtcp2_rand_ctx*) { aleatorio(dest, n); }

  // Gives the engine a fresh random ID and reset token, and makes packets sent to that ID reach
  // this connection. The map needs the owning shared_ptr but the callback has just a raw pointer,
  // hence the search through `conexoes_`; a connection not yet in that list would not get its ID
  // registered.
  static int novo_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t cidlen, void* u) {
    aleatorio(cid->data, cidlen);
    cid->datalen = cidlen;
    aleatorio(token, NGTCP2_STATELESS_RESET_TOKENLEN);
    auto& self = c(u);
    auto chave = cid_texto(cid->data, cid->datalen);
    self.meus_cids_.push_back(chave);
    if (self.maquina_) {
      for (auto& x : self.maquina_->conexoes_)
        if (x.get() == &self) self.maquina_->registrar_cid(chave, x);
    }
    return 0;
  }

  // The ID leaves both the connection's own list and the machine's map. Otherwise `recolher` would
  // later erase a key this connection no longer owns.
  static int remover_cid(ngtcp2_conn*, const ngtcp2_cid* cid, void* u) {
    auto& self = c(u);
    auto chave = cid_texto(cid->data, cid->datalen);
    std::erase(self.meus_cids_, chave);
    if (self.maquina_) self.maquina_->esquecer_cid(chave);
    return 0;
  }

  static int handshake_completo(ngtcp2_conn*, void* u) {
    auto& self = c(u);
    // The server is sure of the client once its own handshake completes; the
    // client waits for the confirmation, which only comes after the server
    // accepted its certificate.
    if (self.servidor_) {
      self.estabelecida_ = true;
      if (self.maquina_)
        for (auto& x : self.maquina_->conexoes_)
          if (x.get() == &self) self.maquina_->aceitas_.push_back(x);
    }
    return 0;
  }

  static int handshake_confirmado(ngtcp2_conn*, void* u) {
    auto& self = c(u);
    if (!self.servidor_) self.estabelecida_ = true;
    return 0;
  }

  // Creates the state for a stream the peer opened and queues its ID for `aceitar_bidi` or
  // `aceitar_uni`. Data may arrive and be buffered before anyone accepts it.
  static int stream_aberto(ngtcp2_conn*, std::int64_t id, void* u) {
    auto& self = c(u);
    self.criar_stream(id, false);
    if (ngtcp2_is_bidi_stream(id))
      self.bidi_a_aceitar_.push_back(id);
    else
      self.uni_a_aceitar_.push_back(id);
    return 0;
  }

  static int dados_do_stream(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t,
                             const std::uint8_t* dados, std::size_t n, void* u, void*) {
    auto& self = c(u);
    auto* s = self.stream(id);
    if (!s) s = &self.criar_stream(id, false);
    if (s->recepcao_solta) {
      // Nobody reads it any more: give the credit back at once.
      ngtcp2_conn_extend_max_stream_offset(self.conn_, id, n);
      ngtcp2_conn_extend_max_offset(self.conn_, n);
    } else {
      // No credit is returned here. `ler_stream` does that when the bytes are taken, so what sits
      // unread stays bounded by the flow-control windows.
      s->recepcao.anexar({dados, n});
    }
    // The FIN may come with the last bytes or alone with `n` at 0. `ler_stream` reports the end
    // after the buffer has been emptied.
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) s->fin_recebido = true;
    return 0;
  }

  // Acknowledged bytes leave the front of `envio`, and `enviados` shrinks equally because it is an
  // offset from that front. With 1000 bytes buffered and 600 sent, an acknowledgement of 200
  // leaves 800 and 400: the unsent tail is still 400 bytes.
  static int dados_confirmados(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t n, void* u, void*) {
    auto& self = c(u);
    if (auto* s = self.stream(id)) {
      s->envio.descartar(n);
      s->enviados -= std::min<std::size_t>(s->enviados, n);
    }
    return 0;
  }

  // The engine has finished with the stream. If the peer opened it, the peer is allowed one more
  // of that kind, or it would eventually run out of streams. The state itself may live on until
  // both handles are released, so that buffered bytes can still be read.
  static int stream_fechado(ngtcp2_conn* conn, std::uint32_t, std::int64_t id, std::uint64_t, void* u, void*) {
    auto& self = c(u);
    if (auto* s = self.stream(id)) {
      s->fechado_no_motor = true;
      s->escrita_encerrada = true;
      if (!s->local) {
        if (ngtcp2_is_bidi_stream(id))
          ngtcp2_conn_extend_max_streams_bidi(conn, 1);
        else
          ngtcp2_conn_extend_max_streams_uni(conn, 1);
      }
      // May erase the entry, so `s` must not be used after this call.
      self.talvez_apagar(id);
    }
    return 0;
  }

  // Records the code without touching the buffer: bytes that arrived before the reset are still
  // delivered, and `ler_stream` reports the code once they are gone.
  static int stream_resetado(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t codigo, void* u, void*) {
    if (auto* s = c(u).stream(id)) s->resetado = codigo;
    return 0;
  }

  // The peer asked us to stop sending. From here `escrever_stream` refuses data and `escrever`
  // skips the stream, even if bytes are still buffered.
  static int parar_envio(ngtcp2_conn*, std::int64_t id, std::uint64_t, void* u, void*) {
    if (auto* s = c(u).stream(id)) s->escrita_encerrada = true;
    return 0;
  }

  // With a limit of 1000 bytes and two datagrams of 400 queued, a new one of 300 evicts the first
  // (800 + 300 > 1000) and then fits (400 + 300). One larger than the whole limit empties the
  // queue and is still kept, since the loop stops when nothing is left to evict.
  static int datagrama(ngtcp2_conn*, std::uint32_t, const std::uint8_t* dados, std::size_t n, void* u) {
    auto& self = c(u);
    // Bounded: the oldest datagrams give way, as media prefers fresh data.
    while (!self.recebidos_.empty() && self.bytes_recebidos_ + n > self.transporte_->buffer_de_recepcao_de_datagramas) {
      self.bytes_recebidos_ -= self.recebidos_.front().size();
      self.recebidos_.pop_front();
    }
    self.recebidos_.emplace_back(dados, dados + n);
    self.bytes_recebidos_ += n;
    return 0;
  }

  static int datagrama_confirmado(ngtcp2_conn*, std::uint64_t id, void* u) {
    c(u).em_voo_.erase(id);
    return 0;
  }

  static int datagrama_perdido(ngtcp2_conn*, std::uint64_t id, void* u) {
    auto& self = c(u);
    // Counts a loss just for IDs still in flight; one already acknowledged, or cleared by
    // `terminar`, adds nothing.
    if (self.em_voo_.erase(id)) ++self.datagramas_perdidos_;
    return 0;
  }

  // The TLS glue reaches the engine through this: the GnuTLS session pointer leads to `ref_`,
  // whose user_data is the connection. It reads `conn_` at call time, so the reference can be set
  // up before the engine object exists.
  static ngtcp2_conn* conn_da_ref(ngtcp2_crypto_conn_ref* r) {
    return static_cast<ConexaoNucleo*>(r->user_data)->conn_;
  }

  // The two roles differ just in how the handshake starts; a Retry is something a client receives.
  // The ngtcp2_crypto entries do the TLS and packet protection work, the others update our own
  // state. Entries not set stay null from the initialisation.
  static ngtcp2_callbacks tabela(bool servidor) {
    ngtcp2_callbacks cb{};
    if (servidor) {
      cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    } else {
      cb.client_initial = ngtcp2_crypto_client_initial_cb;
      cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
    }
    cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    cb.encrypt = ngtcp2_crypto_encrypt_cb;
    cb.decrypt = ngtcp2_crypto_decrypt_cb;
    cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
    cb.update_key = ngtcp2_crypto_update_key_cb;
    cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    cb.rand = rand;
    cb.get_new_connection_id = novo_cid;
    cb.remove_connection_id = remover_cid;
    cb.handshake_completed = handshake_completo;
    cb.handshake_confirmed = handshake_confirmado;
    cb.stream_open = stream_aberto;
    cb.recv_stream_data = dados_do_stream;
    cb.acked_stream_data_offset = dados_confirmados;
    cb.stream_close = stream_fechado;
    cb.stream_reset = stream_resetado;
    cb.stream_stop_sending = parar_envio;
    cb.recv_datagram = datagrama;
    cb.ack_datagram = datagrama_confirmado;
    cb.lost_datagram = datagrama_perdido;
    return cb;
  }
};

namespace {

// The window limits are the ceilings of the engine's automatic tuning. `parametros` announces the
// same figures as initial windows, so the windows start at their ceiling. `initial_ts` must come
// from the same clock as the times passed in later calls.
ngtcp2_settings ajustes(const ConfigDeTransporte& t, Instante agora) {
  ngtcp2_settings s;
  ngtcp2_settings_default(&s);
  s.initial_ts = ts(agora);
  s.cc_algo = NGTCP2_CC_ALGO_BBR;
  s.max_window = t.janela_da_conexao;
  s.max_stream_window = t.janela_por_stream;
  return s;
}

ngtcp2_transport_params parametros(const ConfigDeTransporte& t) {
  ngtcp2_transport_params p;
  ngtcp2_transport_params_default(&p);
  p.initial_max_stream_data_bidi_local = t.janela_por_stream;
  p.initial_max_stream_data_bidi_remote = t.janela_por_stream;
  p.initial_max_stream_data_uni = t.janela_por_stream;
  p.initial_max_data = t.janela_da_conexao;
  p.initial_max_streams_bidi = t.streams_bidi;
  p.initial_max_streams_uni = t.streams_uni;
  // Milliseconds to nanoseconds: 30000 ms becomes 30,000,000,000.
  p.max_idle_timeout = static_cast<ngtcp2_duration>(t.idle_maximo.count()) * NGTCP2_MILLISECONDS;
  p.max_datagram_frame_size = kMaxFrameDatagrama;
  return p;
}

}  // namespace

// `ref_` is a separate heap object because GnuTLS keeps its address as the session pointer, which
// must stay valid for the life of the session.
ConexaoNucleo::ConexaoNucleo(MaquinaQuic& maquina, bool servidor)
    : maquina_(&maquina), servidor_(servidor), ref_(std::make_unique<RefConexao>()) {
  ref_->ref.get_conn = &Retornos::conn_da_ref;
  ref_->ref.user_data = this;
}

// The engine goes first because it holds the TLS session as its native handle. Either may be null
// when `conectar` or `aceitar` gave up halfway.
ConexaoNucleo::~ConexaoNucleo() {
  if (conn_) ngtcp2_conn_del(conn_);
  if (tls_) gnutls_deinit(static_cast<gnutls_session_t>(tls_));
}

ConexaoNucleo::Stream* ConexaoNucleo::stream(IdStream id) {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : &it->second;
}
const ConexaoNucleo::Stream* ConexaoNucleo::stream(IdStream id) const {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : &it->second;
}

ConexaoNucleo::Stream& ConexaoNucleo::criar_stream(IdStream id, bool local) {
  auto& s = streams_[id];
  s.id = id;
  s.bidi = ngtcp2_is_bidi_stream(id);
  s.local = local;
  // A unidirectional stream the peer opened has no sending side, and one we
  // opened has no receiving side.
  if (!s.bidi) {
    if (local)
      s.fin_recebido = true;
    else
      s.escrita_encerrada = true;
  }
  return s;
}

// Two conditions must meet, in either order: the engine closed the stream and `liberado()` holds.
// That is why both the close callback and the two release methods call this. Pointers to the
// stream are dead once it erases the entry.
void ConexaoNucleo::talvez_apagar(IdStream id) {
  auto* s = stream(id);
  if (s && s->fechado_no_motor && s->liberado()) streams_.erase(id);
}

// Returns nothing when the engine refuses the stream, for example because the peer's stream limit
// is reached. The caller may try again after the peer raises it. The peer learns of the stream
// when something is sent on it.
std::optional<IdStream> ConexaoNucleo::abrir_bidi() {
  if (!conn_ || fechada()) return std::nullopt;
  std::int64_t id;
  if (ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr) != 0) return std::nullopt;
  criar_stream(id, true);
  return id;
}

std::optional<IdStream> ConexaoNucleo::abrir_uni() {
  if (!conn_ || fechada()) return std::nullopt;
  std::int64_t id;
  if (ngtcp2_conn_open_uni_stream(conn_, &id, nullptr) != 0) return std::nullopt;
  criar_stream(id, true);
  return id;
}

std::optional<IdStream> ConexaoNucleo::aceitar_bidi() {
  if (bidi_a_aceitar_.empty()) return std::nullopt;
  auto id = bidi_a_aceitar_.front();
  bidi_a_aceitar_.pop_front();
  return id;
}

std::optional<IdStream> ConexaoNucleo::aceitar_uni() {
  if (uni_a_aceitar_.empty()) return std::nullopt;
  auto id = uni_a_aceitar_.front();
  uni_a_aceitar_.pop_front();
  return id;
}

bool ConexaoNucleo::stream_existe(IdStream id) const { return stream(id) != nullptr; }

// Copies as much as fits and returns that count, which may be 0 when the buffer is full; the
// caller keeps the rest and retries after acknowledgements free space. With 4,194,000 bytes held
// of the 4,194,304 allowed, a write of 1000 takes 304. Nothing is sent until `escrever` runs.
std::expected<std::size_t, std::string> ConexaoNucleo::escrever_stream(IdStream id, std::span<const std::uint8_t> b) {
  if (fechada()) return std::unexpected(motivo_->texto());
  auto* s = stream(id);
  if (!s || s->escrita_encerrada) return std::unexpected(std::string("stream encerrado para escrita"));
  if (s->fin_pedido) return std::unexpected(std::string("stream já finalizado"));
  std::size_t n = std::min(b.size(), espaco_de_envio(id));
  s->envio.anexar(b.first(n));
  return n;
}

// `envio` also holds bytes already sent but not acknowledged, as the engine may have to retransmit
// them. So space comes back with acknowledgements, not with sending.
std::size_t ConexaoNucleo::espaco_de_envio(IdStream id) const {
  auto* s = stream(id);
  if (!s) return 0;
  return s->envio.tamanho() >= kBufferDeEnvioPorStream ? 0 : kBufferDeEnvioPorStream - s->envio.tamanho();
}

// Marks the end and leaves the buffer as it is: `escrever` sends the FIN together with the last
// buffered bytes, or alone if none are left.
void ConexaoNucleo::finalizar_stream(IdStream id) {
  if (auto* s = stream(id); s && !s->escrita_encerrada) s->fin_pedido = true;
}

// If the FIN has already been handed to the engine no reset is issued. Either way writing ends,
// and buffered bytes not yet given to the engine will not be sent.
void ConexaoNucleo::resetar_stream(IdStream id, std::uint64_t codigo) {
  auto* s = stream(id);
  if (!s || !conn_ || fechada()) return;
  if (!s->escrita_encerrada && !s->fin_enviado) ngtcp2_conn_shutdown_stream_write(conn_, id, codigo);
  s->escrita_encerrada = true;
}

void ConexaoNucleo::parar_leitura(IdStream id, std::uint64_t codigo) {
  auto* s = stream(id);
  if (!s || !conn_ || fechada()) return;
  if (!s->fin_recebido && !s->resetado) ngtcp2_conn_shutdown_stream_read(conn_, id, codigo);
  s->fin_recebido = true;
  std::size_t n = s->recepcao.tamanho();
  s->recepcao.descartar(n);
}

void ConexaoNucleo::definir_prioridade(IdStream id, int prioridade) {
  if (auto* s = stream(id)) s->prioridade = prioridade;
}

// An unknown stream reads as ended. Otherwise the end or the reset code is reported in the same
// call that empties the buffer: 10 buffered bytes with the FIN received, read into 16, give
// `lidos` 10 and `fim` true. A reset stream reports its code and not `fim`, so truncated data
// cannot pass for complete.
LeituraDeStream ConexaoNucleo::ler_stream(IdStream id, std::span<std::uint8_t> destino) {
  LeituraDeStream r;
  auto* s = stream(id);
  if (!s) {
    r.fim = true;
    return r;
  }
  r.lidos = s->recepcao.tirar(destino);
  if (r.lidos && conn_ && !fechada()) {
    // Credit goes back as the reader takes bytes: a slow reader slows the peer.
    ngtcp2_conn_extend_max_stream_offset(conn_, id, r.lidos);
    ngtcp2_conn_extend_max_offset(conn_, r.lidos);
  }
  if (s->recepcao.vazia()) {
    r.fim = s->fin_recebido && !s->resetado;
    r.resetado = s->resetado;
  }
  return r;
}

std::size_t ConexaoNucleo::disponivel_para_leitura(IdStream id) const {
  auto* s = stream(id);
  return s ? s->recepcao.tamanho() : 0;
}

bool ConexaoNucleo::fim_recebido(IdStream id) const {
  auto* s = stream(id);
  return !s || s->fin_recebido;
}

std::optional<std::uint64_t> ConexaoNucleo::resetado(IdStream id) const {
  auto* s = stream(id);
  return s ? s->resetado : std::nullopt;
}

// Releasing the sender ends the stream in order: what is buffered still goes out, followed by the
// FIN. On a closed connection no further close callback is awaited, so the stream is marked as
// closed here; otherwise its state would stay in `streams_`.
void ConexaoNucleo::soltar_envio(IdStream id) {
  auto* s = stream(id);
  if (!s) return;
  s->envio_solto = true;
  if (!s->escrita_encerrada && !s->fin_pedido) s->fin_pedido = true;
  if (fechada()) s->fechado_no_motor = true;
  talvez_apagar(id);
}

// Unlike the sending side, releasing the reader cuts the stream short: the peer is told to stop,
// with code 0, unless it had already finished or reset. Later bytes are discarded by
// `dados_do_stream`, which looks at `recepcao_solta`.
void ConexaoNucleo::soltar_recepcao(IdStream id) {
  auto* s = stream(id);
  if (!s) return;
  s->recepcao_solta = true;
  if (!s->fin_recebido && !s->resetado) parar_leitura(id, 0);
  if (fechada()) s->fechado_no_motor = true;
  talvez_apagar(id);
}

// Zero means no datagram can be sent now: the connection is not established, or the peer did not
// announce support. Callers should ask again instead of caching the value, as the path's payload
// size can change.
std::size_t ConexaoNucleo::max_datagrama() const {
  if (!conn_ || !estabelecida_) return 0;
  auto* rp = ngtcp2_conn_get_remote_transport_params(conn_);
  if (!rp || rp->max_datagram_frame_size == 0) return 0;
  // One short-header packet around one DATAGRAM frame: flags, connection ID,
  // the longest packet number, the AEAD tag, the frame type and length.
  std::size_t caminho = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_);
  std::size_t dcid = ngtcp2_conn_get_dcid(conn_)->datalen;
  // With a 16-byte peer ID this is 40, so a 1200-byte path leaves 1160. The peer's limit covers
  // the frame's type and length too, hence the 3 taken off below; the smaller of the two results
  // applies.
  std::size_t sobrecarga = 1 + dcid + 4 + 16 + 1 + 2;
  std::size_t pelo_caminho = caminho > sobrecarga ? caminho - sobrecarga : 0;
  std::size_t pelo_par = rp->max_datagram_frame_size > 3 ? rp->max_datagram_frame_size - 3 : 0;
  return std::min(pelo_caminho, pelo_par);
}

std::size_t ConexaoNucleo::espaco_livre_datagramas() const {
  auto cap = transporte_->buffer_de_envio_de_datagramas;
  return bytes_na_fila_ >= cap ? 0 : cap - bytes_na_fila_;
}

// The checks go from permanent to passing: closed, unsupported (also the answer before the
// handshake is done), too large, queue full. `bytes_na_fila_` must equal the sum of the sizes in
// the queue, so whatever removes an entry has to subtract its size.
std::expected<void, ErroDeDatagrama> ConexaoNucleo::enviar_datagrama(std::vector<std::uint8_t> bytes) {
  if (fechada() || !conn_) return std::unexpected(ErroDeDatagrama::ConexaoFechada);
  auto max = max_datagrama();
  if (max == 0) return std::unexpected(ErroDeDatagrama::NaoSuportado);
  // Refused at once: queued, it would never fit a packet and block the queue.
  if (bytes.size() > max) return std::unexpected(ErroDeDatagrama::GrandeDemais);
  if (bytes.size() > espaco_livre_datagramas()) return std::unexpected(ErroDeDatagrama::FilaCheia);
  bytes_na_fila_ += bytes.size();
  // The number goes to the engine as the datagram's ID and comes back in the acknowledgement and
  // loss callbacks, so it must not repeat within a connection.
  fila_datagramas_.push_back({proximo_datagrama_++, std::move(bytes)});
  return {};
}

std::optional<std::vector<std::uint8_t>> ConexaoNucleo::receber_datagrama() {
  if (recebidos_.empty()) return std::nullopt;
  auto d = std::move(recebidos_.front());
  recebidos_.pop_front();
  bytes_recebidos_ -= d.size();
  return d;
}

// Records the reason and leaves a close packet pending; the next `escrever` builds and sends it.
// Until then `prazo` gives no wake-up time for this connection, so the owner must call `escrever`
// without waiting for a deadline.
void ConexaoNucleo::fechar(std::uint64_t codigo, std::string_view razao) {
  if (fechada() || !conn_) return;
  MotivoDoFechamento m{MotivoDoFechamento::Tipo::FechadaLocalmente, codigo, std::string(razao)};
  fechamento_pendente_ = true;
  terminar(std::move(m));
}

// The loss figure counts datagrams the engine reported lost, while the sent figure counts packets
// of any kind, closes included. Round-trip time and window are read from the engine at the moment
// of the call.
EstatisticasDoCaminho ConexaoNucleo::estatisticas() const {
  EstatisticasDoCaminho e;
  e.pacotes_enviados = pacotes_enviados_;
  e.pacotes_perdidos = datagramas_perdidos_;
  if (conn_) {
    ngtcp2_conn_stat st;
    ngtcp2_conn_get_conn_stat(conn_, &st);
    e.rtt = std::chrono::nanoseconds(st.smoothed_rtt);
    e.cwnd = st.cwnd;
  }
  return e;
}

std::chrono::nanoseconds ConexaoNucleo::rtt() const { return estatisticas().rtt; }

// Copies the raw certificates, because the list GnuTLS returns belongs to the session. The list is
// null when the peer presented none, and the result is then empty.
std::vector<std::vector<std::uint8_t>> ConexaoNucleo::certificados_do_peer() const {
  std::vector<std::vector<std::uint8_t>> r;
  if (!tls_) return r;
  unsigned n = 0;
  const gnutls_datum_t* lista = gnutls_certificate_get_peers(static_cast<gnutls_session_t>(tls_), &n);
  for (unsigned i = 0; lista && i < n; ++i) r.emplace_back(lista[i].data, lista[i].data + lista[i].size);
  return r;
}

// The first reason wins; later calls do nothing. Queued datagrams are dropped and writing stops,
// but received stream data and datagrams stay, so a reader can still drain what arrived before the
// end.
void ConexaoNucleo::terminar(MotivoDoFechamento motivo) {
  if (motivo_) return;
  QOR_LOG_DEBUG(kAlvo, "conexão QUIC terminou", log::campo("motivo", motivo.texto()),
                log::campo_bruto("remoto", remoto_.para_texto()));
  motivo_ = std::move(motivo);
  fila_datagramas_.clear();
  bytes_na_fila_ = 0;
  em_voo_.clear();
  for (auto& [id, s] : streams_) s.escrita_encerrada = true;
}

// Turns the close the engine recorded into a reason. A close by the peer's application keeps its
// code and text as FechadaPeloPar; a transport error ends up in the default branch as
// AbortadaPeloPar.
void ConexaoNucleo::motivo_remoto() {
  ngtcp2_connection_close_error ce;
  ngtcp2_conn_get_connection_close_error(conn_, &ce);
  std::string razao(reinterpret_cast<const char*>(ce.reason), ce.reasonlen);
  switch (ce.type) {
    case NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION:
      terminar({MotivoDoFechamento::Tipo::FechadaPeloPar, ce.error_code, std::move(razao)});
      break;
    case NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_TRANSPORT_VERSION_NEGOTIATION:
      terminar({MotivoDoFechamento::Tipo::VersaoIncompativel, 0, {}});
      break;
    case NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_TRANSPORT_IDLE_CLOSE:
      terminar({MotivoDoFechamento::Tipo::TempoEsgotado, 0, {}});
      break;
    default:
      terminar({MotivoDoFechamento::Tipo::AbortadaPeloPar, ce.error_code, std::move(razao)});
  }
}

// Ends the connection over an engine error. The close packet is built now, while the error is
// known, and kept in `pacote_de_fechamento_`. For a TLS failure it carries the alert, and the
// alert's name goes into the local reason as well.
void ConexaoNucleo::falhar(int erro, Instante agora) {
  if (fechada()) return;
  ngtcp2_connection_close_error ce;
  std::string razao = ngtcp2_strerror(erro);
  if (erro == NGTCP2_ERR_CRYPTO) {
    auto alerta = ngtcp2_conn_get_tls_alert(conn_);
    ngtcp2_connection_close_error_set_transport_error_tls_alert(&ce, alerta, nullptr, 0);
    razao = fmt::format("{} (alerta TLS {})", razao,
                        gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alerta)) ?: "?");
  } else {
    ngtcp2_connection_close_error_set_transport_error_liberr(&ce, erro, nullptr, 0);
  }
  std::array<std::uint8_t, kMaxPacote> buf;
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi;
  auto n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf.data(), buf.size(), &ce, ts(agora));
  if (n > 0) pacote_de_fechamento_.assign(buf.data(), buf.data() + n);
  terminar({MotivoDoFechamento::Tipo::ErroLocal, 0, std::move(razao)});
  // Three probe timeouts of lingering, the usual QUIC closing period, so that late packets still
  // find this connection instead of looking like new ones.
  remover_em_ = agora + std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(conn_));
}

// Feeds one packet to the engine, which runs the callbacks above before returning. Replies,
// acknowledgements included, are not sent from here but by the next `escrever`.
void ConexaoNucleo::ler(std::span<const std::uint8_t> pacote, const EnderecoSocket& origem, const EnderecoSocket& local,
                        Instante agora) {
  if (drenando_ || !conn_) return;
  if (fechada()) {
    // In the closing period every packet of the peer gets our close again.
    if (!pacote_de_fechamento_.empty()) fechamento_pendente_ = true;
    return;
  }
  auto p = caminho(local, origem);
  ngtcp2_pkt_info pi{};
  int rv = ngtcp2_conn_read_pkt(conn_, &p, &pi, pacote.data(), pacote.size(), ts(agora));
  // Only a packet that decrypted may move where our replies go.
  if (rv == 0) {
    remoto_ = origem;
    return;
  }
  // The peer closed. From now on nothing may be sent, which the test of `drenando_` at the top
  // ensures for later packets; the entry remains for three probe timeouts to absorb stragglers.
  if (rv == NGTCP2_ERR_DRAINING) {
    drenando_ = true;
    motivo_remoto();
    remover_em_ = agora + std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(conn_));
    return;
  }
  if (rv == NGTCP2_ERR_RECV_VERSION_NEGOTIATION) {
    drenando_ = true;
    terminar({MotivoDoFechamento::Tipo::VersaoIncompativel, 0, {}});
    // There is no peer state to wait for, so the connection can go at the next `recolher`.
    remover_em_ = agora;
    return;
  }
  if (rv == NGTCP2_ERR_DROP_CONN) {
    drenando_ = true;
    terminar({MotivoDoFechamento::Tipo::ErroLocal, 0, "conexão descartada"});
    remover_em_ = agora;
    return;
  }
  if (rv == NGTCP2_ERR_DISCARD_PKT) return;
  falhar(rv, agora);
}

// Closed connections send at most the saved close packet. Open ones build packets in a loop,
// datagrams first and then streams by priority; when neither has anything to add, the engine is
// asked for whatever it still owes, such as acknowledgements.
void ConexaoNucleo::escrever(Instante agora,
                             const std::function<void(const EnderecoSocket&, std::span<const std::uint8_t>)>& saida) {
  if (!conn_) return;
  if (fechada()) {
    if (!fechamento_pendente_) return;
    fechamento_pendente_ = false;
    // Built once and then kept: when the peer goes on sending, `ler` asks for another round and
    // the same bytes are sent again. The removal time is set here too, even if the engine produced
    // no packet, so that `recolher` can drop the connection.
    if (pacote_de_fechamento_.empty() && motivo_->tipo == MotivoDoFechamento::Tipo::FechadaLocalmente) {
      ngtcp2_connection_close_error ce;
      ngtcp2_connection_close_error_set_application_error(
          &ce, motivo_->codigo, reinterpret_cast<const std::uint8_t*>(motivo_->razao.data()), motivo_->razao.size());
      std::array<std::uint8_t, kMaxPacote> buf;
      ngtcp2_path_storage ps;
      ngtcp2_path_storage_zero(&ps);
      ngtcp2_pkt_info pi;
      auto n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf.data(), buf.size(), &ce, ts(agora));
      if (n > 0) pacote_de_fechamento_.assign(buf.data(), buf.data() + n);
      remover_em_ = agora + std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(conn_));
    }
    if (!pacote_de_fechamento_.empty()) {
      ++pacotes_enviados_;
      saida(remoto_, pacote_de_fechamento_);
    }
    return;
  }

  // `buf`, `ps` and `pi` live outside the loop because one packet may take several calls: with the
  // MORE flags the engine returns NGTCP2_ERR_WRITE_MORE and expects the same buffer next time.
  std::array<std::uint8_t, 65536> buf;
  std::size_t max = std::min<std::size_t>(ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_), buf.size());
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi;
  // A stream is blocked for one call of `escrever` at most, since credit may have arrived in
  // between.
  for (auto& [id, s] : streams_) s.bloqueado = false;
  bool datagramas_bloqueados = false;

  // The engine arms no probe timer for packets that carry only datagrams.
  // Were they to fill the congestion window and the peer's acknowledgement of
  // them be lost, nothing could be sent and nothing would be acknowledged
  // again. So datagrams leave room in the window for a PING, and
  // while packets are in flight with no probe timer armed the keep-alive runs
  // at the probe timeout: after that long without a packet either way a PING
  // goes out, the peer answers with its acknowledgements, and the lost
  // packets are declared lost.
  ngtcp2_conn_stat st;
  ngtcp2_conn_get_conn_stat(conn_, &st);
  std::uint64_t no_pacote = 0;  // datagram bytes in the packet being built
  auto cabe_na_janela = [&](std::size_t tamanho) {
    // With nothing in flight one datagram passes whatever its size; if the window were smaller
    // than the datagram, the queue would otherwise wait for ever.
    if (st.bytes_in_flight == 0 && no_pacote == 0) return true;
    // The margin is 2 * 64 = 128 bytes. With a window of 12000 and 10000 in flight, a datagram of
    // 1200 passes (11328); with 10700 in flight it waits (12028). `no_pacote` is added because the
    // engine's figure does not yet include the unfinished packet.
    return st.bytes_in_flight + no_pacote + tamanho + 2 * kMaxSobrecargaDoPacote < st.cwnd;
  };
  auto ajustar_keep_alive = [&] {
    ngtcp2_conn_stat agora_st;
    ngtcp2_conn_get_conn_stat(conn_, &agora_st);
    bool sem_sonda = agora_st.bytes_in_flight > 0 &&
                     agora_st.loss_detection_timer == std::numeric_limits<ngtcp2_tstamp>::max();
    auto configurado = static_cast<ngtcp2_duration>(transporte_->keep_alive.count()) * NGTCP2_MILLISECONDS;
    // With a keep-alive of 15 s and a probe timeout of 300 ms, the timer runs at 300 ms while the
    // condition lasts and returns to 15 s at the next adjustment after it ends.
    ngtcp2_conn_set_keep_alive_timeout(
        conn_, sem_sonda && estabelecida_ ? std::min(configurado, ngtcp2_conn_get_pto(conn_)) : configurado);
  };

  // Streams with something to send, the highest priority first.
  auto proximo_stream = [&]() -> Stream* {
    Stream* melhor = nullptr;
    for (auto& [id, s] : streams_) {
      if (s.bloqueado || s.escrita_encerrada) continue;
      bool tem = s.envio.tamanho() > s.enviados || (s.fin_pedido && !s.fin_enviado);
      if (!tem) continue;
      if (!melhor || s.prioridade > melhor->prioridade) melhor = &s;
    }
    return melhor;
  };

  ajustar_keep_alive();
  mais_a_escrever_ = false;
  for (int pacotes = 0;;) {
    // `pacotes` grows only after a finished packet, so the round stops between packets and not in
    // the middle of one. The flag makes `quer_escrever` ask the owner for another round.
    if (pacotes == kPacotesPorRodada) {
      mais_a_escrever_ = true;
      break;
    }
    ngtcp2_ssize n = 0;
    if (!datagramas_bloqueados && !fila_datagramas_.empty() && estabelecida_) {
      auto& d = fila_datagramas_.front();
      if (!cabe_na_janela(d.bytes.size())) {
        datagramas_bloqueados = true;
        continue;
      }
      int aceito = 0;
      ngtcp2_vec v{d.bytes.data(), d.bytes.size()};
      n = ngtcp2_conn_writev_datagram(conn_, &ps.path, &pi, buf.data(), max, &aceito, NGTCP2_WRITE_DATAGRAM_FLAG_MORE,
                                      d.id, &v, 1, ts(agora));
      // Acceptance is separate from `n`: the datagram can be in the packet while the engine still
      // waits for more frames. `d` refers to the front of the queue, so its size has to be read
      // before the pop.
      if (aceito) {
        no_pacote += d.bytes.size();
        em_voo_[d.id] = d.bytes.size();
        bytes_na_fila_ -= d.bytes.size();
        fila_datagramas_.pop_front();
      }
      if (n == NGTCP2_ERR_WRITE_MORE) continue;
      if (n == NGTCP2_ERR_INVALID_ARGUMENT || n == NGTCP2_ERR_INVALID_STATE) {
        // Larger than the peer takes after all: drop it rather than block the queue.
        if (!aceito) {
          bytes_na_fila_ -= d.bytes.size();
          fila_datagramas_.pop_front();
        }
        continue;
      }
      if (n < 0) return falhar(static_cast<int>(n), agora);
      if (n == 0 && !aceito) {
        datagramas_bloqueados = true;
        continue;
      }
    } else if (auto* s = proximo_stream()) {
      std::array<ngtcp2_vec, 16> vecs;
      std::size_t nv = 0;
      // Starts after the bytes already given to the engine and passes at most 16 pieces without
      // copying. The engine keeps pointing at this memory until the acknowledgement, so `envio`
      // may drop bytes only in `dados_confirmados`.
      s->envio.pedacos(s->enviados, vecs.size(), [&](const std::uint8_t* p, std::size_t len) {
        vecs[nv++] = ngtcp2_vec{const_cast<std::uint8_t*>(p), len};
      });
      std::size_t pendente = s->envio.tamanho() - s->enviados;
      std::size_t nos_vecs = 0;
      for (std::size_t i = 0; i < nv; ++i) nos_vecs += vecs[i].len;
      std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
      // The FIN goes along only if these pieces reach the end of the buffer. If 20 pieces are
      // pending, the first 16 go without it. With nothing pending both sums are 0, and the FIN
      // travels alone.
      if (s->fin_pedido && nos_vecs == pendente) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      // -1 means no stream frame was written, which differs from 0, an empty frame that may carry
      // the FIN.
      ngtcp2_ssize aceitos = -1;
      n = ngtcp2_conn_writev_stream(conn_, &ps.path, &pi, buf.data(), max, &aceitos, flags, s->id, vecs.data(), nv,
                                    ts(agora));
      if (aceitos >= 0) {
        s->enviados += static_cast<std::size_t>(aceitos);
        // If the engine took just part of the bytes, the FIN was not sent and must be offered
        // again with the remainder.
        if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && static_cast<std::size_t>(aceitos) == nos_vecs)
          s->fin_enviado = true;
      }
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
          n == NGTCP2_ERR_STREAM_NOT_FOUND) {
        // Stream credit ran out or the stream can no longer send; skipping it lets lower
        // priorities use the packet. In the second case writing ends for good.
        s->bloqueado = true;
        if (n != NGTCP2_ERR_STREAM_DATA_BLOCKED) s->escrita_encerrada = true;
        continue;
      }
      if (n == NGTCP2_ERR_WRITE_MORE) continue;
      if (n < 0) return falhar(static_cast<int>(n), agora);
      if (n == 0) {
        // Congestion or pacing: nothing more goes out in this round.
        s->bloqueado = true;
        if (aceitos <= 0) break;
        continue;
      }
    } else {
      // Stream -1 means no stream data. This finishes a packet begun with the MORE flags and lets
      // the engine send what it has of its own; 0 means nothing is left and ends the round.
      n = ngtcp2_conn_writev_stream(conn_, &ps.path, &pi, buf.data(), max, nullptr, NGTCP2_WRITE_STREAM_FLAG_NONE, -1,
                                    nullptr, 0, ts(agora));
      if (n < 0) return falhar(static_cast<int>(n), agora);
      if (n == 0) break;
    }
    if (n > 0) {
      ++pacotes;
      ++pacotes_enviados_;
      no_pacote = 0;
      // The packet is now part of the engine's bytes in flight, so the snapshot is renewed in the
      // same step that zeroes `no_pacote`. Doing one without the other would count its datagrams
      // twice or not at all.
      ngtcp2_conn_get_conn_stat(conn_, &st);
      // The engine says which path each packet takes (a path being validated
      // may differ from the current one).
      auto destino = ps.path.remote.addrlen ? EnderecoSocket::de_sockaddr(ps.path.remote.addr, ps.path.remote.addrlen)
                                            : remoto_;
      saida(destino, std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)));
    }
  }
  // Repeated after the loop because the packets just sent may have changed what is in flight and
  // whether a probe timer is armed.
  ajustar_keep_alive();
  // Tells the engine when this burst went out, from which it paces the next one.
  ngtcp2_conn_update_pkt_tx_time(conn_, ts(agora));
}

// A set removal time takes precedence, so that the owner wakes up to let `recolher` work. The
// largest timestamp is the engine's way of saying that no timer is armed.
std::optional<Instante> ConexaoNucleo::prazo() const {
  if (remover_em_) return *remover_em_;
  if (!conn_ || fechada()) return std::nullopt;
  auto e = ngtcp2_conn_get_expiry(conn_);
  if (e == std::numeric_limits<ngtcp2_tstamp>::max()) return std::nullopt;
  return Instante(static_cast<Instante::rep>(e));
}

// The machine calls this on its connections whichever of them was due, so one whose timer lies
// ahead returns early. Handling the expiry sends nothing: probes and retransmissions leave with
// the next `escrever`.
void ConexaoNucleo::ao_prazo(Instante agora) {
  if (!conn_ || fechada()) return;
  auto e = ngtcp2_conn_get_expiry(conn_);
  if (e > ts(agora)) return;
  int rv = ngtcp2_conn_handle_expiry(conn_, ts(agora));
  if (rv == 0) return;
  // An idle timeout ends without a close packet. As the removal time is now, the `recolher` that
  // follows in the same call of the machine drops the connection.
  if (rv == NGTCP2_ERR_IDLE_CLOSE) {
    drenando_ = true;
    terminar({MotivoDoFechamento::Tipo::TempoEsgotado, 0, {}});
    remover_em_ = agora;
    return;
  }
  falhar(rv, agora);
}

MaquinaQuic::MaquinaQuic(std::optional<ConfigServidorQuic> servidor, std::optional<ConfigClienteQuic> cliente,
                         EnderecoSocket local)
    : servidor_(std::move(servidor)), cliente_(std::move(cliente)), local_(local) {}

// Callers may hold a shared_ptr beyond the life of the machine. Clearing `maquina_` keeps the
// callbacks of such a connection from reaching a destroyed object.
MaquinaQuic::~MaquinaQuic() {
  encerrar();
  for (auto& c : conexoes_) c->maquina_ = nullptr;
}

// Ends the connections locally and cancels pending closes. To say goodbye to the peers, call
// `fechar` and then `escrever` before this.
void MaquinaQuic::encerrar() {
  for (auto& c : conexoes_) {
    c->fechamento_pendente_ = false;
    if (!c->fechada()) c->terminar({MotivoDoFechamento::Tipo::ErroLocal, 0, "endpoint encerrado"});
  }
}

// The map holds weak references: `conexoes_` and the callers own the connections, and an entry
// here does not keep one alive.
void MaquinaQuic::registrar_cid(const std::string& cid, const std::shared_ptr<ConexaoNucleo>& c) { por_cid_[cid] = c; }
void MaquinaQuic::esquecer_cid(const std::string& cid) { por_cid_.erase(cid); }

// Prepares a client connection; its first packet leaves with the next `escrever`. On failure the
// local shared_ptr frees whatever was created, and nothing has been registered yet. The connection
// returned is not established: `estabelecida_` waits for the confirmation of the handshake.
std::expected<std::shared_ptr<ConexaoNucleo>, ErroDeTransporte> MaquinaQuic::conectar(const EnderecoSocket& remoto,
                                                                                     Instante agora) {
  if (!cliente_) return std::unexpected(erro_quic("endpoint sem configuração de cliente"));
  auto c = std::shared_ptr<ConexaoNucleo>(new ConexaoNucleo(*this, false));
  c->local_ = local_;
  c->remoto_ = remoto;
  c->transporte_ = cliente_->transporte;
  // `dcid` is a provisional random ID for the server, which replaces it with its own choice.
  // `scid` is ours, and it is the one registered for incoming packets.
  ngtcp2_cid dcid, scid;
  dcid.datalen = kTamanhoCid;
  aleatorio(dcid.data, dcid.datalen);
  scid.datalen = kTamanhoCid;
  aleatorio(scid.data, scid.datalen);
  auto cb = ConexaoNucleo::Retornos::tabela(false);
  auto s = ajustes(*c->transporte_, agora);
  auto p = parametros(*c->transporte_);
  auto caminho_ = caminho(local_, remoto);
  if (int rv = ngtcp2_conn_client_new(&c->conn_, &dcid, &scid, &caminho_, NGTCP2_PROTO_VER_V1, &cb, &s, &p, nullptr,
                                      c.get());
      rv != 0)
    return std::unexpected(erro_quic(fmt::format("nova conexão: {}", ngtcp2_strerror(rv))));
  auto sessao = cliente_->tls->nova_sessao();
  if (!sessao) return std::unexpected(erro_quic(sessao.error()));
  c->tls_ = *sessao;
  // Must be set before the handshake runs, as the crypto callbacks find the engine through this
  // pointer.
  gnutls_session_set_ptr(*sessao, &c->ref_->ref);
  ngtcp2_conn_set_tls_native_handle(c->conn_, *sessao);
  ngtcp2_conn_set_keep_alive_timeout(
      c->conn_, static_cast<ngtcp2_duration>(c->transporte_->keep_alive.count()) * NGTCP2_MILLISECONDS);
  conexoes_.push_back(c);
  auto chave = cid_texto(scid.data, scid.datalen);
  c->meus_cids_.push_back(chave);
  registrar_cid(chave, c);
  return c;
}

// Starts a server connection from a client's first packet. Packets that cannot open one are
// dropped without reply. The caller must have checked that `servidor_` is set.
void MaquinaQuic::aceitar(std::span<const std::uint8_t> pacote, const EnderecoSocket& origem, Instante agora) {
  // Each attempt costs a TLS session: an endpoint serves one session, so a
  // flood of Initial packets gets no further than this.
  if (conexoes_.size() >= kMaxConexoes) return;
  ngtcp2_pkt_hd hd;
  if (ngtcp2_accept(&hd, pacote.data(), pacote.size()) != 0) return;
  auto c = std::shared_ptr<ConexaoNucleo>(new ConexaoNucleo(*this, true));
  c->local_ = local_;
  c->remoto_ = origem;
  c->transporte_ = servidor_->transporte;
  ngtcp2_cid scid;
  scid.datalen = kTamanhoCid;
  aleatorio(scid.data, scid.datalen);
  auto cb = ConexaoNucleo::Retornos::tabela(true);
  auto s = ajustes(*c->transporte_, agora);
  s.token = hd.token;
  auto p = parametros(*c->transporte_);
  // The client compares this parameter with the ID it first picked, and fails the handshake if
  // they differ.
  p.original_dcid = hd.dcid;
  auto caminho_ = caminho(local_, origem);
  // The sides swap: the client's source ID becomes our destination, and `scid` is the one we ask
  // it to use.
  if (int rv = ngtcp2_conn_server_new(&c->conn_, &hd.scid, &scid, &caminho_, hd.version, &cb, &s, &p, nullptr, c.get());
      rv != 0) {
    QOR_LOG_DEBUG(kAlvo, "conexão QUIC recusada", log::campo("erro", std::string_view(ngtcp2_strerror(rv))));
    return;
  }
  auto sessao = servidor_->tls->nova_sessao();
  if (!sessao) {
    QOR_LOG_WARN(kAlvo, "sessão TLS do servidor recusada", log::campo("erro", sessao.error()));
    return;
  }
  c->tls_ = *sessao;
  gnutls_session_set_ptr(*sessao, &c->ref_->ref);
  ngtcp2_conn_set_tls_native_handle(c->conn_, *sessao);
  ngtcp2_conn_set_keep_alive_timeout(
      c->conn_, static_cast<ngtcp2_duration>(c->transporte_->keep_alive.count()) * NGTCP2_MILLISECONDS);
  // Has to come before `ler`: the callbacks run by that first packet look for the connection in
  // `conexoes_` to register new IDs and to queue it as accepted.
  conexoes_.push_back(c);
  auto chave = cid_texto(scid.data, scid.datalen);
  c->meus_cids_.push_back(chave);
  registrar_cid(chave, c);
  // The client keeps using the ID it picked until it learns ours.
  auto original = cid_texto(hd.dcid.data, hd.dcid.datalen);
  c->meus_cids_.push_back(original);
  registrar_cid(original, c);
  c->ler(pacote, origem, local_, agora);
}

// A known ID goes to its connection, even a closed one, which decides for itself whether to
// answer. Short headers have version 0, so a stray packet of a forgotten connection does not start
// a new one.
void MaquinaQuic::receber_pacote(std::span<const std::uint8_t> pacote, const EnderecoSocket& origem, Instante agora) {
  ngtcp2_version_cid vc;
  int rv = ngtcp2_pkt_decode_version_cid(&vc, pacote.data(), pacote.size(), kTamanhoCid);
  if (rv != 0) return;
  auto it = por_cid_.find(cid_texto(vc.dcid, vc.dcidlen));
  if (it != por_cid_.end()) {
    if (auto c = it->second.lock()) {
      c->ler(pacote, origem, local_, agora);
      return;
    }
  }
  if (servidor_ && vc.version) aceitar(pacote, origem, agora);
}

// Gives the connections a turn in order, then clears out those whose time is up. The index stays
// usable if `conexoes_` grows during the loop, where an iterator might not.
void MaquinaQuic::escrever(Instante agora,
                           const std::function<void(const EnderecoSocket&, std::span<const std::uint8_t>)>& enviar) {
  for (std::size_t i = 0; i < conexoes_.size(); ++i) conexoes_[i]->escrever(agora, enviar);
  recolher(agora);
}

std::optional<Instante> MaquinaQuic::prazo() const {
  std::optional<Instante> p;
  for (auto& c : conexoes_)
    if (auto x = c->prazo(); x && (!p || *x < *p)) p = x;
  return p;
}

void MaquinaQuic::ao_prazo(Instante agora) {
  for (std::size_t i = 0; i < conexoes_.size(); ++i) conexoes_[i]->ao_prazo(agora);
  recolher(agora);
}

// Drops a closed connection when its removal time has come and no close packet is pending;
// removing it sooner would lose that packet. Its IDs leave the map with it. Callers holding the
// shared_ptr keep the object and can still read from it.
void MaquinaQuic::recolher(Instante agora) {
  std::erase_if(conexoes_, [&](const std::shared_ptr<ConexaoNucleo>& c) {
    if (!c->fechada() || !c->remover_em_ || *c->remover_em_ > agora || c->fechamento_pendente_) return false;
    for (auto& cid : c->meus_cids_) por_cid_.erase(cid);
    return true;
  });
  std::erase_if(aceitas_, [](const std::weak_ptr<ConexaoNucleo>& w) { return w.expired(); });
}

bool MaquinaQuic::quer_escrever() const {
  return std::any_of(conexoes_.begin(), conexoes_.end(), [](const auto& c) { return c->mais_a_escrever_; });
}

// Skips connections that were dropped before anyone claimed them. Null means that none is waiting.
std::shared_ptr<ConexaoNucleo> MaquinaQuic::proxima_aceita() {
  while (!aceitas_.empty()) {
    auto c = aceitas_.front().lock();
    aceitas_.pop_front();
    if (c) return c;
  }
  return nullptr;
}

}  // namespace qor::transport
