#include "qor-session/clipboard/clipboard_sync.hpp"

#include <limits>

#include "qor-control/controle.hpp"

namespace qor::session {

namespace {

// The encoded size of the message, when it could pass the control channel's
// ceiling: file bytes are written as numbers (up to four characters each) and
// text may be escaped (up to six), so a content under `limite_bytes` can
// still make a message the channel would refuse. Small contents are not
// encoded at all.
std::optional<std::uint64_t> tamanho_codificado_se_perto_do_teto(const ClipboardMensagem& mensagem) {
  constexpr std::uint64_t kFolga = 4096;
  std::uint64_t pior = kFolga;
  if (const auto* t = std::get_if<ClipboardConteudo::Texto>(&mensagem.conteudo.v)) {
    pior += 6 * t->texto.size();
  } else {
    for (const auto& a : std::get<ClipboardConteudo::Arquivos>(mensagem.conteudo.v).arquivos)
      pior += 4 * a.dados.size() + 6 * a.nome.size() + 32;
  }
  if (pior <= control::kTetoDaMensagem) return std::nullopt;
  const control::Controle controle{control::Controle::Clipboard{mensagem}};
  auto bytes = controle.codificar();
  // A content the codec cannot write cannot travel either.
  if (!bytes) return std::numeric_limits<std::uint64_t>::max();
  return bytes->size();
}

}  // namespace

std::uint64_t tamanho(const ClipboardConteudo& conteudo) {
  if (const auto* t = std::get_if<ClipboardConteudo::Texto>(&conteudo.v)) return t->texto.size();
  std::uint64_t soma = 0;
  for (const auto& a : std::get<ClipboardConteudo::Arquivos>(conteudo.v).arquivos) soma += a.dados.size();
  return soma;
}

ModoClipboard ClipboardSync::modo(SentidoClipboard sentido) const {
  return sentido == SentidoClipboard::host_para_viewer ? config_.host_para_viewer : config_.viewer_para_host;
}

std::expected<std::optional<ClipboardMensagem>, ClipboardError> ClipboardSync::preparar(
    SentidoClipboard sentido, ClipboardConteudo conteudo) {
  switch (modo(sentido)) {
    case ModoClipboard::desligado: return std::unexpected(ClipboardError{ClipboardError::SentidoDesligado{}});
    case ModoClipboard::manual: return std::unexpected(ClipboardError{ClipboardError::AutomaticoDesligado{}});
    case ModoClipboard::automatico: break;
  }
  return montar_mensagem(std::move(conteudo));
}

std::expected<std::optional<ClipboardMensagem>, ClipboardError> ClipboardSync::preparar_manual(
    SentidoClipboard sentido, ClipboardConteudo conteudo) {
  if (modo(sentido) == ModoClipboard::desligado)
    return std::unexpected(ClipboardError{ClipboardError::SentidoDesligado{}});
  return montar_mensagem(std::move(conteudo));
}

std::expected<std::optional<ClipboardMensagem>, ClipboardError> ClipboardSync::montar_mensagem(
    ClipboardConteudo conteudo) {
  const std::uint64_t t = tamanho(conteudo);
  if (t > config_.limite_bytes)
    return std::unexpected(ClipboardError{ClipboardError::ConteudoGrandeDemais{t, config_.limite_bytes}});
  // The variant's equality compares the kind first, then the bytes.
  if (ultimo_conteudo_ && *ultimo_conteudo_ == conteudo) return std::nullopt;
  ClipboardMensagem mensagem{proximo_seq_, std::move(conteudo)};
  if (auto codificado = tamanho_codificado_se_perto_do_teto(mensagem);
      codificado && *codificado > control::kTetoDaMensagem)
    return std::unexpected(ClipboardError{ClipboardError::ConteudoGrandeDemais{*codificado, control::kTetoDaMensagem}});
  if (proximo_seq_ != std::numeric_limits<std::uint64_t>::max()) ++proximo_seq_;
  ultimo_conteudo_ = mensagem.conteudo;
  return mensagem;
}

std::expected<bool, ClipboardError> ClipboardSync::aceitar(SentidoClipboard sentido,
                                                           const ClipboardMensagem& mensagem) {
  if (modo(sentido) == ModoClipboard::desligado)
    return std::unexpected(ClipboardError{ClipboardError::SentidoDesligado{}});
  const std::uint64_t t = tamanho(mensagem.conteudo);
  if (t > config_.limite_bytes)
    return std::unexpected(ClipboardError{ClipboardError::ConteudoGrandeDemais{t, config_.limite_bytes}});
  if (ultimo_seq_recebido_ && mensagem.seq <= *ultimo_seq_recebido_) return false;
  ultimo_seq_recebido_ = mensagem.seq;
  ultimo_conteudo_ = mensagem.conteudo;
  return true;
}

}  // namespace qor::session
