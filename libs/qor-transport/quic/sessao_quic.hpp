#pragma once
// The viewer's handle of a session over QUIC, and the close watcher both
// sides run. The handle keeps the endpoint and the connection alive for the
// whole session, publishes the connection's state (Connected from creation,
// Closed once the watcher saw the close) and closes in an orderly way. The
// watcher leaves exactly one WARN line per side and connection saying why
// and in what state of the path the connection died.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qor-base/vigia.hpp"
#include "qor-transport/quic/endpoint_quic.hpp"
#include "qor-transport/estado_da_conexao.hpp"

namespace qor::transport {

inline constexpr std::uint64_t kCodigoDeEncerramento = 0;
inline constexpr std::string_view kMotivoDeEncerramento = "fim";

// Starts the watcher as a detached task on the connection's strand.
void vigiar_fechamento_quic(ConexaoQuic conexao, std::string_view lado,
                            std::optional<EmissorDaVigia<EstadoDaConexao>> estado);

class SessaoQuic {
 public:
  // Never fails; starts the viewer's close watcher.
  static SessaoQuic nova(std::unique_ptr<EndpointQuic> endpoint, ConexaoQuic conexao);

  std::chrono::nanoseconds rtt() const { return conexao_.rtt(); }
  // Closes at once with code 0 and reason "fim"; again, or after the
  // connection died, it does nothing more.
  void encerrar() { conexao_.fechar(kCodigoDeEncerramento, kMotivoDeEncerramento); }
  // A receiver of the state cell, read the same way as the WebRTC peer's.
  LeitorDaVigia<EstadoDaConexao> estado() const { return estado_; }
  const ConexaoQuic& conexao() const { return conexao_; }

 private:
  SessaoQuic(std::unique_ptr<EndpointQuic> endpoint, ConexaoQuic conexao, LeitorDaVigia<EstadoDaConexao> estado)
      : endpoint_(std::move(endpoint)), conexao_(std::move(conexao)), estado_(std::move(estado)) {}
  std::unique_ptr<EndpointQuic> endpoint_;
  ConexaoQuic conexao_;
  LeitorDaVigia<EstadoDaConexao> estado_;
};

}  // namespace qor::transport
