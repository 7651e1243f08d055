#include "qor-viewer/clipboard/clipboard_da_sessao.hpp"

#include "qor-base/log.hpp"

namespace qor::viewer {
namespace {
constexpr auto kAlvo = "qor_viewer::clipboard";

const char* tipo_de(const control::ClipboardConteudo& c) {
  return std::holds_alternative<control::ClipboardConteudo::Texto>(c.v) ? "texto" : "arquivos";
}
}  // namespace

std::optional<control::ClipboardConteudo> aplicar_clipboard_do_host(session::ClipboardSync& sync,
                                                                    const control::ClipboardMensagem& mensagem) {
  auto aceita = sync.aceitar(session::SentidoClipboard::host_para_viewer, mensagem);
  if (!aceita) {
    QOR_LOG_WARN(kAlvo, "área de transferência recusada", log::campo("erro", aceita.error()),
                 log::campo("tipo", tipo_de(mensagem.conteudo)), log::campo("bytes", session::tamanho(mensagem.conteudo)));
    return std::nullopt;
  }
  if (!*aceita) {
    QOR_LOG_DEBUG(kAlvo, "eco da própria área de transferência; ignorado", log::campo("seq", mensagem.seq));
    return std::nullopt;
  }
  QOR_LOG_DEBUG(kAlvo, "área de transferência recebida do host", log::campo("tipo", tipo_de(mensagem.conteudo)),
                log::campo("bytes", session::tamanho(mensagem.conteudo)));
  return mensagem.conteudo;
}

std::expected<std::optional<control::Controle>, session::ClipboardError> preparar_clipboard(
    session::ClipboardSync& sync, control::ClipboardConteudo conteudo) {
  auto m = sync.preparar(session::SentidoClipboard::viewer_para_host, std::move(conteudo));
  if (!m) return std::unexpected(m.error());
  if (!*m) return std::optional<control::Controle>{};
  return std::optional<control::Controle>{control::Controle{control::Controle::Clipboard{std::move(**m)}}};
}

}  // namespace qor::viewer
