#pragma once
// Our QUIC endpoint: the protocol machine of `maquina_quic.hpp` driven by a
// socket (`SocketDeDatagramas`) and one timer, everything of the endpoint on
// one strand. The handles below may be used from any executor: each
// operation hops onto the endpoint's strand and completes back on the
// caller's executor.
//
// Waits are safe to cancel: a cancelled read takes nothing from its stream,
// a cancelled accept accepts nothing.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-transport/quic/config_quic.hpp"
#include "qor-transport/quic/endereco_socket.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-transport/quic/maquina_quic.hpp"
#include "qor-transport/quic/socket_de_datagramas.hpp"

namespace qor::transport {

struct MotorQuic;

struct ErroDeStream {
  enum class Tipo { Finalizado, Resetado, ConexaoFechada, LimiteExcedido, PrazoEsgotado, Cancelado };
  Tipo tipo;
  std::uint64_t codigo = 0;   // the peer's reset code
  std::size_t lidos = 0;      // bytes there were before the stream ended
  std::string detalhe;        // the connection's close reason
  bool encerrada_normalmente = false;  // closed by either side with code 0
  std::string texto() const;
};

class EnvioQuic {
 public:
  EnvioQuic(std::shared_ptr<MotorQuic> motor, std::shared_ptr<ConexaoNucleo> conexao, IdStream id);
  EnvioQuic(EnvioQuic&&) noexcept = default;
  EnvioQuic& operator=(EnvioQuic&&) noexcept = default;
  // Dropping the sending half finishes the stream after what was written.
  ~EnvioQuic();

  IdStream id() const { return id_; }
  // Waits until the stream takes at least one byte and returns how many it took.
  boost::asio::awaitable<std::expected<std::size_t, ErroDeStream>> escrever(std::span<const std::uint8_t> bytes);
  boost::asio::awaitable<std::expected<void, ErroDeStream>> escrever_tudo(std::span<const std::uint8_t> bytes);
  // The end of the stream, after everything written.
  boost::asio::awaitable<std::expected<void, ErroDeStream>> finalizar();
  void definir_prioridade(int prioridade);
  void resetar(std::uint64_t codigo);

 private:
  std::shared_ptr<MotorQuic> motor_;
  std::shared_ptr<ConexaoNucleo> conexao_;
  IdStream id_ = -1;
};

class RecepcaoQuic {
 public:
  RecepcaoQuic(std::shared_ptr<MotorQuic> motor, std::shared_ptr<ConexaoNucleo> conexao, IdStream id);
  RecepcaoQuic(RecepcaoQuic&&) noexcept = default;
  RecepcaoQuic& operator=(RecepcaoQuic&&) noexcept = default;
  // Dropping the receiving half tells the peer to stop sending.
  ~RecepcaoQuic();

  IdStream id() const { return id_; }
  // Fills `destino` completely. Nothing is taken from the stream until all of
  // it has arrived, so `destino` must not exceed the stream's window (16 MiB).
  // With `prazo`, gives up then (bytes that arrived in that instant count).
  boost::asio::awaitable<std::expected<void, ErroDeStream>> ler_exato(
      std::span<std::uint8_t> destino, std::optional<std::chrono::steady_clock::time_point> prazo = std::nullopt);
  // Everything up to the end of the stream; LimiteExcedido beyond `limite`.
  boost::asio::awaitable<std::expected<std::vector<std::uint8_t>, ErroDeStream>> ler_ate_o_fim(std::size_t limite);
  void parar(std::uint64_t codigo);

 private:
  std::shared_ptr<MotorQuic> motor_;
  std::shared_ptr<ConexaoNucleo> conexao_;
  IdStream id_ = -1;
};

struct StreamBidi {
  EnvioQuic envio;
  RecepcaoQuic recepcao;
};

// A handle of one connection; copies share it. The connection stays open
// until it is closed, by either side or by the idle timeout, whether or not
// handles remain.
class ConexaoQuic {
 public:
  ConexaoQuic(std::shared_ptr<MotorQuic> motor, std::shared_ptr<ConexaoNucleo> conexao);

  EnderecoSocket remoto() const;
  // The endpoint's strand, for tasks that belong with the connection.
  boost::asio::any_io_executor executor() const;
  boost::asio::awaitable<std::expected<StreamBidi, ErroDeTransporte>> abrir_bidi();
  boost::asio::awaitable<std::expected<StreamBidi, ErroDeTransporte>> aceitar_bidi();
  boost::asio::awaitable<std::expected<EnvioQuic, ErroDeTransporte>> abrir_uni();
  boost::asio::awaitable<std::expected<RecepcaoQuic, ErroDeTransporte>> aceitar_uni();

  // The largest datagram the path takes now; 0 when datagrams cannot be sent.
  std::size_t max_datagrama() const;
  std::size_t espaco_livre_datagramas() const;
  // Queued at once or refused at once; never waits.
  std::expected<void, ErroDeDatagrama> enviar_datagrama(std::vector<std::uint8_t> bytes);
  boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> receber_datagrama();

  void fechar(std::uint64_t codigo, std::string_view razao);
  // Completes once the connection has closed, with its reason (at once when
  // it already has); nothing when the wait is cancelled.
  boost::asio::awaitable<std::optional<MotivoDoFechamento>> fechamento();
  std::optional<MotivoDoFechamento> motivo() const;
  EstatisticasDoCaminho estatisticas() const;
  std::chrono::nanoseconds rtt() const;
  std::vector<std::vector<std::uint8_t>> certificados_do_peer() const;

 private:
  std::shared_ptr<MotorQuic> motor_;
  std::shared_ptr<ConexaoNucleo> conexao_;
};

class EndpointQuic {
 public:
  // The endpoint owns the socket from here on.
  EndpointQuic(std::unique_ptr<SocketDeDatagramas> socket, std::optional<ConfigServidorQuic> servidor,
               std::optional<ConfigClienteQuic> cliente);
  // Stops the endpoint: its connections go silent.
  ~EndpointQuic();
  EndpointQuic(const EndpointQuic&) = delete;
  EndpointQuic& operator=(const EndpointQuic&) = delete;

  std::optional<EnderecoSocket> endereco_local() const;
  // Connects with the endpoint's client configuration; fails when the
  // handshake does not complete within `prazo`.
  boost::asio::awaitable<std::expected<ConexaoQuic, ErroDeTransporte>> conectar(
      EnderecoSocket remoto, std::chrono::steady_clock::duration prazo = std::chrono::seconds(10));
  // The next incoming connection whose handshake completed; nothing when
  // cancelled or when the endpoint stops.
  boost::asio::awaitable<std::optional<ConexaoQuic>> aceitar();

 private:
  std::shared_ptr<MotorQuic> motor_;
};

struct EndpointComFingerprint {
  std::unique_ptr<EndpointQuic> endpoint;
  std::string fingerprint;
};

std::expected<EndpointComFingerprint, ErroDeTransporte> endpoint_cliente_no_socket(
    std::unique_ptr<SocketDeDatagramas> socket);
std::expected<EndpointComFingerprint, ErroDeTransporte> endpoint_servidor_no_socket(
    std::unique_ptr<SocketDeDatagramas> socket);

}  // namespace qor::transport
