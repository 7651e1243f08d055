#pragma once
// The GnuTLS side of our QUIC configurations, used by the QUIC engine.
#include <gnutls/gnutls.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "qor-transport/quic/config_quic.hpp"

namespace qor::transport {

class ConfigTls {
 public:
  static std::expected<std::shared_ptr<ConfigTls>, ErroDeTransporte> criar(bool servidor,
                                                                         std::optional<Certificado> certificado);
  ~ConfigTls();
  ConfigTls(const ConfigTls&) = delete;
  ConfigTls& operator=(const ConfigTls&) = delete;

  bool servidor() const { return servidor_; }
  // A TLS session for one QUIC connection, already prepared for QUIC.
  std::expected<gnutls_session_t, std::string> nova_sessao() const;
  std::string texto_de_depuracao() const;

 private:
  ConfigTls() = default;
  bool servidor_ = false;
  gnutls_certificate_credentials_t credenciais_ = nullptr;
};

}  // namespace qor::transport
