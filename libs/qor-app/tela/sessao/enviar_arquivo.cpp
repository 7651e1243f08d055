#include "qor-app/tela/sessao/enviar_arquivo.hpp"

#include "qor-app/tela/traducao.hpp"

namespace qor::app {

namespace {
constexpr std::size_t kLinhasDoRegistro = 50;
}

void enviar_arquivo_pela_aba(Aplicativo& app, const std::filesystem::path& caminho) {
  AbaDeSessao& aba = app.aba_ativa;
  const bool enfileirado =
      aba.comandos_da_sessao &&
      aba.comandos_da_sessao->tentar_enviar(viewer::comando_da_sessao::EnviarArquivo{caminho}) ==
          ResultadoDoEnvio::Enviado;
  if (!enfileirado) {
    app.notificar(traduzir("não consegui enviar o arquivo: a sessão não está pronta"), TipoDeNotificacao::Erro);
    return;
  }
  aba.registro_de_transferencias.push_back("→ " + caminho.string() + "…");
  while (aba.registro_de_transferencias.size() > kLinhasDoRegistro) aba.registro_de_transferencias.pop_front();
}

}  // namespace qor::app
