#pragma once
// The protocol side of one QUIC endpoint: its connections, their streams, the
// datagram queues and the timers, with no I/O of its own. Packets go in with
// `receber_pacote`, come out of `escrever`; `prazo` is the one instant at
// which `ao_prazo` must run next. Time is always given (nanoseconds on a
// monotonic clock of the caller's choosing), so two machines can be run
// against each other in memory with a fake clock.
//
// Not thread-safe: the owner drives a machine and its connections from one
// strand. Nothing here blocks or waits; an operation that cannot proceed
// says so, and the owner retries after the next input.
//
// Connection life: conectar/accept -> handshake -> estabelecida -> closing
// (local close or error: the close is sent once) or draining (the peer
// closed) or silent end (idle timeout, stateless reset) -> fechada, with its
// `MotivoDoFechamento`. A closed connection keeps its statistics.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor-transport/quic/config_quic.hpp"
#include "qor-transport/quic/endereco_socket.hpp"
#include "qor-transport/quic/fila_de_bytes.hpp"

struct ngtcp2_conn;

namespace qor::transport {

using Instante = std::chrono::nanoseconds;
using IdStream = std::int64_t;

struct MotivoDoFechamento {
  enum class Tipo {
    FechadaLocalmente,       // by us, with our code and reason
    FechadaPeloPar,          // application close by the peer
    AbortadaPeloPar,         // transport error reported by the peer
    TempoEsgotado,           // idle timeout
    Reiniciada,              // stateless reset
    VersaoIncompativel,
    ErroLocal,               // a protocol or TLS failure on our side
  };
  Tipo tipo;
  std::uint64_t codigo = 0;
  std::string razao;
  // The display text, e.g. `fechada pelo outro lado: código 0, motivo "fim"`.
  std::string texto() const;
};

struct EstatisticasDoCaminho {
  std::chrono::nanoseconds rtt{0};
  std::uint64_t cwnd = 0;
  // The engine counts no lost packets of its own; this is the number of
  // packets carrying datagrams it declared lost.
  std::uint64_t pacotes_perdidos = 0;
  std::uint64_t pacotes_enviados = 0;
};

enum class ErroDeDatagrama { NaoSuportado, GrandeDemais, FilaCheia, ConexaoFechada };

struct LeituraDeStream {
  std::size_t lidos = 0;
  bool fim = false;                       // the peer finished and everything was read
  std::optional<std::uint64_t> resetado;  // the peer reset the stream with this code
};

class MaquinaQuic;

class ConexaoNucleo {
 public:
  ~ConexaoNucleo();
  ConexaoNucleo(const ConexaoNucleo&) = delete;
  ConexaoNucleo& operator=(const ConexaoNucleo&) = delete;

  bool estabelecida() const { return estabelecida_; }
  bool fechada() const { return motivo_.has_value(); }
  const std::optional<MotivoDoFechamento>& motivo() const { return motivo_; }
  const EnderecoSocket& remoto() const { return remoto_; }

  // Streams. Opening fails with nothing when the peer's stream limit is
  // reached (retry after the next input).
  std::optional<IdStream> abrir_bidi();
  std::optional<IdStream> abrir_uni();
  std::optional<IdStream> aceitar_bidi();
  std::optional<IdStream> aceitar_uni();
  bool stream_existe(IdStream id) const;
  // Accepts as much as the stream's send buffer has room for (0 when full);
  // an error text when the stream can no longer be written.
  std::expected<std::size_t, std::string> escrever_stream(IdStream id, std::span<const std::uint8_t> bytes);
  std::size_t espaco_de_envio(IdStream id) const;
  void finalizar_stream(IdStream id);
  void resetar_stream(IdStream id, std::uint64_t codigo);
  void parar_leitura(IdStream id, std::uint64_t codigo);
  // Higher first when several streams have data to send.
  void definir_prioridade(IdStream id, int prioridade);
  LeituraDeStream ler_stream(IdStream id, std::span<std::uint8_t> destino);
  std::size_t disponivel_para_leitura(IdStream id) const;
  // What a reader may expect without taking anything: the peer finished, or
  // reset the stream with a code.
  bool fim_recebido(IdStream id) const;
  std::optional<std::uint64_t> resetado(IdStream id) const;
  // The owner dropped its sending half (the stream is finished after what was
  // written) or its receiving half (the peer is asked to stop sending). The
  // stream's state goes once both are dropped and the engine is done with it.
  void soltar_envio(IdStream id);
  void soltar_recepcao(IdStream id);

  // Datagrams.
  std::size_t max_datagrama() const;
  std::size_t espaco_livre_datagramas() const;
  std::size_t datagramas_em_voo() const { return em_voo_.size(); }
  std::expected<void, ErroDeDatagrama> enviar_datagrama(std::vector<std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> receber_datagrama();

  void fechar(std::uint64_t codigo, std::string_view razao);
  EstatisticasDoCaminho estatisticas() const;
  std::chrono::nanoseconds rtt() const;
  // The peer's certificate chain as the TLS layer recorded it (DER, end
  // entity first); empty before the handshake or when it sent none.
  std::vector<std::vector<std::uint8_t>> certificados_do_peer() const;

 private:
  friend class MaquinaQuic;
  struct Stream {
    IdStream id;
    bool bidi;
    bool local;
    int prioridade = 0;
    // send side
    FilaDeBytes envio;            // unacknowledged bytes; the first `enviados` were handed to the engine
    std::size_t enviados = 0;
    bool fin_pedido = false;
    bool fin_enviado = false;
    bool escrita_encerrada = false;  // reset by us or stopped by the peer
    bool bloqueado = false;          // flow-controlled in the current round of writing
    // receive side
    FilaDeBytes recepcao;
    bool fin_recebido = false;
    std::optional<std::uint64_t> resetado;
    bool fechado_no_motor = false;
    bool envio_solto = false;
    bool recepcao_solta = false;
    bool liberado() const { return (envio_solto || (!bidi && !local)) && (recepcao_solta || (!bidi && local)); }
  };
  struct Datagrama {
    std::uint64_t id;
    std::vector<std::uint8_t> bytes;
  };

  ConexaoNucleo(MaquinaQuic& maquina, bool servidor);
  Stream* stream(IdStream id);
  const Stream* stream(IdStream id) const;
  Stream& criar_stream(IdStream id, bool local);
  void talvez_apagar(IdStream id);

  // What the machine drives.
  void ler(std::span<const std::uint8_t> pacote, const EnderecoSocket& origem, const EnderecoSocket& local,
           Instante agora);
  void escrever(Instante agora, const std::function<void(const EnderecoSocket&, std::span<const std::uint8_t>)>& f);
  std::optional<Instante> prazo() const;
  void ao_prazo(Instante agora);
  void falhar(int erro_ngtcp2, Instante agora);
  void terminar(MotivoDoFechamento motivo);
  void motivo_remoto();

  // ngtcp2 callbacks
  struct Retornos;
  friend struct Retornos;

  MaquinaQuic* maquina_;
  bool servidor_;
  ngtcp2_conn* conn_ = nullptr;
  void* tls_ = nullptr;  // gnutls_session_t
  struct RefConexao;
  std::unique_ptr<RefConexao> ref_;
  EnderecoSocket local_;
  EnderecoSocket remoto_;
  std::shared_ptr<const ConfigDeTransporte> transporte_;
  bool estabelecida_ = false;
  bool fechamento_pendente_ = false;  // a close we must still send
  bool drenando_ = false;
  std::optional<Instante> remover_em_;
  std::optional<MotivoDoFechamento> motivo_;
  std::vector<std::uint8_t> pacote_de_fechamento_;
  std::map<IdStream, Stream> streams_;
  std::deque<IdStream> bidi_a_aceitar_;
  std::deque<IdStream> uni_a_aceitar_;
  std::deque<Datagrama> fila_datagramas_;
  std::size_t bytes_na_fila_ = 0;
  std::unordered_map<std::uint64_t, std::size_t> em_voo_;
  std::uint64_t proximo_datagrama_ = 1;
  std::deque<std::vector<std::uint8_t>> recebidos_;
  std::size_t bytes_recebidos_ = 0;
  std::uint64_t pacotes_enviados_ = 0;
  std::uint64_t datagramas_perdidos_ = 0;
  std::vector<std::string> meus_cids_;
  bool mais_a_escrever_ = false;
};

class MaquinaQuic {
 public:
  // A server machine accepts incoming connections with `servidor`; every
  // machine may open outgoing ones with `cliente`.
  MaquinaQuic(std::optional<ConfigServidorQuic> servidor, std::optional<ConfigClienteQuic> cliente,
              EnderecoSocket local);
  ~MaquinaQuic();
  MaquinaQuic(const MaquinaQuic&) = delete;
  MaquinaQuic& operator=(const MaquinaQuic&) = delete;

  const EnderecoSocket& local() const { return local_; }
  std::expected<std::shared_ptr<ConexaoNucleo>, ErroDeTransporte> conectar(const EnderecoSocket& remoto,
                                                                          Instante agora);
  void receber_pacote(std::span<const std::uint8_t> pacote, const EnderecoSocket& origem, Instante agora);
  // Hands every packet that is ready to `enviar`.
  void escrever(Instante agora, const std::function<void(const EnderecoSocket&, std::span<const std::uint8_t>)>& enviar);
  std::optional<Instante> prazo() const;
  void ao_prazo(Instante agora);
  // Incoming connections whose handshake completed, in order.
  std::shared_ptr<ConexaoNucleo> proxima_aceita();
  std::size_t conexoes() const { return conexoes_.size(); }
  // Ends every connection without a word to the peers (the endpoint stops).
  void encerrar();
  // A round of `escrever` stopped at its packet limit: call it again soon.
  bool quer_escrever() const;

 private:
  friend class ConexaoNucleo;
  void registrar_cid(const std::string& cid, const std::shared_ptr<ConexaoNucleo>& c);
  void esquecer_cid(const std::string& cid);
  void aceitar(std::span<const std::uint8_t> pacote, const EnderecoSocket& origem, Instante agora);
  void recolher(Instante agora);

  std::optional<ConfigServidorQuic> servidor_;
  std::optional<ConfigClienteQuic> cliente_;
  EnderecoSocket local_;
  std::unordered_map<std::string, std::weak_ptr<ConexaoNucleo>> por_cid_;
  std::vector<std::shared_ptr<ConexaoNucleo>> conexoes_;
  std::deque<std::weak_ptr<ConexaoNucleo>> aceitas_;
};

}  // namespace qor::transport
