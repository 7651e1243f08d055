#include "qor-transport/quic/certificado_quic.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <array>
#include <ctime>
#include <memory>

#include <fmt/format.h>

namespace qor::transport {

namespace {

struct Datum {
  gnutls_datum_t d{nullptr, 0};
  ~Datum() { gnutls_free(d.data); }
};

ErroDeTransporte erro_gnutls(std::string_view acao, int rv) {
  return erro_quic(fmt::format("{}: {}", acao, gnutls_strerror(rv)));
}

}  // namespace

std::expected<Certificado, ErroDeTransporte> gerar_certificado() {
  gnutls_x509_privkey_t chave = nullptr;
  gnutls_x509_crt_t crt = nullptr;
  struct Liberar {
    gnutls_x509_privkey_t& chave;
    gnutls_x509_crt_t& crt;
    ~Liberar() {
      if (crt) gnutls_x509_crt_deinit(crt);
      if (chave) gnutls_x509_privkey_deinit(chave);
    }
  } liberar{chave, crt};

  if (int rv = gnutls_x509_privkey_init(&chave); rv < 0) return std::unexpected(erro_gnutls("chave", rv));
  if (int rv = gnutls_x509_privkey_generate(chave, GNUTLS_PK_ECDSA,
                                            GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
      rv < 0)
    return std::unexpected(erro_gnutls("gerar chave", rv));
  if (int rv = gnutls_x509_crt_init(&crt); rv < 0) return std::unexpected(erro_gnutls("certificado", rv));

  std::array<unsigned char, 16> serial{};
  gnutls_rnd(GNUTLS_RND_NONCE, serial.data(), serial.size());
  serial[0] &= 0x7f;  // a positive serial
  std::time_t agora = std::time(nullptr);
  int rv = 0;
  if ((rv = gnutls_x509_crt_set_version(crt, 3)) < 0 ||
      (rv = gnutls_x509_crt_set_serial(crt, serial.data(), serial.size())) < 0 ||
      (rv = gnutls_x509_crt_set_activation_time(crt, agora - 3600)) < 0 ||
      (rv = gnutls_x509_crt_set_expiration_time(crt, agora + 3650L * 24 * 3600)) < 0 ||
      (rv = gnutls_x509_crt_set_key(crt, chave)) < 0 ||
      (rv = gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, kNomeDoCertificado.data(),
                                          kNomeDoCertificado.size())) < 0 ||
      (rv = gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, kNomeDoCertificado.data(),
                                                 kNomeDoCertificado.size(), GNUTLS_FSAN_SET)) < 0 ||
      (rv = gnutls_x509_crt_sign2(crt, crt, chave, GNUTLS_DIG_SHA256, 0)) < 0)
    return std::unexpected(erro_gnutls("montar certificado", rv));

  Datum der, pkcs8;
  if ((rv = gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &der.d)) < 0)
    return std::unexpected(erro_gnutls("exportar certificado", rv));
  if ((rv = gnutls_x509_privkey_export2_pkcs8(chave, GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN, &pkcs8.d)) < 0)
    return std::unexpected(erro_gnutls("exportar chave", rv));

  Certificado c;
  c.der.assign(der.d.data, der.d.data + der.d.size);
  c.chave_pkcs8_der = SegredoBytes(std::span<const std::uint8_t>(pkcs8.d.data, pkcs8.d.size));
  apagar_memoria(pkcs8.d.data, pkcs8.d.size);
  return c;
}

std::string fingerprint_do_certificado(std::span<const std::uint8_t> der) {
  std::array<std::uint8_t, 32> digest{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, der.data(), der.size(), digest.data());
  std::string s = "sha-256 ";
  s.reserve(103);
  constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (i) s += ':';
    s += kHex[digest[i] >> 4];
    s += kHex[digest[i] & 0xf];
  }
  return s;
}

}  // namespace qor::transport
