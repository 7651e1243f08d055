#include "qor-host/sessao/clipboard_de_arquivos_da_sessao.hpp"

#include "qor-base/log.hpp"

namespace qor::host {

namespace {
constexpr std::string_view kAlvo = "qor_host::sessao";
}  // namespace

std::shared_ptr<ConteudoVirtual> pedir_conteudo_ao_viewer(const RegistroDeConteudos& registro,
                                                          Remetente<PedidoDeConteudo>& pedidos, std::uint64_t grupo,
                                                          std::uint32_t indice) {
  auto obtido = registro.obter_ou_criar(grupo, indice);
  if (obtido.novo) {
    QOR_LOG_INFO(kAlvo, "Explorer pediu o conteúdo; pedindo ao viewer", log::campo("grupo", grupo),
                 log::campo("indice", indice));
    pedidos.tentar_enviar(PedidoDeConteudo{grupo, indice});
  }
  return std::move(obtido.conteudo);
}

ClipboardDeArquivosDaSessao ClipboardDeArquivosDaSessao::novo(Remetente<PedidoDeConteudo> pedidos,
                                                              IniciarClipboardOle iniciar_ole) {
  return ClipboardDeArquivosDaSessao(std::move(pedidos), std::move(iniciar_ole));
}

void ClipboardDeArquivosDaSessao::anunciar_arquivos_do_viewer(std::uint64_t grupo,
                                                              std::vector<control::ArquivoOfertado> arquivos) {
  registro_.substituir_grupo(grupo);
  if (!ole_) {
    auto iniciada = iniciar_ole_();
    if (!iniciada) {
      QOR_LOG_WARN(kAlvo, "sem clipboard de arquivo nesta sessão", log::campo("erro", iniciada.error()));
      return;
    }
    ole_ = std::move(*iniciada);
  }
  ole_->ofertar(std::move(arquivos), [registro = registro_, pedidos = pedidos_, grupo](std::uint32_t indice) mutable {
    return pedir_conteudo_ao_viewer(registro, pedidos, grupo, indice);
  });
}

void ClipboardDeArquivosDaSessao::relatar(const Relato& relato) { registro_.aplicar(relato); }

}  // namespace qor::host
