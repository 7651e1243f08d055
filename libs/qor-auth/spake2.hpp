#pragma once
// SPAKE2 over the Ed25519 group (prime-order subgroup of edwards25519, base
// point G, order L), on libsodium's point and scalar operations.
//
// The construction, fixed once for every peer:
//   M = from_hash(SHA-512("qorbridge-spake2-ed25519-M"))   mask of side A
//   N = from_hash(SHA-512("qorbridge-spake2-ed25519-N"))   mask of side B
//       (libsodium's hash to the curve, which lands in the prime-order
//       subgroup; nobody knows their logarithms to G)
//   w = SHA-512(lp("qorbridge-spake2-ed25519-w") || lp(password)) mod L
//   side A: x random in [1, L), T = x·G + w·M, sends 'A' || T
//   side B: y random in [1, L), S = y·G + w·N, sends 'B' || S
//   A: K = x·(S − w·N)        B: K = y·(T − w·M)        (both x·y·G)
//   shared key = SHA-256(lp(idA) || lp(idB) || lp(T) || lp(S) || lp(K) || lp(w))
// where lp(v) is v's length as 8 little-endian bytes followed by v, points
// are their 32-byte compressed encodings and w its 32 little-endian bytes.
//
// A peer's point must be the canonical encoding of a point of the prime-order
// subgroup other than the identity; small-order points and the identity are
// refused, as is a K that comes out as the identity.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "qor-base/segredo.hpp"

namespace qor::auth::spake2 {

enum class Lado : std::uint8_t { A, B };

inline constexpr std::size_t kTamanhoMensagem = 33;
inline constexpr std::uint8_t kMarcaA = 'A';
inline constexpr std::uint8_t kMarcaB = 'B';

// Why a peer's message was refused, as the handshake reports it.
inline constexpr std::string_view kComprimentoInvalido = "invalid length";
inline constexpr std::string_view kLadoErrado = "bad side";
inline constexpr std::string_view kMensagemCorrompida = "corrupt message";

using Mensagem = std::array<std::uint8_t, kTamanhoMensagem>;

// One side's state between its own message and the peer's. Move-only; the
// scalars are zeroed when it is dropped.
class Estado {
 public:
  // Draws the ephemeral scalar from the system's secure source.
  static std::pair<Estado, Mensagem> iniciar(Lado lado, std::span<const std::uint8_t, 32> senha,
                                             std::string_view id_a, std::string_view id_b);

  // The 32-byte shared key, or one of the three reasons above.
  std::expected<SegredoFixo<32>, std::string_view> terminar(std::span<const std::uint8_t> mensagem_do_outro) const;

 private:
  Estado(Lado lado, std::string id_a, std::string id_b) : lado_(lado), id_a_(std::move(id_a)), id_b_(std::move(id_b)) {}

  Lado lado_;
  std::string id_a_;
  std::string id_b_;
  SegredoFixo<32> w_;
  SegredoFixo<32> efemero_;
  std::array<std::uint8_t, 32> meu_ponto_{};
};

}  // namespace qor::auth::spake2
