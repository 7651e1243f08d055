#pragma once
// The self-signed certificate each side makes for every configuration, and
// its fingerprint. Peers do not trust certificates: the fingerprints of both
// sides enter the password-authenticated key exchange instead.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qor-base/segredo.hpp"
#include "qor-transport/erro_de_transporte.hpp"

namespace qor::transport {

inline constexpr std::string_view kNomeDoCertificado = "qorbridge";

struct Certificado {
  std::vector<std::uint8_t> der;
  SegredoBytes chave_pkcs8_der;
};

// A fresh ECDSA P-256 key pair and a certificate signed by it with SHA-256,
// whose one subject alternative name is the DNS name "qorbridge".
std::expected<Certificado, ErroDeTransporte> gerar_certificado();

// "sha-256 " and the 32 digest bytes as upper-case hexadecimal pairs joined
// by ":" (103 characters), the SDP fingerprint form.
std::string fingerprint_do_certificado(std::span<const std::uint8_t> der);

}  // namespace qor::transport
