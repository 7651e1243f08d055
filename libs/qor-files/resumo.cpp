#include "qor-files/resumo.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace qor::files {

// OpenSSL's assembly SHA-256 runs at several times the speed of a portable
// one, which would cap the transfer of a large file on its own.
struct Resumo::Contexto {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Contexto() {
    // Only an allocation failure makes these fail; there is nothing to go on with.
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) std::abort();
  }
  ~Contexto() { EVP_MD_CTX_free(ctx); }
  Contexto(const Contexto&) = delete;
  Contexto& operator=(const Contexto&) = delete;
};

Resumo::Resumo() : ctx_(std::make_unique<Contexto>()) {}
Resumo::Resumo(Resumo&&) noexcept = default;
Resumo& Resumo::operator=(Resumo&&) noexcept = default;
Resumo::~Resumo() = default;

void Resumo::atualizar(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(ctx_->ctx, bytes.data(), bytes.size());
}

control::HashConteudo Resumo::finalizar() {
  control::HashConteudo h;
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx_->ctx, h.bytes.data(), &n);
  EVP_DigestInit_ex(ctx_->ctx, EVP_sha256(), nullptr);
  return h;
}

}  // namespace qor::files
