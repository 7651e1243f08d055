#pragma once
// One side of the password-authenticated key exchange: SPAKE2 over Ed25519,
// then explicit key confirmation with HMAC-SHA256 over a transcript that binds
// the session, both IDs, both SPAKE2 messages and both transport fingerprints.
//
// States and transitions:
//   iniciar_*                                  -> AguardandoSpake, first message
//   AguardandoSpake, receber_spake ok          -> AguardandoConfirmacao, Confirm
//   any, receber_spake fails                   -> Encerrado, AuthError
//   AguardandoConfirmacao/Encerrado, receber_spake with the right kind and
//     version                                  -> Encerrado, "SPAKE2 já foi processado"
//   AguardandoConfirmacao, receber_confirmacao -> Encerrado, SessionKey or SenhaIncorreta
//   AguardandoSpake/Encerrado, receber_confirmacao with Confirm
//                                              -> Encerrado, "confirmação fora de ordem"
//   any, receber_confirmacao with Reject or another kind
//                                              -> Encerrado, Recusado / "esperava confirmação de chave"
//
// The caller sends its first message at once, without waiting for the peer's
// (both sides do), then feeds the peer's messages in order; it bounds every
// wait itself, since the handshake has no clock. One task owns a Handshake;
// it is used for one attempt only.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor-auth/auth_error.hpp"
#include "qor-auth/contexto_handshake.hpp"
#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-auth/handshake_message.hpp"
#include "qor-auth/spake2.hpp"
#include "qor-base/segredo.hpp"
#include "qor-proto/segredo_pake.hpp"

namespace qor::auth {

// The derivation version this build sends in `deriv` and accepts.
inline constexpr std::uint8_t kVersaoDaDerivacao = 1;

// The key a successful exchange yields; it belongs to whoever receives it.
class SessionKey {
 public:
  explicit SessionKey(SegredoFixo<32> bytes) : bytes_(std::move(bytes)) {}
  std::span<const std::uint8_t, 32> bytes() const { return bytes_.bytes(); }
  std::string depuracao() const { return "SessionKey(<redigida>)"; }

 private:
  SegredoFixo<32> bytes_;
};

// The key schedule's output, zeroed when dropped whatever the outcome.
struct Derivadas {
  SegredoFixo<32> confirmacao_viewer;
  SegredoFixo<32> confirmacao_host;
  SegredoFixo<32> sessao;
};

class Handshake {
 public:
  // Resolves the source against the context's host (Argon2id for a password
  // or the no-password mode) and drops its copy of the secret before
  // returning.
  static std::pair<Handshake, HandshakeMessage> iniciar_com_fonte(PapelDaConexao papel, FonteDoSegredo fonte,
                                                                  ContextoHandshake contexto);
  // The viewer gets SpakeA, the host SpakeB, both with deriv 1. The
  // handshake keeps no copy of the secret.
  static std::pair<Handshake, HandshakeMessage> iniciar_com_segredo(PapelDaConexao papel,
                                                                    const proto::SegredoPake& segredo,
                                                                    ContextoHandshake contexto);

  // The Confirm to send.
  std::expected<HandshakeMessage, AuthError> receber_spake(const HandshakeMessage& mensagem);
  // The session key once the peer's confirmation verified.
  std::expected<SessionKey, AuthError> receber_confirmacao(const HandshakeMessage& mensagem);

  PapelDaConexao papel() const { return papel_; }
  const ContextoHandshake& contexto() const { return contexto_; }

 private:
  struct AguardandoSpake {
    spake2::Estado spake;
    spake2::Mensagem minha_mensagem;
  };
  struct AguardandoConfirmacao {
    std::vector<std::uint8_t> transcrito;
    Derivadas derivadas;
  };
  struct Encerrado {};

  Handshake(PapelDaConexao papel, ContextoHandshake contexto, AguardandoSpake estado)
      : papel_(papel), contexto_(std::move(contexto)), estado_(std::move(estado)) {}

  std::expected<HandshakeMessage, AuthError> processar_spake(const HandshakeMessage& mensagem);
  std::expected<SessionKey, AuthError> conferir(const HandshakeMessage& mensagem, AguardandoConfirmacao& estado);
  void registrar_falha(std::size_t tamanho_do_transcrito) const;

  PapelDaConexao papel_;
  ContextoHandshake contexto_;
  std::variant<AguardandoSpake, AguardandoConfirmacao, Encerrado> estado_;
};

// A fingerprint as the failure log shows it: its ASCII letters and digits,
// cut to the first and last six around "…" when longer than twelve.
std::string encurtar_fingerprint(std::string_view fingerprint);

}  // namespace qor::auth
