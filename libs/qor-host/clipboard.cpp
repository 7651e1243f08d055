#include "qor-host/clipboard.hpp"

#include "qor-base/log.hpp"

namespace qor::host {

namespace {
constexpr std::string_view kAlvo = "qor_host::clipboard";
using session::ModoClipboard;
using session::SentidoClipboard;
}  // namespace

ClipboardDoHost::ClipboardDoHost(session::ClipboardConfig config,
                                 std::function<std::unique_ptr<session::ClipboardLocal>()> local)
    : sync_(config) {
  if (config.host_para_viewer != ModoClipboard::desligado || config.viewer_para_host != ModoClipboard::desligado)
    local_ = local();
}

std::expected<std::optional<session::ClipboardMensagem>, session::ClipboardError> ClipboardDoHost::verificar_local() {
  if (sync_.config().host_para_viewer != ModoClipboard::automatico || !local_) return std::nullopt;
  const auto sequencia = local_->sequencia();
  if (sequencia && ultima_sequencia_ == sequencia) return std::nullopt;
  // Stored before reading, so a failed read waits for the next change.
  ultima_sequencia_ = sequencia;
  if (auto ok = local_->disponivel(); !ok) return std::unexpected(ok.error());
  auto conteudo = local_->ler();
  if (!conteudo) return std::unexpected(conteudo.error());
  if (!*conteudo) return std::nullopt;
  return sync_.preparar(SentidoClipboard::host_para_viewer, std::move(**conteudo));
}

std::expected<std::optional<ConteudoAplicado>, session::ClipboardError> ClipboardDoHost::aplicar_do_viewer(
    const session::ClipboardMensagem& mensagem) {
  auto aceito = sync_.aceitar(SentidoClipboard::viewer_para_host, mensagem);
  if (!aceito) return std::unexpected(aceito.error());
  if (!*aceito) return std::nullopt;
  if (local_) {
    if (auto ok = local_->escrever(mensagem.conteudo); !ok) return std::unexpected(ok.error());
  }
  const bool texto = std::holds_alternative<session::ClipboardConteudo::Texto>(mensagem.conteudo.v);
  return ConteudoAplicado{texto ? "texto" : "arquivos", session::tamanho(mensagem.conteudo)};
}

std::expected<std::size_t, session::ClipboardError> ClipboardDoHost::publicar_arquivos_do_ctrl_c(
    const std::vector<std::filesystem::path>& caminhos) {
  if (sync_.config().viewer_para_host == ModoClipboard::desligado) {
    QOR_LOG_INFO(kAlvo,
                 "arquivos do Ctrl+C ficaram só na pasta: a política não deixa o viewer escrever no clipboard desta "
                 "máquina",
                 log::campo("n", caminhos.size()));
    return 0;
  }
  if (!local_) return 0;
  if (auto ok = local_->escrever_arquivos(caminhos); !ok) return std::unexpected(ok.error());
  return caminhos.size();
}

}  // namespace qor::host
