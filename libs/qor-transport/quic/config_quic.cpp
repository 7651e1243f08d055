/*
 * Builds the TLS credentials and sessions for both QUIC roles and pairs them with the transport
 * settings. The two public factories generate a certificate, take its fingerprint and hand it to
 * `ConfigTls::criar`, which loads it into GnuTLS credentials. Later `nova_sessao` makes one TLS
 * session per call from those shared credentials, tied to QUIC through ngtcp2's GnuTLS helpers.
 * Sessions refer to the credentials without copying them, so a configuration must outlive its
 * sessions.
 */
#include "qor-transport/quic/config_quic.hpp"

#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-transport/quic/tls_quic.hpp"

namespace qor::transport {

namespace {

// QUIC itself negotiates TLS 1.3; middlebox compatibility mode has no place in it.
constexpr const char* kPrioridades = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:%DISABLE_TLS13_COMPAT_MODE";

// Peers never trust certificates: each side presents a fresh self-signed one
// and the key exchange binds both fingerprints later. GnuTLS still checks the
// handshake signature against the presented certificate's key on its own, so
// a peer must hold the key of the certificate it shows.
struct AceitaQualquerCert {
  // Zero tells GnuTLS to go on with the handshake; any other value would abort it.
  static int verificar(gnutls_session_t) { return 0; }
};
struct AceitaQualquerCliente {
  static int verificar(gnutls_session_t) { return 0; }
};

}  // namespace

std::shared_ptr<const ConfigDeTransporte> config_de_transporte() { return std::make_shared<ConfigDeTransporte>(); }

// `certificado` may be empty, in which case the credentials hold no key pair and this side has
// nothing to present.
std::expected<std::shared_ptr<ConfigTls>, ErroDeTransporte> ConfigTls::criar(bool servidor,
                                                                           std::optional<Certificado> certificado) {
  // Owned from the start, so an early error return runs the destructor and frees credentials
  // already allocated.
  std::shared_ptr<ConfigTls> c(new ConfigTls());
  c->servidor_ = servidor;
  if (int rv = gnutls_certificate_allocate_credentials(&c->credenciais_); rv < 0)
    return std::unexpected(erro_quic(fmt::format("versões TLS: {}", gnutls_strerror(rv))));
  gnutls_certificate_set_verify_function(
      c->credenciais_, servidor ? &AceitaQualquerCliente::verificar : &AceitaQualquerCert::verificar);
  if (certificado) {
    gnutls_datum_t cert{certificado->der.data(), static_cast<unsigned>(certificado->der.size())};
    // `gnutls_datum_t` has no const form, hence the cast; GnuTLS only reads the key. Both datums
    // point into `certificado`, which lives until the import is done.
    gnutls_datum_t chave{const_cast<unsigned char*>(certificado->chave_pkcs8_der.bytes().data()),
                         static_cast<unsigned>(certificado->chave_pkcs8_der.size())};
    if (int rv = gnutls_certificate_set_x509_key_mem2(c->credenciais_, &cert, &chave, GNUTLS_X509_FMT_DER, nullptr,
                                                      GNUTLS_PKCS_PLAIN);
        rv < 0)
      return std::unexpected(
          erro_quic(fmt::format("{}: {}", servidor ? "cert do servidor" : "cert do cliente", gnutls_strerror(rv))));
  }
  return c;
}

ConfigTls::~ConfigTls() {
  if (credenciais_) gnutls_certificate_free_credentials(credenciais_);
}

// The caller owns the returned session and must release it with `gnutls_deinit`. On failure
// nothing is left to release.
std::expected<gnutls_session_t, std::string> ConfigTls::nova_sessao() const {
  gnutls_session_t s = nullptr;
  // QUIC does not use TLS's EndOfEarlyData message, so GnuTLS is told to leave it out.
  unsigned flags = (servidor_ ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_NO_END_OF_EARLY_DATA;
  if (int rv = gnutls_init(&s, flags); rv < 0) return std::unexpected(fmt::format("sessão TLS: {}", gnutls_strerror(rv)));
  // Frees the session before building the error, so it must be the last use of `s` on its path.
  auto falhar = [&](std::string_view acao, int rv) {
    gnutls_deinit(s);
    return std::unexpected(fmt::format("{}: {}", acao, gnutls_strerror(rv)));
  };
  if (int rv = gnutls_priority_set_direct(s, kPrioridades, nullptr); rv < 0) return falhar("versões TLS", rv);
  int rv = servidor_ ? ngtcp2_crypto_gnutls_configure_server_session(s)
                     : ngtcp2_crypto_gnutls_configure_client_session(s);
  // The ngtcp2 helpers do not return GnuTLS error codes, so `falhar`, which would pass the value
  // to `gnutls_strerror`, does not fit here.
  if (rv != 0) {
    gnutls_deinit(s);
    return std::unexpected(std::string(servidor_ ? "config QUIC servidor: sessão recusada"
                                                 : "config QUIC cliente: sessão recusada"));
  }
  if (int r = gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, credenciais_); r < 0)
    return falhar("credenciais TLS", r);
  // The verifier accepts any certificate, but this setting still requires one: a client that
  // presents none fails the handshake.
  if (servidor_) gnutls_certificate_server_set_request(s, GNUTLS_CERT_REQUIRE);
  return s;
}

std::string ConfigTls::texto_de_depuracao() const {
  return servidor_ ? "AceitaQualquerCliente { provedor: GnuTLS }" : "AceitaQualquerCert { provedor: GnuTLS }";
}

std::expected<ConfigClienteQuic, ErroDeTransporte> config_cliente_quic_com(std::optional<Certificado> certificado) {
  // Taken before the certificate is moved into `criar`; afterwards there would be nothing left to
  // hash.
  std::string fp = certificado ? fingerprint_do_certificado(certificado->der) : std::string();
  auto tls = ConfigTls::criar(false, std::move(certificado));
  if (!tls) return std::unexpected(tls.error());
  return ConfigClienteQuic{std::move(*tls), config_de_transporte(), std::move(fp)};
}

std::expected<ConfigClienteQuic, ErroDeTransporte> config_cliente_quic() {
  auto cert = gerar_certificado();
  if (!cert) return std::unexpected(cert.error());
  return config_cliente_quic_com(std::move(*cert));
}

std::expected<ConfigServidorQuic, ErroDeTransporte> config_servidor_quic() {
  auto cert = gerar_certificado();
  if (!cert) return std::unexpected(cert.error());
  // As on the client, the fingerprint has to be computed before the move below.
  std::string fp = fingerprint_do_certificado(cert->der);
  auto tls = ConfigTls::criar(true, std::move(*cert));
  if (!tls) return std::unexpected(tls.error());
  return ConfigServidorQuic{std::move(*tls), config_de_transporte(), std::move(fp)};
}

}  // namespace qor::transport
