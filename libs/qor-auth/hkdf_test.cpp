/*
 * Checks the key derivation, the MAC and the comparison against published vectors and at their
 * boundary sizes. Results are turned into hex before comparing, so a failure prints readable
 * strings, and the table-driven cases add their name or index to the message.
 */
#include "qor-auth/hkdf.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qor-auth/mac.hpp"
#include "qor-base/hex.hpp"

namespace qor::auth {
namespace {

// Both ends are included: faixa(0x00, 0x0c) gives 13 bytes. The int counter lets a range ending at
// 0xff finish, where a byte would wrap.
std::vector<std::uint8_t> faixa(int de, int ate) {
  std::vector<std::uint8_t> v;
  for (int i = de; i <= ate; ++i) v.push_back(static_cast<std::uint8_t>(i));
  return v;
}

std::span<const std::uint8_t> bytes_de(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

TEST(Hkdf, vetores_da_rfc_5869) {
  struct Caso {
    std::string nome;
    std::vector<std::uint8_t> material, sal, info;
    std::size_t tamanho;
    std::string prk, okm;
  };
  // The cases differ in shape: 42 bytes need a second, partial block; the 80-byte inputs exceed
  // HMAC's 64-byte block and 82 bytes take three rounds; the last has empty salt and info.
  for (const auto& c : {
           Caso{"caso 1", std::vector<std::uint8_t>(22, 0x0b), faixa(0x00, 0x0c), faixa(0xf0, 0xf9), 42,
                "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
                "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
           Caso{"caso 2", faixa(0x00, 0x4f), faixa(0x60, 0xaf), faixa(0xb0, 0xff), 82,
                "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
                "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
           Caso{"caso 3", std::vector<std::uint8_t>(22, 0x0b), {}, {}, 42,
                "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
                "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
       }) {
    auto prk = hkdf::extrair(c.sal, c.material);
    EXPECT_EQ(hex::codificar(prk.bytes()), c.prk) << c.nome;
    std::vector<std::uint8_t> okm(c.tamanho);
    ASSERT_TRUE(hkdf::expandir(prk.bytes(), c.info, okm)) << c.nome;
    EXPECT_EQ(hex::codificar(okm), c.okm) << c.nome;
  }
}

TEST(Hkdf, recusa_mais_de_255_blocos) {
  SegredoFixo<32> prk;
  // 8160 bytes are exactly 255 full blocks; one more must be refused.
  std::vector<std::uint8_t> cabe(hkdf::kMaximo), nao_cabe(hkdf::kMaximo + 1);
  EXPECT_TRUE(hkdf::expandir(prk.bytes(), {}, cabe));
  EXPECT_FALSE(hkdf::expandir(prk.bytes(), {}, nao_cabe));
}

TEST(Mac, hmac_sha256_da_rfc_4231) {
  EXPECT_EQ(hex::codificar(mac(bytes_de("Jefe"), bytes_de("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Mac, comparacao_em_tempo_constante) {
  std::vector<std::uint8_t> a(32, 7);
  auto b = a;
  EXPECT_TRUE(iguais_em_tempo_constante(a, b));
  EXPECT_TRUE(iguais_em_tempo_constante({}, {}));
  // First, middle and last positions, each with one flipped bit, show that no part of the range is
  // skipped.
  for (std::size_t i : {std::size_t{0}, std::size_t{17}, std::size_t{31}}) {
    auto c = a;
    c[i] ^= 0x80;
    EXPECT_FALSE(iguais_em_tempo_constante(a, c)) << i;
  }
  // A matching prefix is still unequal, because 31 is not 32.
  EXPECT_FALSE(iguais_em_tempo_constante(a, std::span(a).first(31)));
}

}  // namespace
}  // namespace qor::auth
