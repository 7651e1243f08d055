#include "qor-auth/spake2.hpp"

#include <algorithm>

#include <sodium.h>

#include "qor-auth/libsodium.hpp"

namespace qor::auth::spake2 {

namespace {

using Ponto = std::array<std::uint8_t, 32>;

void anexar_com_comprimento(crypto_hash_sha256_state& h, std::span<const std::uint8_t> v) {
  std::array<std::uint8_t, 8> n{};
  std::uint64_t tamanho = v.size();
  for (auto& b : n) {
    b = static_cast<std::uint8_t>(tamanho & 0xFF);
    tamanho >>= 8;
  }
  crypto_hash_sha256_update(&h, n.data(), n.size());
  crypto_hash_sha256_update(&h, v.data(), v.size());
}

std::span<const std::uint8_t> bytes_de(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

Ponto ponto_do_rotulo(std::string_view rotulo) {
  std::array<std::uint8_t, crypto_hash_sha512_BYTES> h{};
  crypto_hash_sha512(h.data(), reinterpret_cast<const unsigned char*>(rotulo.data()), rotulo.size());
  Ponto p{};
  if (crypto_core_ed25519_from_hash(p.data(), h.data()) != 0 || crypto_core_ed25519_is_valid_point(p.data()) != 1)
    invariante_quebrada("ponto fixo do SPAKE2 fora do grupo");
  return p;
}

struct Mascaras {
  Ponto m;
  Ponto n;
};

const Mascaras& mascaras() {
  static const Mascaras kMascaras = [] {
    garantir_sodium();
    return Mascaras{ponto_do_rotulo("qorbridge-spake2-ed25519-M"), ponto_do_rotulo("qorbridge-spake2-ed25519-N")};
  }();
  return kMascaras;
}

SegredoFixo<32> escalar_da_senha(std::span<const std::uint8_t, 32> senha) {
  static constexpr std::string_view kRotulo = "qorbridge-spake2-ed25519-w";
  SegredoFixo<crypto_hash_sha512_BYTES> largo;
  crypto_hash_sha512_state h;
  crypto_hash_sha512_init(&h);
  std::array<std::uint8_t, 8> n{};
  n[0] = static_cast<std::uint8_t>(kRotulo.size());
  crypto_hash_sha512_update(&h, n.data(), n.size());
  crypto_hash_sha512_update(&h, bytes_de(kRotulo).data(), kRotulo.size());
  n[0] = 32;
  crypto_hash_sha512_update(&h, n.data(), n.size());
  crypto_hash_sha512_update(&h, senha.data(), senha.size());
  crypto_hash_sha512_final(&h, largo.bytes_mut().data());
  sodium_memzero(&h, sizeof h);
  SegredoFixo<32> w;
  crypto_core_ed25519_scalar_reduce(w.bytes_mut().data(), largo.bytes().data());
  return w;
}

// w·M or w·N. libsodium refuses only a zero scalar here, which SHA-512 mod L
// gives with a chance of one in 2^252.
SegredoFixo<32> mascara_da_senha(const SegredoFixo<32>& w, const Ponto& base) {
  SegredoFixo<32> mascara;
  if (crypto_scalarmult_ed25519_noclamp(mascara.bytes_mut().data(), w.bytes().data(), base.data()) != 0)
    invariante_quebrada("escalar da senha nulo no SPAKE2");
  return mascara;
}

}  // namespace

std::pair<Estado, Mensagem> Estado::iniciar(Lado lado, std::span<const std::uint8_t, 32> senha,
                                            std::string_view id_a, std::string_view id_b) {
  const auto& mk = mascaras();
  Estado e(lado, std::string(id_a), std::string(id_b));
  e.w_ = escalar_da_senha(senha);

  // x·G stays secret: with the message it would give away w·M, and with it a
  // way to test passwords offline.
  SegredoFixo<32> efemero_publico;
  // The base multiplication refuses only a zero scalar; draw again then.
  do crypto_core_ed25519_scalar_random(e.efemero_.bytes_mut().data());
  while (crypto_scalarmult_ed25519_base_noclamp(efemero_publico.bytes_mut().data(), e.efemero_.bytes().data()) != 0);

  auto mascara = mascara_da_senha(e.w_, lado == Lado::A ? mk.m : mk.n);
  if (crypto_core_ed25519_add(e.meu_ponto_.data(), efemero_publico.bytes().data(), mascara.bytes().data()) != 0)
    invariante_quebrada("soma de pontos válidos do SPAKE2 falhou");

  Mensagem m{};
  m[0] = lado == Lado::A ? kMarcaA : kMarcaB;
  std::ranges::copy(e.meu_ponto_, m.begin() + 1);
  return {std::move(e), m};
}

std::expected<SegredoFixo<32>, std::string_view> Estado::terminar(std::span<const std::uint8_t> mensagem) const {
  if (mensagem.size() != kTamanhoMensagem) return std::unexpected(kComprimentoInvalido);
  if (mensagem[0] != (lado_ == Lado::A ? kMarcaB : kMarcaA)) return std::unexpected(kLadoErrado);
  Ponto recebido{};
  std::ranges::copy(mensagem.subspan(1), recebido.begin());

  static constexpr Ponto kIdentidade = {1};
  if (recebido == kIdentidade) return std::unexpected(kMensagemCorrompida);

  const auto& mk = mascaras();
  auto mascara = mascara_da_senha(w_, lado_ == Lado::A ? mk.n : mk.m);

  // Unmask; this also refuses bytes that are not on the curve.
  SegredoFixo<32> desmascarado;
  if (crypto_core_ed25519_sub(desmascarado.bytes_mut().data(), recebido.data(), mascara.bytes().data()) != 0)
    return std::unexpected(kMensagemCorrompida);

  // The encoding must be the canonical one: adding the mask back re-encodes it.
  Ponto de_volta{};
  if (crypto_core_ed25519_add(de_volta.data(), desmascarado.bytes().data(), mascara.bytes().data()) != 0 ||
      de_volta != recebido)
    return std::unexpected(kMensagemCorrompida);

  // The multiplication refuses a point outside the prime-order subgroup or of
  // small order, and a result at the identity. The unmasked point lies in the
  // subgroup exactly when the received one does, since the mask does; with
  // the identity refused above, this is the whole check of the peer's point,
  // and it spares a separate subgroup check (as costly as a multiplication)
  // of the received point.
  SegredoFixo<32> k;
  if (crypto_scalarmult_ed25519_noclamp(k.bytes_mut().data(), efemero_.bytes().data(),
                                        desmascarado.bytes().data()) != 0)
    return std::unexpected(kMensagemCorrompida);

  const Ponto& t = lado_ == Lado::A ? meu_ponto_ : recebido;
  const Ponto& s = lado_ == Lado::A ? recebido : meu_ponto_;
  crypto_hash_sha256_state h;
  crypto_hash_sha256_init(&h);
  anexar_com_comprimento(h, bytes_de(id_a_));
  anexar_com_comprimento(h, bytes_de(id_b_));
  anexar_com_comprimento(h, t);
  anexar_com_comprimento(h, s);
  anexar_com_comprimento(h, k.bytes());
  anexar_com_comprimento(h, w_.bytes());
  SegredoFixo<32> chave;
  crypto_hash_sha256_final(&h, chave.bytes_mut().data());
  sodium_memzero(&h, sizeof h);
  return chave;
}

}  // namespace qor::auth::spake2
