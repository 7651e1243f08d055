/*
 * Turns PEM files and DER certificates into an OpenSSL client context that connections can share.
 * A PEM file is first decoded to a list of DER certificates, and that list can be handed to the
 * step that builds the context, which adds it to the system's roots. Failures come back as values,
 * with OpenSSL's cause in the text where there is one. That cause sits in a per-thread error
 * queue, so both steps empty the queue before they start and older errors can't be taken for their
 * own.
 */
#include "qor-transport/sinalizacao/sinalizacao_tls.hpp"

#include <cstdio>
#include <string>
#include <system_error>

#include <boost/asio/ssl/context.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace qor::transport {

struct ConfiguracaoTls::Impl {
  boost::asio::ssl::context contexto{boost::asio::ssl::context::tls_client};
};

// Gives a mutable context even from a const object: copies of a configuration share one Impl, so a
// change made through one copy reaches the others.
boost::asio::ssl::context& ConfiguracaoTls::contexto() const { return impl_->contexto; }

namespace {

ErroDeTransporte falha(std::string texto) { return erro::ConexaoSinalizacao{std::move(texto)}; }

// The oldest error OpenSSL queued, which names the cause; the queue is emptied
// so it does not leak into the next caller on this thread.
std::string causa_do_openssl() {
  unsigned long codigo = ERR_get_error();
  ERR_clear_error();
  if (codigo == 0) return "erro desconhecido do OpenSSL";
  char texto[256];
  ERR_error_string_n(codigo, texto, sizeof texto);
  return texto;
}

struct LiberaBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct LiberaX509 {
  void operator()(X509* x) const { X509_free(x); }
};

}  // namespace

std::expected<std::vector<CertificadoDer>, ErroDeTransporte> carregar_certificados_extras(
    const std::filesystem::path& caminho) {
  const std::string nome = caminho.string();
  ERR_clear_error();
  std::unique_ptr<BIO, LiberaBio> bio(BIO_new_file(nome.c_str(), "rb"));
  if (!bio) {
    // errno is read before later calls can overwrite it. OpenSSL's own entry for the failed open
    // is dropped in favour of the system's message.
    std::error_code ec(errno, std::generic_category());
    ERR_clear_error();
    return std::unexpected(falha("não foi possível abrir o certificado " + nome + ": " + ec.message()));
  }
  std::vector<CertificadoDer> certificados;
  for (;;) {
    std::unique_ptr<X509, LiberaX509> x509(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!x509) {
      // The error is peeked at, not removed, so causa_do_openssl can still report it for a damaged
      // certificate. One bad certificate rejects the whole file, including those already decoded.
      unsigned long codigo = ERR_peek_last_error();
      // "No start line" at the end is how the reader says the file is over.
      if (codigo == 0 || (ERR_GET_LIB(codigo) == ERR_LIB_PEM && ERR_GET_REASON(codigo) == PEM_R_NO_START_LINE)) {
        ERR_clear_error();
        break;
      }
      return std::unexpected(falha("certificado PEM inválido em " + nome + ": " + causa_do_openssl()));
    }
    // With a null output i2d_X509 just returns the length. The second call writes the bytes and
    // advances the pointer it is given, hence the separate p.
    int tamanho = i2d_X509(x509.get(), nullptr);
    if (tamanho <= 0) return std::unexpected(falha("certificado PEM inválido em " + nome + ": " + causa_do_openssl()));
    CertificadoDer der(static_cast<std::size_t>(tamanho));
    unsigned char* p = der.data();
    i2d_X509(x509.get(), &p);
    certificados.push_back(std::move(der));
  }
  if (certificados.empty()) return std::unexpected(falha("nenhum certificado encontrado em " + nome));
  return certificados;
}

std::expected<ConfiguracaoTls, ErroDeTransporte> configuracao_tls_do_cliente(
    std::span<const CertificadoDer> certificados) {
  ERR_clear_error();
  std::shared_ptr<ConfiguracaoTls::Impl> impl;
  try {
    impl = std::make_shared<ConfiguracaoTls::Impl>();
  } catch (const std::exception& e) {
    return std::unexpected(falha(std::string("configuração TLS inválida: ") + e.what()));
  }
  SSL_CTX* ctx = impl->contexto.native_handle();
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 || SSL_CTX_set_default_verify_paths(ctx) != 1)
    return std::unexpected(falha("configuração TLS inválida: " + causa_do_openssl()));
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

  // The store belongs to the context and must not be freed here. An empty list leaves the system's
  // roots as they are.
  X509_STORE* raizes = SSL_CTX_get_cert_store(ctx);
  for (const auto& der : certificados) {
    const unsigned char* p = der.data();
    std::unique_ptr<X509, LiberaX509> x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // d2i_X509 moves p past what it parsed, so a 904-byte buffer holding a 900-byte certificate
    // stops 4 bytes short of the end and is refused.
    if (!x509 || p != der.data() + der.size())
      return std::unexpected(falha("certificado extra inválido: " +
                                   (x509 ? std::string("bytes sobrando depois do certificado") : causa_do_openssl())));
    // The store takes its own reference, so x509 can release its reference at the end of the pass.
    if (X509_STORE_add_cert(raizes, x509.get()) != 1)
      return std::unexpected(falha("certificado extra inválido: " + causa_do_openssl()));
  }
  return ConfiguracaoTls(std::move(impl));
}

}  // namespace qor::transport
