/*
 * Runs one side of the key exchange. Starting it resolves the secret and yields the first message;
 * the peer's SPAKE2 message then gives a shared key, from which two confirmation keys and a
 * session key are derived. Each side sends a MAC over the common transcript and releases the
 * session key only after the peer's MAC matches. The state variant holds what the next step needs,
 * so a message out of order finds the wrong alternative and ends the attempt.
 */
#include "qor-auth/handshake.hpp"

#include <fmt/format.h>

#include "qor-auth/hkdf.hpp"
#include "qor-auth/libsodium.hpp"
#include "qor-auth/mac.hpp"
#include "qor-auth/transcrito.hpp"
#include "qor-base/log.hpp"

namespace qor::auth {

namespace {

constexpr std::string_view kAlvo = "qor_auth";

constexpr std::string_view kRotuloDoLadoA = "qorbridge-viewer:";
constexpr std::string_view kRotuloDoLadoB = "qorbridge-host:";
constexpr std::string_view kSalDaAgenda = "qorbridge-handshake";
constexpr std::string_view kInfoConfirmacaoViewer = "qorbridge-confirm-viewer";
constexpr std::string_view kInfoConfirmacaoHost = "qorbridge-confirm-host";
constexpr std::string_view kInfoSessao = "qorbridge-session-key";
// These labels feed the identities and the key derivation, so both machines need identical bytes;
// the sizes are pinned to catch an accidental edit that changes a length.
static_assert(kRotuloDoLadoA.size() == 17 && kRotuloDoLadoB.size() == 15 && kSalDaAgenda.size() == 19);
static_assert(kInfoConfirmacaoViewer.size() == 24 && kInfoConfirmacaoHost.size() == 22 && kInfoSessao.size() == 21);

std::span<const std::uint8_t> bytes_de(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

// Extracts one pseudorandom key from the SPAKE2 key, then expands it three times. The differing
// info labels are what make the three outputs differ.
Derivadas agenda_de_chaves(const SegredoFixo<32>& chave_spake) {
  auto prk = hkdf::extrair(bytes_de(kSalDaAgenda), chave_spake.bytes());
  Derivadas d;
  if (!hkdf::expandir(prk.bytes(), bytes_de(kInfoConfirmacaoViewer), d.confirmacao_viewer.bytes_mut()) ||
      !hkdf::expandir(prk.bytes(), bytes_de(kInfoConfirmacaoHost), d.confirmacao_host.bytes_mut()) ||
      !hkdf::expandir(prk.bytes(), bytes_de(kInfoSessao), d.sessao.bytes_mut()))
    invariante_quebrada("32 bytes cabem no HKDF");
  return d;
}

AuthError fora_de_ordem() { return AuthError::invalido("confirmação fora de ordem"); }

}  // namespace

std::string_view nome_do_papel(PapelDaConexao papel) {
  return papel == PapelDaConexao::Offerer ? "Offerer" : "Answerer";
}

std::string encurtar_fingerprint(std::string_view fp) {
  std::string s;
  for (char c : fp)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) s += c;
  // "sha-256 0A:0B" becomes "sha2560A0B", ten characters, and stays whole. A full SHA-256 value
  // has 70, so it shows "sha256" and its last six digits.
  if (s.size() <= 12) return s;
  return s.substr(0, 6) + "…" + s.substr(s.size() - 6);
}

std::pair<Handshake, HandshakeMessage> Handshake::iniciar_com_fonte(PapelDaConexao papel, FonteDoSegredo fonte,
                                                                    ContextoHandshake contexto) {
  // Both roles resolve against the host's ID, so equal passwords give equal secrets. This must
  // precede the move of the context below.
  auto segredo = fonte.resolver(contexto.host);
  return iniciar_com_segredo(papel, segredo, std::move(contexto));
}

std::pair<Handshake, HandshakeMessage> Handshake::iniciar_com_segredo(PapelDaConexao papel,
                                                                      const proto::SegredoPake& segredo,
                                                                      ContextoHandshake contexto) {
  // Side A is the viewer and side B the host on both machines; only the role passed to SPAKE2
  // differs. Swapping the identities on one side would make the keys disagree.
  auto id_a = std::string(kRotuloDoLadoA) + contexto.viewer.para_texto();
  auto id_b = std::string(kRotuloDoLadoB) + contexto.host.para_texto();
  bool viewer = papel == PapelDaConexao::Offerer;
  auto [spake, minha] = spake2::Estado::iniciar(viewer ? spake2::Lado::A : spake2::Lado::B, segredo.bytes(), id_a, id_b);
  std::vector<std::uint8_t> msg(minha.begin(), minha.end());
  HandshakeMessage primeira = viewer ? HandshakeMessage{HandshakeMessage::SpakeA{msg, kVersaoDaDerivacao}}
                                     : HandshakeMessage{HandshakeMessage::SpakeB{msg, kVersaoDaDerivacao}};
  return {Handshake(papel, std::move(contexto), AguardandoSpake{std::move(spake), minha}), std::move(primeira)};
}

std::expected<HandshakeMessage, AuthError> Handshake::receber_spake(const HandshakeMessage& mensagem) {
  auto r = processar_spake(mensagem);
  // On success the inner call has already set the next state; on failure this drops whatever the
  // old state held.
  if (!r) estado_ = Encerrado{};
  return r;
}

std::expected<HandshakeMessage, AuthError> Handshake::processar_spake(const HandshakeMessage& mensagem) {
  // Looked at before role, version and state, so the peer's refusal is reported as such at any
  // point.
  if (auto* r = std::get_if<HandshakeMessage::Reject>(&mensagem.v)) return std::unexpected(AuthError::recusado(r->reason));
  const std::vector<std::uint8_t>* msg = nullptr;
  std::uint8_t deriv = 0;
  // Each role accepts only the kind the other one sends; its own kind coming back is refused.
  if (auto* a = std::get_if<HandshakeMessage::SpakeA>(&mensagem.v); a && papel_ == PapelDaConexao::Answerer) {
    msg = &a->msg;
    deriv = a->deriv;
  } else if (auto* b = std::get_if<HandshakeMessage::SpakeB>(&mensagem.v); b && papel_ == PapelDaConexao::Offerer) {
    msg = &b->msg;
    deriv = b->deriv;
  } else {
    return std::unexpected(AuthError::invalido("mensagem SPAKE2 inesperada para este papel"));
  }
  // Compared before SPAKE2 runs, so differing versions produce advice to update instead of
  // surfacing later as an incorrect password.
  if (deriv != kVersaoDaDerivacao)
    return std::unexpected(AuthError::invalido(
        fmt::format("versões incompatíveis do qorbridge (derivação {} contra {}): atualize o programa nas duas máquinas",
                    deriv, kVersaoDaDerivacao)));
  // A repeated message stops here, and the caller then closes the handshake, discarding
  // confirmation keys that were waiting.
  auto* aguardando = std::get_if<AguardandoSpake>(&estado_);
  if (aguardando == nullptr) return std::unexpected(AuthError::invalido("SPAKE2 já foi processado"));

  auto chave = aguardando->spake.terminar(*msg);
  if (!chave) return std::unexpected(AuthError::invalido(fmt::format("SPAKE2 falhou: {}", chave.error())));
  auto derivadas = agenda_de_chaves(*chave);
  // The derived keys replace it from here on, so the raw key need not last until the end of the
  // function.
  chave->apagar();

  bool viewer = papel_ == PapelDaConexao::Offerer;
  std::span<const std::uint8_t> minha = aguardando->minha_mensagem;
  // The viewer's message goes first on both machines, whichever is local, so that both compute
  // their MACs over the same bytes.
  auto transcrito = construir_transcrito(contexto_, viewer ? minha : *msg, viewer ? *msg : minha);
  // Each role signs with its own confirmation key, so a Confirm echoed back to its sender does not
  // match what that sender expects.
  auto meu_mac = mac(viewer ? derivadas.confirmacao_viewer.bytes() : derivadas.confirmacao_host.bytes(), transcrito);
  // This assignment destroys the SPAKE2 state that aguardando and minha point into; they must not
  // be used after it.
  estado_ = AguardandoConfirmacao{std::move(transcrito), std::move(derivadas)};
  return HandshakeMessage{HandshakeMessage::Confirm{{meu_mac.begin(), meu_mac.end()}}};
}

std::expected<SessionKey, AuthError> Handshake::receber_confirmacao(const HandshakeMessage& mensagem) {
  // Whatever happens, the handshake ends here and its keys go with the old state.
  auto anterior = std::exchange(estado_, Encerrado{});
  if (auto* r = std::get_if<HandshakeMessage::Reject>(&mensagem.v)) return std::unexpected(AuthError::recusado(r->reason));
  if (!std::holds_alternative<HandshakeMessage::Confirm>(mensagem.v))
    return std::unexpected(AuthError::invalido("esperava confirmação de chave"));
  auto* aguardando = std::get_if<AguardandoConfirmacao>(&anterior);
  // Reached by a Confirm that arrives before the SPAKE2 step or after the handshake has ended.
  if (aguardando == nullptr) return std::unexpected(fora_de_ordem());
  return conferir(mensagem, *aguardando);
}

std::expected<SessionKey, AuthError> Handshake::conferir(const HandshakeMessage& mensagem,
                                                         AguardandoConfirmacao& estado) {
  // Relies on the caller having checked that the message is a Confirm; std::get would throw for
  // another kind.
  const auto& recebido = std::get<HandshakeMessage::Confirm>(mensagem.v).mac;
  bool viewer = papel_ == PapelDaConexao::Offerer;
  // The mirror of the sending side: the viewer recomputes the host's MAC, and the host the
  // viewer's.
  auto esperado = mac(viewer ? estado.derivadas.confirmacao_host.bytes() : estado.derivadas.confirmacao_viewer.bytes(),
                      estado.transcrito);
  // Differing secrets, IDs, sessions or transport fingerprints all end in differing MACs, which is
  // why a single error covers them.
  if (!iguais_em_tempo_constante(esperado, recebido)) {
    registrar_falha(estado.transcrito.size());
    return std::unexpected(AuthError::senha_incorreta());
  }
  QOR_LOG_DEBUG(kAlvo, "peer autenticado");
  // The sole place that hands out the session key, reached only once the MAC matched.
  return SessionKey(std::move(estado.derivadas.sessao));
}

// Logs the inputs that both sides should share, so that the two logs can be compared field by
// field; neither the secret nor the derived keys are written.
void Handshake::registrar_falha(std::size_t tamanho_do_transcrito) const {
  using log::campo;
  QOR_LOG_WARN(kAlvo, "confirmação de chave falhou — senha incorreta ou canal adulterado");
  QOR_LOG_WARN(kAlvo, "o que ESTE lado usou no transcrito (compare com o outro lado)",
               campo("sessao", contexto_.sessao), campo("viewer", contexto_.viewer.valor()),
               campo("host", contexto_.host.valor()), campo("fp_viewer", encurtar_fingerprint(contexto_.fp_viewer)),
               campo("fp_host", encurtar_fingerprint(contexto_.fp_host)),
               log::campo_bruto("papel", std::string(nome_do_papel(papel_))),
               campo("transcrito_bytes", tamanho_do_transcrito));
}

}  // namespace qor::auth
