/*
 * Runs both ends of the key exchange in one process and checks that they agree on a key only when
 * secret and context match. `iniciar` builds a viewer and a host with their opening messages, and
 * `completar` crosses those messages and then the confirmations. Tests that need a failure change
 * one message, one context field or the order of calls between these steps. Since a `Handshake`
 * moves forward through its states and cannot go back, the table tests build a fresh pair for each
 * case. The remaining tests fix the transcript bytes, the error and log texts, the wiping of keys
 * and the sources a secret can come from.
 */
#include "qor-auth/handshake.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "qor-auth/transcrito.hpp"
#include "qor-base/hex.hpp"
#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"

namespace qor::auth {
namespace {

using M = HandshakeMessage;

// Dereferences the result of `novo` unchecked, so pass only values that `PeerId` accepts.
proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

// Equal `b` gives equal secrets, which is how the tests choose between a right and a wrong
// password.
proto::SegredoPake segredo(std::uint8_t b) {
  std::array<std::uint8_t, 32> a{};
  a.fill(b);
  return proto::SegredoPake(std::span<const std::uint8_t, 32>(a));
}

// "sha-256 " and 32 colon-separated upper-case pairs, from `primeiro` upward.
std::string fingerprint(int primeiro) {
  std::string fp = "sha-256 ";
  // Each pair is `primeiro + i`, so a start of 0xE0 ends at 0xE0 + 31 = 0xFF, the highest start
  // that keeps two digits throughout.
  for (int i = 0; i < 32; ++i) fp += fmt::format("{}{:02X}", i ? ":" : "", primeiro + i);
  return fp;
}

// The two fingerprints share no pair (00 to 1F against E0 to FF), so a swap or a mix-up of the
// sides cannot go unnoticed.
ContextoHandshake contexto() { return {7, id(123456789), id(987654321), fingerprint(0x00), fingerprint(0xE0)}; }

// `spake_a` is what the viewer sends and `spake_b` what the host sends, so each is meant for the
// other side.
struct Par {
  Handshake viewer;
  Handshake host;
  M spake_a;
  M spake_b;
};

// The viewer takes the Offerer role and the host the Answerer role; the role decides whether the
// opening message is a `SpakeA` or a `SpakeB`. Separate secrets and contexts let a test make the
// two sides disagree.
Par iniciar(const proto::SegredoPake& do_viewer, const proto::SegredoPake& do_host,
            ContextoHandshake ctx_viewer = contexto(), ContextoHandshake ctx_host = contexto()) {
  auto [v, a] = Handshake::iniciar_com_segredo(PapelDaConexao::Offerer, do_viewer, std::move(ctx_viewer));
  auto [h, b] = Handshake::iniciar_com_segredo(PapelDaConexao::Answerer, do_host, std::move(ctx_host));
  return Par{std::move(v), std::move(h), std::move(a), std::move(b)};
}

struct Desfecho {
  std::expected<SessionKey, AuthError> viewer;
  std::expected<SessionKey, AuthError> host;
};

// Delivers each opening message to the opposite side, then each resulting confirmation likewise:
// `cv` was made by the viewer and goes to the host, `ch` the other way. Differing secrets still
// pass the first step, because a SPAKE2 message does not show which password made it; the mismatch
// appears at the confirmations.
Desfecho completar(Par& p) {
  auto cv = p.viewer.receber_spake(p.spake_b);
  auto ch = p.host.receber_spake(p.spake_a);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // The next line therefore has to leave before `*ch` or `*cv` is read, giving the side that did
  // not fail a default error.
  EXPECT_TRUE(cv && ch);
  if (!cv || !ch) return {std::unexpected(cv ? AuthError{} : cv.error()), std::unexpected(ch ? AuthError{} : ch.error())};
  // A braced list is evaluated left to right, so the viewer confirms before the host.
  // `linhas_de_log` relies on this order for its log lines.
  return {p.viewer.receber_confirmacao(*ch), p.host.receber_confirmacao(*cv)};
}

// Returns a reference into `m`, so that callers can alter the message in place. It throws
// `std::bad_variant_access` for a `Confirm` or a `Reject`.
std::vector<std::uint8_t>& msg_de(M& m) {
  if (auto* a = std::get_if<M::SpakeA>(&m.v)) return a->msg;
  return std::get<M::SpakeB>(m.v).msg;
}

TEST(Handshake, mesmo_segredo_e_contexto_dao_a_mesma_chave) {
  auto p = iniciar(segredo(1), segredo(1));
  ASSERT_TRUE(std::holds_alternative<M::SpakeA>(p.spake_a.v));
  ASSERT_TRUE(std::holds_alternative<M::SpakeB>(p.spake_b.v));
  EXPECT_EQ(std::get<M::SpakeA>(p.spake_a.v).deriv, 1);
  // One byte for the side mark, `A` or `B`, and 32 for the curve point.
  EXPECT_EQ(msg_de(p.spake_a).size(), 33u);
  EXPECT_EQ(msg_de(p.spake_a)[0], 'A');
  EXPECT_EQ(msg_de(p.spake_b)[0], 'B');
  auto d = completar(p);
  ASSERT_TRUE(d.viewer) << d.viewer.error().texto();
  ASSERT_TRUE(d.host) << d.host.error().texto();
  EXPECT_TRUE(std::ranges::equal(d.viewer->bytes(), d.host->bytes()));

  // A fresh exchange with the same secret draws new ephemerals and a new key.
  auto q = iniciar(segredo(1), segredo(1));
  EXPECT_NE(msg_de(p.spake_a), msg_de(q.spake_a));
  auto e = completar(q);
  ASSERT_TRUE(e.viewer);
  EXPECT_FALSE(std::ranges::equal(d.viewer->bytes(), e.viewer->bytes()));
}

// Changes one thing on the host's side while the viewer keeps the standard context. A single
// differing field must fail on both ends, since the confirmations depend on the whole transcript
// and not just on the password.
TEST(Handshake, segredo_ou_contexto_diferente_falha_dos_dois_lados) {
  struct Caso {
    std::string nome;
    std::uint8_t segredo_do_host;
    std::function<void(ContextoHandshake&)> alterar;
    bool sucesso;
  };
  for (const auto& c : {
           Caso{"senha errada", 2, [](ContextoHandshake&) {}, false},
           Caso{"sessão", 1, [](ContextoHandshake& x) { x.sessao = 8; }, false},
           Caso{"viewer", 1, [](ContextoHandshake& x) { x.viewer = id(123456788); }, false},
           Caso{"host", 1, [](ContextoHandshake& x) { x.host = id(987654320); }, false},
           Caso{"fp_viewer", 1, [](ContextoHandshake& x) { x.fp_viewer = fingerprint(0x01); }, false},
           Caso{"fp_host", 1, [](ContextoHandshake& x) { x.fp_host = fingerprint(0xE1); }, false},
           Caso{"fingerprints trocados", 1, [](ContextoHandshake& x) { std::swap(x.fp_viewer, x.fp_host); }, false},
           Caso{"fingerprints só em outra caixa", 1,
                [](ContextoHandshake& x) {
                  // The viewer's fingerprint becomes lower case and the host's upper case, prefix
                  // included. Neither matches the other side's text any more, yet the keys must be
                  // equal, because case is folded before the transcript is built.
                  std::ranges::transform(x.fp_viewer, x.fp_viewer.begin(), [](char ch) { return std::tolower(ch); });
                  std::ranges::transform(x.fp_host, x.fp_host.begin(), [](char ch) { return std::toupper(ch); });
                },
                true},
       }) {
    auto ctx_host = contexto();
    c.alterar(ctx_host);
    auto p = iniciar(segredo(1), segredo(c.segredo_do_host), contexto(), std::move(ctx_host));
    auto d = completar(p);
    if (c.sucesso) {
      ASSERT_TRUE(d.viewer && d.host) << c.nome;
      EXPECT_TRUE(std::ranges::equal(d.viewer->bytes(), d.host->bytes())) << c.nome;
    } else {
      ASSERT_FALSE(d.viewer) << c.nome;
      ASSERT_FALSE(d.host) << c.nome;
      // A context mismatch is reported with the same error as a wrong password: a failed
      // confirmation does not reveal which input differed.
      EXPECT_EQ(d.viewer.error(), AuthError::senha_incorreta()) << c.nome;
      EXPECT_EQ(d.host.error(), AuthError::senha_incorreta()) << c.nome;
    }
  }
}

// Bytes that decode to no point of the curve, found by trying.
std::array<std::uint8_t, 32> fora_da_curva() {
  // A valid point, the same bytes as `base` in `ordem_mista`. With one operand known to be good, a
  // nonzero return from the addition can only be due to `p`.
  static constexpr std::array<std::uint8_t, 32> kBase = {0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                                         0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                                         0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
  std::array<std::uint8_t, 32> soma{};
  for (std::uint8_t y = 2;; ++y) {
    // Sets the first byte to `y` and the other 31 to zero, a small little-endian y coordinate.
    // Many such values have no matching x, so the search ends early.
    std::array<std::uint8_t, 32> p{y};
    if (crypto_core_ed25519_add(soma.data(), p.data(), kBase.data()) != 0) return p;
  }
}

// The input must be valid hex for at most 32 bytes: the decoded result is dereferenced unchecked
// and copied into a fixed array. Shorter input would leave zeros at the end.
std::array<std::uint8_t, 32> de_hex(std::string_view h) {
  auto v = *hex::decodificar(h);
  std::array<std::uint8_t, 32> a{};
  std::ranges::copy(v, a.begin());
  return a;
}

// The base point plus the point of order 2: on the curve, outside the
// prime-order subgroup.
std::array<std::uint8_t, 32> ordem_mista() {
  auto base = de_hex("5866666666666666666666666666666666666666666666666666666666666666");
  auto ordem2 = de_hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
  std::array<std::uint8_t, 32> r{};
  // Also proves that both inputs are on the curve, since the addition fails otherwise. Without
  // that, the case could be refused for the wrong reason.
  EXPECT_EQ(crypto_core_ed25519_add(r.data(), base.data(), ordem2.data()), 0);
  return r;
}

// Overwrites the 32 point bytes and leaves byte 0, the side mark, alone. Length and mark stay
// correct, so the refusal has to come from the point itself.
std::function<void(M&)> com_ponto(std::array<std::uint8_t, 32> ponto) {
  return [ponto](M& m) { std::ranges::copy(ponto, msg_de(m).begin() + 1); };
}

// Alters the host's message on its way to the viewer, either the opening one or the confirmation,
// and checks the exact error.
TEST(Handshake, mensagens_adulteradas) {
  enum class Etapa { Spake, Confirmacao };
  const auto corrompida = AuthError::invalido("SPAKE2 falhou: corrupt message");
  struct Caso {
    std::string nome;
    Etapa etapa;
    std::function<void(M&)> alterar;  // on the host's message to the viewer
    AuthError esperado;
  };
  // The point cases follow from the prime p = 2^255 - 19, whose little-endian bytes start with ed
  // and end with 7f. Starting with ec gives p - 1, that is y = -1, the point of order 2; starting
  // with ee gives p + 1, which reduces to y = 1, the identity written in a non-canonical way. All
  // the small-order points, and the mixed one outside the prime-order subgroup, must give the same
  // error as bytes that are no point at all.
  for (const auto& c : std::vector<Caso>{
           {"MAC de 31 bytes", Etapa::Confirmacao, [](M& m) { std::get<M::Confirm>(m.v).mac.pop_back(); },
            AuthError::senha_incorreta()},
           {"MAC com um bit trocado", Etapa::Confirmacao, [](M& m) { std::get<M::Confirm>(m.v).mac[12] ^= 0x04; },
            AuthError::senha_incorreta()},
           {"MAC vazio", Etapa::Confirmacao, [](M& m) { std::get<M::Confirm>(m.v).mac.clear(); },
            AuthError::senha_incorreta()},
           {"deriv 2", Etapa::Spake, [](M& m) { std::get<M::SpakeB>(m.v).deriv = 2; },
            AuthError::invalido(
                "versões incompatíveis do qorbridge (derivação 2 contra 1): atualize o programa nas duas máquinas")},
           {"deriv ausente", Etapa::Spake, [](M& m) { std::get<M::SpakeB>(m.v).deriv = 0; },
            AuthError::invalido(
                "versões incompatíveis do qorbridge (derivação 0 contra 1): atualize o programa nas duas máquinas")},
           {"msg de 32 bytes", Etapa::Spake, [](M& m) { msg_de(m).pop_back(); },
            AuthError::invalido("SPAKE2 falhou: invalid length")},
           {"msg de 34 bytes", Etapa::Spake, [](M& m) { msg_de(m).push_back(0); },
            AuthError::invalido("SPAKE2 falhou: invalid length")},
           {"marca do próprio lado", Etapa::Spake, [](M& m) { msg_de(m)[0] = 'A'; },
            AuthError::invalido("SPAKE2 falhou: bad side")},
           {"fora da curva", Etapa::Spake, com_ponto(fora_da_curva()), corrompida},
           {"identidade", Etapa::Spake, com_ponto(de_hex("0100000000000000000000000000000000000000000000000000000000000000")),
            corrompida},
           {"identidade não canônica", Etapa::Spake,
            com_ponto(de_hex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")), corrompida},
           {"identidade com bit de sinal", Etapa::Spake,
            com_ponto(de_hex("0100000000000000000000000000000000000000000000000000000000000080")), corrompida},
           {"ordem 2", Etapa::Spake, com_ponto(de_hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")),
            corrompida},
           {"ordem 4", Etapa::Spake, com_ponto(de_hex("0000000000000000000000000000000000000000000000000000000000000000")),
            corrompida},
           {"ordem 8", Etapa::Spake, com_ponto(de_hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a")),
            corrompida},
           {"fora do subgrupo", Etapa::Spake, com_ponto(ordem_mista()), corrompida},
           {"Reject na primeira etapa", Etapa::Spake, [](M& m) { m = M{M::Reject{"x"}}; }, AuthError::recusado("x")},
           {"Reject na segunda etapa", Etapa::Confirmacao, [](M& m) { m = M{M::Reject{"x"}}; }, AuthError::recusado("x")},
       }) {
    auto p = iniciar(segredo(1), segredo(1));
    if (c.etapa == Etapa::Spake) {
      // The viewer must refuse at this step, before it produces a confirmation of its own.
      c.alterar(p.spake_b);
      auto confirmacao = p.viewer.receber_spake(p.spake_b);
      ASSERT_FALSE(confirmacao) << c.nome;
      EXPECT_EQ(confirmacao.error(), c.esperado) << c.nome << ": " << confirmacao.error().texto();
    } else {
      // Both sides first complete the SPAKE2 step unaltered, so the change to `*ch` is the only
      // possible cause of the failure.
      auto cv = p.viewer.receber_spake(p.spake_b);
      auto ch = p.host.receber_spake(p.spake_a);
      ASSERT_TRUE(cv && ch) << c.nome;
      c.alterar(*ch);
      auto chave = p.viewer.receber_confirmacao(*ch);
      ASSERT_FALSE(chave) << c.nome;
      EXPECT_EQ(chave.error(), c.esperado) << c.nome << ": " << chave.error().texto();
    }
  }
  EXPECT_EQ(AuthError::recusado("x").texto(), "autenticação recusada pelo outro lado: x");
}

// Each refused call in these scripts, as well as each success, uses up the step. A second
// `SpakeB`, an early confirmation or a refused SPAKE2 message leaves the handshake unable to go
// on, even when the right message follows. The exception in the error order is `Reject`: it is
// reported as a refusal by the peer even when it comes before the SPAKE2 step.
TEST(Handshake, chamadas_fora_de_ordem) {
  const auto inesperada = AuthError::invalido("mensagem SPAKE2 inesperada para este papel");
  const auto ja_processado = AuthError::invalido("SPAKE2 já foi processado");
  const auto fora_de_ordem = AuthError::invalido("confirmação fora de ordem");
  const auto esperava = AuthError::invalido("esperava confirmação de chave");
  // The MAC content does not matter: in the cases that use it, the call is refused for its kind or
  // its timing before the MAC counts.
  const M confirm_qualquer{M::Confirm{std::vector<std::uint8_t>(32, 0)}};
  struct Caso {
    std::string nome;
    // Runs calls on a fresh pair and gives the outcome of the last one.
    std::function<std::optional<AuthError>(Par&)> roteiro;
    AuthError esperado;
  };
  // Turns a result into "the error, if there was one". An empty optional means that the call
  // succeeded, which the loop below treats as a failed test.
  auto erro_spake = [](std::expected<M, AuthError> r) { return r ? std::nullopt : std::optional(r.error()); };
  auto erro_chave = [](std::expected<SessionKey, AuthError> r) { return r ? std::nullopt : std::optional(r.error()); };
  for (const auto& c : std::vector<Caso>{
           {"viewer recebe SpakeA", [&](Par& p) { return erro_spake(p.viewer.receber_spake(p.spake_a)); }, inesperada},
           {"host recebe SpakeB", [&](Par& p) { return erro_spake(p.host.receber_spake(p.spake_b)); }, inesperada},
           {"Confirm no lugar do SPAKE2", [&](Par& p) { return erro_spake(p.viewer.receber_spake(confirm_qualquer)); },
            inesperada},
           {"segundo SpakeB",
            [&](Par& p) {
              EXPECT_TRUE(p.viewer.receber_spake(p.spake_b));
              return erro_spake(p.viewer.receber_spake(p.spake_b));
            },
            ja_processado},
           {"Confirm correto depois do segundo SpakeB",
            [&](Par& p) {
              EXPECT_TRUE(p.viewer.receber_spake(p.spake_b));
              auto ch = p.host.receber_spake(p.spake_a);
              EXPECT_FALSE(p.viewer.receber_spake(p.spake_b));
              // `ch` is the host's genuine confirmation, so it would have been accepted had the
              // repeated `SpakeB` not ended the exchange.
              return erro_chave(p.viewer.receber_confirmacao(*ch));
            },
            fora_de_ordem},
           {"Confirm antes de qualquer SPAKE2",
            [&](Par& p) { return erro_chave(p.viewer.receber_confirmacao(confirm_qualquer)); }, fora_de_ordem},
           {"SpakeB depois de um Confirm fora de ordem",
            [&](Par& p) {
              EXPECT_FALSE(p.viewer.receber_confirmacao(confirm_qualquer));
              return erro_spake(p.viewer.receber_spake(p.spake_b));
            },
            ja_processado},
           {"SpakeB correto depois de um SPAKE2 recusado",
            [&](Par& p) {
              // Works on a copy, so that `p.spake_b` is still correct for the second call.
              M velho = p.spake_b;
              std::get<M::SpakeB>(velho.v).deriv = 2;
              EXPECT_FALSE(p.viewer.receber_spake(velho));
              return erro_spake(p.viewer.receber_spake(p.spake_b));
            },
            ja_processado},
           {"SPAKE2 no lugar da confirmação",
            [&](Par& p) {
              EXPECT_TRUE(p.viewer.receber_spake(p.spake_b));
              return erro_chave(p.viewer.receber_confirmacao(p.spake_b));
            },
            esperava},
           {"Reject antes do SPAKE2 na confirmação",
            [&](Par& p) { return erro_chave(p.viewer.receber_confirmacao(M{M::Reject{"x"}})); }, AuthError::recusado("x")},
           {"confirmação depois do sucesso",
            [&](Par& p) {
              // `cv` is not used, but the call is needed: it brings the viewer to the state in
              // which it accepts a confirmation.
              auto cv = p.viewer.receber_spake(p.spake_b);
              auto ch = p.host.receber_spake(p.spake_a);
              EXPECT_TRUE(p.viewer.receber_confirmacao(*ch));
              return erro_chave(p.viewer.receber_confirmacao(*ch));
            },
            fora_de_ordem},
           {"SPAKE2 depois do sucesso",
            [&](Par& p) {
              // The same in the other direction: the call brings the host to the confirmation
              // step, and its result is not needed.
              auto ch = p.host.receber_spake(p.spake_a);
              auto cv = p.viewer.receber_spake(p.spake_b);
              EXPECT_TRUE(p.host.receber_confirmacao(*cv));
              return erro_spake(p.host.receber_spake(p.spake_a));
            },
            ja_processado},
           {"confirmação depois de uma senha incorreta",
            [&](Par& p) {
              auto cv = p.viewer.receber_spake(p.spake_b);
              auto ch = p.host.receber_spake(p.spake_a);
              M ruim = *ch;
              // Flipping one bit makes sure that the MAC differs from the right one, whatever its
              // value.
              std::get<M::Confirm>(ruim.v).mac[0] ^= 1;
              EXPECT_FALSE(p.viewer.receber_confirmacao(ruim));
              // The right confirmation is refused after a wrong one. One exchange thus allows one
              // password guess, and another try needs a new handshake with new ephemerals.
              return erro_chave(p.viewer.receber_confirmacao(*ch));
            },
            fora_de_ordem},
       }) {
    auto p = iniciar(segredo(1), segredo(1));
    auto erro = c.roteiro(p);
    ASSERT_TRUE(erro) << c.nome;
    EXPECT_EQ(*erro, c.esperado) << c.nome << ": " << erro->texto();
  }
}

TEST(Handshake, textos_dos_erros) {
  EXPECT_EQ(AuthError::senha_incorreta().texto(),
            "senha incorreta, ou a outra máquina exige senha fixa e você deixou o campo vazio (ou aprovação e "
            "senha trocadas entre os dois modos)");
  EXPECT_EQ(AuthError::invalido("SPAKE2 já foi processado").texto(), "handshake inválido: SPAKE2 já foi processado");
  // The peer's words are kept as sent, and shown with their control
  // characters escaped so they cannot fake a log line.
  auto recusa = AuthError::recusado("não\n2026 WARN falso\x1b[0m");
  EXPECT_EQ(recusa.detalhe, "não\n2026 WARN falso\x1b[0m");
  EXPECT_EQ(recusa.texto(), R"(autenticação recusada pelo outro lado: não\n2026 WARN falso\u{1b}[0m)");
}

// Fixes the layout byte by byte, because both machines must build identical bytes or their
// confirmations will not match. Each field is preceded by its length as four big-endian bytes.
TEST(Transcrito, byte_a_byte) {
  // The session number has eight different bytes, so a wrong byte order or a cut value would show.
  ContextoHandshake c{0x0102030405060708, id(123456789), id(987654321), fingerprint(0x00), fingerprint(0xE0)};
  std::vector<std::uint8_t> do_viewer(33, 0xAA), do_host(33, 0xBB);
  do_viewer[0] = 'A';
  do_host[0] = 'B';
  auto t = construir_transcrito(c, do_viewer, do_host);
  // Eight length prefixes take 32 bytes, and the fields take 2 + 8 + 4 + 4 + 33 + 33 + 103 + 103 =
  // 290, which makes 322. A fingerprint is 103 bytes: 8 of prefix, 64 hex digits and 31 colons.
  ASSERT_EQ(t.size(), 322u);
  auto fp_v = fingerprint(0x00), fp_h = fingerprint(0xE0);
  // The context holds upper-case pairs, but the transcript carries them in lower case, so the
  // expected bytes are lowered too.
  std::ranges::transform(fp_v, fp_v.begin(), [](char ch) { return std::tolower(ch); });
  std::ranges::transform(fp_h, fp_h.begin(), [](char ch) { return std::tolower(ch); });
  std::string esperado = "00000002" "0001"
                         "00000008" "0102030405060708"
                         "00000004" "075bcd15"
                         "00000004" "3ade68b1"
                         "00000021" "41" + std::string(64, 'a') +
                         "00000021" "42" + std::string(64, 'b') +
                         "00000067" + hex::codificar({reinterpret_cast<const std::uint8_t*>(fp_v.data()), fp_v.size()}) +
                         "00000067" + hex::codificar({reinterpret_cast<const std::uint8_t*>(fp_h.data()), fp_h.size()});
  EXPECT_EQ(hex::codificar(t), esperado);
}

// Drops everything up to the first space, which is the timestamp. In a line without a space, `npos
// + 1` wraps to 0 and the whole line comes back.
std::string depois_da_data(const std::string& linha) { return linha.substr(linha.find(' ') + 1); }

TEST(Handshake, linhas_de_log) {
  // Must exist before the handshakes run, as the lines are read from it. The filter lets debug
  // lines through for `qor_auth` and warnings for the rest.
  qor::testes::CapturaDeLog captura("warn,qor_auth=debug");
  auto p = iniciar(segredo(1), segredo(1));
  ASSERT_TRUE(completar(p).viewer);
  auto ok = captura.linhas();
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(depois_da_data(ok[0]), "DEBUG qor_auth: peer autenticado");

  auto ctx_viewer = contexto();
  // Five bytes instead of 103 shorten the viewer's transcript by 98, which is why its log line
  // says 224 while the host's says 322.
  ctx_viewer.fp_host = "a:b:c";
  auto q = iniciar(segredo(1), segredo(2), std::move(ctx_viewer));
  auto d = completar(q);
  ASSERT_FALSE(d.viewer);
  auto todas = captura.linhas();
  // `linhas` returns everything captured so far, so the lines of the successful run are skipped by
  // count.
  const std::vector<std::string> falha(todas.begin() + static_cast<std::ptrdiff_t>(ok.size()), todas.end());
  // Two lines per side, with the viewer's first because `completar` confirms the viewer first.
  ASSERT_EQ(falha.size(), 4u);
  // The leading space belongs to the level, which is padded to the width of `DEBUG`.
  EXPECT_EQ(depois_da_data(falha[0]),
            " WARN qor_auth: confirmação de chave falhou — senha incorreta ou canal adulterado");
  EXPECT_EQ(depois_da_data(falha[1]),
            " WARN qor_auth: o que ESTE lado usou no transcrito (compare com o outro lado) sessao=7 viewer=123456789 "
            "host=987654321 fp_viewer=\"sha256…1D1E1F\" fp_host=\"abc\" papel=Offerer transcrito_bytes=224");
  EXPECT_EQ(depois_da_data(falha[3]),
            " WARN qor_auth: o que ESTE lado usou no transcrito (compare com o outro lado) sessao=7 viewer=123456789 "
            "host=987654321 fp_viewer=\"sha256…1D1E1F\" fp_host=\"sha256…FDFEFF\" papel=Answerer transcrito_bytes=322");
}

// Only ASCII letters and digits are kept. Up to 12 of them are shown whole; from 13 on, the first
// six and the last six are joined by an ellipsis, so `abcdef1234567` loses its `1`.
TEST(Handshake, encurta_fingerprints_para_o_log) {
  EXPECT_EQ(encurtar_fingerprint("sha-256 AB:CD"), "sha256ABCD");
  EXPECT_EQ(encurtar_fingerprint("abcdef-123456"), "abcdef123456");
  EXPECT_EQ(encurtar_fingerprint("abcdef-1234567"), "abcdef…234567");
  EXPECT_EQ(encurtar_fingerprint("é:ü"), "");
}

TEST(Handshake, segredos_nao_aparecem_e_zeram) {
  auto p = iniciar(segredo(1), segredo(1));
  auto d = completar(p);
  ASSERT_TRUE(d.viewer);
  EXPECT_EQ(d.viewer->depuracao(), "SessionKey(<redigida>)");

  // The key is built inside a buffer owned by the test, so its bytes can still be inspected after
  // the destructor has run.
  alignas(SessionKey) std::array<unsigned char, sizeof(SessionKey)> area{};
  auto* chave = new (area.data()) SessionKey(std::move(*d.viewer));
  // Moving a key must wipe the source, or a second copy of the secret would stay behind in
  // `d.viewer`.
  EXPECT_TRUE(std::ranges::all_of(d.viewer->bytes(), [](auto b) { return b == 0; }));
  // The buffer started out as zeros, so this shows that a key was really there; otherwise the
  // check after destruction would prove nothing.
  EXPECT_FALSE(std::ranges::all_of(chave->bytes(), [](auto b) { return b == 0; }));
  std::destroy_at(chave);
  EXPECT_TRUE(std::ranges::all_of(area, [](auto b) { return b == 0; }));

  alignas(Derivadas) std::array<unsigned char, sizeof(Derivadas)> area_d{};
  auto* derivadas = new (area_d.data()) Derivadas;
  // Fills the three keys with a nonzero pattern for the same reason: the zeros found afterwards
  // must come from the destructor.
  for (auto* k : {&derivadas->confirmacao_viewer, &derivadas->confirmacao_host, &derivadas->sessao})
    std::ranges::fill(k->bytes_mut(), 0x5A);
  std::destroy_at(derivadas);
  EXPECT_TRUE(std::ranges::all_of(area_d, [](auto b) { return b == 0; }));
}

TEST(Handshake, comeca_de_cada_fonte) {
  // The viewer types the host's password; the host holds that password's
  // stored secret, derived for its own ID.
  auto host = id(987654321);
  // The ID must be the same as the host in `contexto()`, because the secret is bound to it and the
  // viewer has to arrive at the same one.
  auto guardado = segredo_da_senha(proto::SessionPassword::from_user_input("senha-fixa-longa"), host);
  auto [v, a] = Handshake::iniciar_com_fonte(
      PapelDaConexao::Offerer, FonteDoSegredo::senha(proto::SessionPassword::from_user_input(" Senha-Fixa-Longa ")),
      contexto());
  // Hands over a clone, so `guardado` is still available for the second exchange below.
  auto [h, b] = Handshake::iniciar_com_fonte(PapelDaConexao::Answerer, FonteDoSegredo::segredo(guardado.clonar()),
                                             contexto());
  Par p{std::move(v), std::move(h), std::move(a), std::move(b)};
  auto d = completar(p);
  ASSERT_TRUE(d.viewer && d.host);

  // A viewer without a password still gets through the SPAKE2 step against a host with a stored
  // secret. It fails at the confirmation with the wrong-password error, whose text mentions the
  // empty field.
  auto [v2, a2] = Handshake::iniciar_com_fonte(PapelDaConexao::Offerer, FonteDoSegredo::sem_senha(), contexto());
  auto [h2, b2] = Handshake::iniciar_com_fonte(PapelDaConexao::Answerer, FonteDoSegredo::segredo(guardado.clonar()),
                                               contexto());
  Par q{std::move(v2), std::move(h2), std::move(a2), std::move(b2)};
  auto e = completar(q);
  ASSERT_FALSE(e.viewer);
  EXPECT_EQ(e.viewer.error(), AuthError::senha_incorreta());
}

}  // namespace
}  // namespace qor::auth
