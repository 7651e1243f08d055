/*
 * Produces the 32-byte secrets that feed the key exchange, by two separate routes. A password goes
 * through Argon2id with a salt computed from the host's ID, while an organisation key goes through
 * HKDF with the machine's ID as info. Either way the same inputs give the same secret on each
 * peer, and a failed derivation ends the process.
 */
#include "qor-auth/segredos.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <sodium.h>

#include "qor-auth/hkdf.hpp"
#include "qor-auth/libsodium.hpp"

namespace qor::auth {

namespace {

constexpr std::string_view kRotuloDoSal = "qorbridge-senha-v1";
constexpr std::string_view kSalDaOrganizacao = "qorbridge-org-v1";
static_assert(kFraseSemSenhaPadrao.size() == 22);
static_assert(kSalDaOrganizacao.size() == 16);

// Hashes text such as "qorbridge-senha-v1|19456|2|1|123456789" and keeps the first 16 bytes of the
// digest, so changing a cost parameter changes the salt too.
std::array<std::uint8_t, 16> sal_da_senha(proto::PeerId host) {
  auto texto = fmt::format("{}|{}|{}|{}|{}", kRotuloDoSal, kArgon2MemoriaKib, kArgon2Passadas, kArgon2Faixas,
                           host.para_texto());
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> resumo{};
  crypto_hash_sha256(resumo.data(), reinterpret_cast<const unsigned char*>(texto.data()), texto.size());
  std::array<std::uint8_t, 16> sal{};
  std::copy_n(resumo.begin(), sal.size(), sal.begin());
  return sal;
}

}  // namespace

proto::SegredoPake segredo_da_senha(const proto::SessionPassword& senha, proto::PeerId host) {
  garantir_sodium();
  static_assert(crypto_pwhash_SALTBYTES == 16);
  // libsodium's Argon2id always runs one lane, which is what we want.
  static_assert(kArgon2Faixas == 1);
  auto sal = sal_da_senha(host);
  const std::string& texto = senha.texto();
  SegredoFixo<32> saida;
  // The memory limit is given in bytes: 19456 * 1024 = 19922944. Running out of memory also lands
  // in the abort below.
  if (crypto_pwhash(saida.bytes_mut().data(), 32, texto.data(), texto.size(), sal.data(), kArgon2Passadas,
                    std::size_t{kArgon2MemoriaKib} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
    invariante_quebrada("saída de 32 bytes com parâmetros válidos");
  return proto::SegredoPake(std::move(saida));
}

proto::SegredoPake segredo_da_organizacao(std::span<const std::uint8_t, 32> chave, proto::PeerId maquina) {
  auto prk = hkdf::extrair({reinterpret_cast<const std::uint8_t*>(kSalDaOrganizacao.data()), kSalDaOrganizacao.size()},
                           chave);
  std::uint32_t id = maquina.valor();
  // Big-endian by shifts, whatever the machine's byte order: 123456789 is 0x075BCD15 and becomes
  // 07 5B CD 15.
  std::array<std::uint8_t, 4> info = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                                      static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
  SegredoFixo<32> saida;
  if (!hkdf::expandir(prk.bytes(), info, saida.bytes_mut()))
    invariante_quebrada("32 bytes cabem na saida do HKDF-SHA256");
  return proto::SegredoPake(std::move(saida));
}

}  // namespace qor::auth
