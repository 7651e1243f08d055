/*
 * Compares the derived secrets with values obtained by another path: the reference libargon2 for
 * passwords and fixed hex strings for organisation keys. The password reference rebuilds the salt
 * from literals, so an accidental change to a label or a cost parameter in the library shows up as
 * a mismatch. The last test resolves each kind of secret source for one host and expects the same
 * references.
 */
#include "qor-auth/segredos.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <argon2.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-base/hex.hpp"

namespace qor::auth {
namespace {

// Dereferences the result of novo directly, so v has to be an ID that novo accepts.
proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

// The salt rule written out independently of the code: the label, the three
// Argon2 numbers and the host's nine digits, hashed, first 16 bytes.
std::array<std::uint8_t, 32> argon2id_de_referencia(std::string_view senha, std::string_view host) {
  std::string texto = "qorbridge-senha-v1|19456|2|1|" + std::string(host);
  std::array<std::uint8_t, 32> resumo{};
  crypto_hash_sha256(resumo.data(), reinterpret_cast<const unsigned char*>(texto.data()), texto.size());
  std::array<std::uint8_t, 32> saida{};
  // Argument order is passes, memory in KiB, lanes. Only 16 of the digest's 32 bytes are passed as
  // salt.
  int r = argon2_hash(2, 19456, 1, senha.data(), senha.size(), resumo.data(), 16, saida.data(), saida.size(),
                      nullptr, 0, Argon2_id, ARGON2_VERSION_13);
  EXPECT_EQ(r, ARGON2_OK);
  return saida;
}

TEST(SegredoDaSenha, confere_com_a_libargon2) {
  // The empty password is a valid input too and must derive like any other.
  for (std::string_view senha : {"abc-d", ""}) {
    auto nosso = segredo_da_senha(proto::SessionPassword::from_user_input(senha), id(123456789));
    EXPECT_TRUE(std::ranges::equal(nosso.bytes(), argon2id_de_referencia(senha, "123456789"))) << senha;
  }
}

TEST(SegredoDaSenha, depende_do_host_e_da_senha_normalizada) {
  auto base = segredo_da_senha(proto::SessionPassword::from_user_input("abc-d"), id(123456789));
  auto outro_host = segredo_da_senha(proto::SessionPassword::from_user_input("abc-d"), id(987654321));
  // Spaces and capitals vanish in normalisation, so this becomes "abc-d" and must match base; the
  // hyphen is kept, which is why "abcd" below must differ.
  auto digitada = segredo_da_senha(proto::SessionPassword::from_user_input("  A b C-d  "), id(123456789));
  auto sem_hifen = segredo_da_senha(proto::SessionPassword::from_user_input("abcd"), id(123456789));
  EXPECT_FALSE(std::ranges::equal(base.bytes(), outro_host.bytes()));
  EXPECT_TRUE(std::ranges::equal(base.bytes(), digitada.bytes()));
  EXPECT_FALSE(std::ranges::equal(base.bytes(), sem_hifen.bytes()));
}

TEST(SegredoDaOrganizacao, um_segredo_por_maquina) {
  std::array<std::uint8_t, 32> chave{};
  // The key is the bytes 0 to 31, the input the expected strings were computed from.
  for (std::size_t i = 0; i < chave.size(); ++i) chave[i] = static_cast<std::uint8_t>(i);
  // Expected values from an independent HKDF-SHA256 with the salt
  // "qorbridge-org-v1" and the ID as 4 big-endian bytes.
  EXPECT_EQ(hex::codificar(segredo_da_organizacao(chave, id(123456789)).bytes()),
            "301185041b06d7f8133f0980f06dfe4c1a2133924681353955d53ba2b123c361");
  // Same key, other machine: only the info bytes change, and the whole secret with them.
  EXPECT_EQ(hex::codificar(segredo_da_organizacao(chave, id(987654321)).bytes()),
            "9d810efb1cca6305983051d95afbcc0a3bc5f6a5916af417c1f26ae80f37d3a7");
}

TEST(FonteDoSegredo, cada_fonte_resolve_para_o_host_da_sessao) {
  std::array<std::uint8_t, 32> pronto{};
  // A nonzero byte tells this secret from a buffer that was merely zeroed.
  pronto[0] = 9;
  auto host = id(123456789);
  // A ready-made secret comes back unchanged, with no derivation for the host.
  EXPECT_TRUE(std::ranges::equal(
      FonteDoSegredo::segredo(proto::SegredoPake(std::span<const std::uint8_t, 32>(pronto))).resolver(host).bytes(),
      pronto));
  EXPECT_TRUE(std::ranges::equal(
      FonteDoSegredo::senha(proto::SessionPassword::from_user_input("Abc-D")).resolver(host).bytes(),
      argon2id_de_referencia("abc-d", "123456789")));
  // The no-password mode is the default pass phrase's secret for that host, on
  // every machine; another configured phrase gives another secret.
  EXPECT_TRUE(std::ranges::equal(FonteDoSegredo::sem_senha().resolver(host).bytes(),
                                 argon2id_de_referencia("qorbridge-sem-senha-v1", "123456789")));
  // A configured phrase is normalised like a typed password: " Outra Frase " derives as
  // "outrafrase".
  EXPECT_TRUE(std::ranges::equal(FonteDoSegredo::sem_senha(" Outra Frase ").resolver(host).bytes(),
                                 argon2id_de_referencia("outrafrase", "123456789")));
}

}  // namespace
}  // namespace qor::auth
