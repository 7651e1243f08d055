#include "qor-app/tela/clipboard/vigia_do_clipboard.hpp"

#include <string>

#include "qor-base/log.hpp"

namespace qor::app {

namespace {

constexpr std::string_view kAlvo = "qorbridge";

std::string numero(std::optional<std::uint32_t> seq) { return seq ? std::to_string(*seq) : "nenhum"; }

}  // namespace

void vigiar_clipboard_local(VigiaDoClipboard& vigia, session::ClipboardLocal& local,
                            Remetente<viewer::ComandoDaSessao>& comandos) {
  const auto seq = local.sequencia();
  if (seq && seq == vigia.clipboard_na_abertura) return;
  QOR_LOG_INFO(kAlvo, "clipboard local mudou; lendo", log::campo("antes", numero(vigia.clipboard_na_abertura)),
               log::campo("agora", numero(seq)));
  vigia.clipboard_na_abertura = seq;

  if (auto caminhos = local.ler_arquivos(); !caminhos) {
    QOR_LOG_WARN(kAlvo, "clipboard local: falha ao ler caminhos", log::campo("erro", caminhos.error()));
  } else if (!caminhos->empty()) {
    if (*caminhos == vigia.ultimos_arquivos_copiados) {
      QOR_LOG_DEBUG(kAlvo, "clipboard local: mesmos arquivos do último Ctrl+C; não reenvia",
                    log::campo("arquivos", caminhos->size()));
      return;
    }
    QOR_LOG_INFO(kAlvo, "clipboard local: arquivos copiados", log::campo("arquivos", caminhos->size()));
    vigia.ultimos_arquivos_copiados = *caminhos;
    comandos.tentar_enviar(viewer::comando_da_sessao::CopiarArquivos{std::move(*caminhos)});
    return;
  } else {
    vigia.ultimos_arquivos_copiados.clear();
  }

  auto conteudo = local.ler();
  if (!conteudo) {
    QOR_LOG_WARN(kAlvo, "clipboard local: falha ao ler", log::campo("erro", conteudo.error()));
  } else if (!*conteudo) {
    QOR_LOG_INFO(kAlvo, "clipboard local: nada legível para enviar");
  } else {
    const bool texto = std::holds_alternative<control::ClipboardConteudo::Texto>((*conteudo)->v);
    QOR_LOG_INFO(kAlvo, "clipboard local: enviando ao host", log::campo("tipo", texto ? "texto" : "arquivos"),
                 log::campo("bytes", session::tamanho(**conteudo)));
    comandos.tentar_enviar(viewer::comando_da_sessao::Clipboard{std::move(**conteudo)});
  }
}

}  // namespace qor::app
