#pragma once
// The signalling client's TLS configuration: the system's trust roots plus
// the extra certificates a caller trusts (a self-hosted server's own), TLS 1.3
// and 1.2, no client certificate. One configuration serves any number of
// connections.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "qor-transport/erro_de_transporte.hpp"

namespace boost::asio::ssl {
class context;
}

namespace qor::transport {

using CertificadoDer = std::vector<std::uint8_t>;

class ConfiguracaoTls {
 public:
  struct Impl;
  explicit ConfiguracaoTls(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  boost::asio::ssl::context& contexto() const;

 private:
  std::shared_ptr<Impl> impl_;
};

// Every certificate of a PEM file, as DER; other PEM sections are skipped.
std::expected<std::vector<CertificadoDer>, ErroDeTransporte> carregar_certificados_extras(
    const std::filesystem::path& caminho);

std::expected<ConfiguracaoTls, ErroDeTransporte> configuracao_tls_do_cliente(
    std::span<const CertificadoDer> certificados);

}  // namespace qor::transport
