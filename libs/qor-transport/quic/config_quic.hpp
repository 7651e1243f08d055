#pragma once
// Client and server configurations of our QUIC endpoints: a fresh certificate
// each, TLS that accepts any peer certificate (but still checks that the peer
// signs the handshake with its key) with the client certificate mandatory,
// and the transport settings.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "qor-transport/quic/certificado_quic.hpp"
#include "qor-transport/erro_de_transporte.hpp"

namespace qor::transport {

struct ConfigDeTransporte {
  std::chrono::milliseconds idle_maximo{60000};
  std::chrono::milliseconds keep_alive{2000};
  // BBR. Its initial window of 240000 bytes is what we would ask for, but the
  // QUIC engine we use starts BBR from its own window and offers no setting.
  std::uint64_t janela_inicial_pedida = 240000;
  std::size_t buffer_de_envio_de_datagramas = 262144;
  std::size_t buffer_de_recepcao_de_datagramas = 1250000;
  // Flow control: large enough that one 8 MiB message flows without waiting
  // for the reader.
  std::uint64_t janela_por_stream = 16u << 20;
  std::uint64_t janela_da_conexao = 64u << 20;
  std::uint64_t streams_bidi = 100;
  std::uint64_t streams_uni = 100;
};

std::shared_ptr<const ConfigDeTransporte> config_de_transporte();

// The TLS side of a configuration (credentials, verifiers, protocol versions).
class ConfigTls;

struct ConfigClienteQuic {
  std::shared_ptr<const ConfigTls> tls;
  std::shared_ptr<const ConfigDeTransporte> transporte;
  std::string fingerprint;
};

struct ConfigServidorQuic {
  std::shared_ptr<const ConfigTls> tls;
  std::shared_ptr<const ConfigDeTransporte> transporte;
  std::string fingerprint;
};

std::expected<ConfigClienteQuic, ErroDeTransporte> config_cliente_quic();
std::expected<ConfigServidorQuic, ErroDeTransporte> config_servidor_quic();
// A client configuration from a given certificate; without one the client
// presents none, which our servers refuse. `fingerprint` is then empty.
std::expected<ConfigClienteQuic, ErroDeTransporte> config_cliente_quic_com(std::optional<Certificado> certificado);

}  // namespace qor::transport
