#include "qor-host/sessao/enviar_controle.hpp"

#include "qor-base/log.hpp"

namespace qor::host {

boost::asio::awaitable<std::expected<EnvioAoViewer, ErroDoHost>> enviar_controle_ao_viewer(
    transport::CanalDeControle& canal, const control::Controle& mensagem) {
  auto texto = mensagem.codificar();
  if (!texto) {
    QOR_LOG_ERROR("qor_host::sessao", "não foi possível serializar mensagem para o viewer",
                  log::campo("erro", texto.error().texto()));
    co_return EnvioAoViewer::Descartada;
  }
  if (texto->size() > control::kTetoDaMensagem) {
    QOR_LOG_WARN("qor_host::sessao",
                 "mensagem de controle grande demais (clipboard de arquivo/imagem?); descartada para não derrubar a "
                 "sessão — use a transferência de arquivo",
                 log::campo("bytes", texto->size()), log::campo("teto", control::kTetoDaMensagem));
    co_return EnvioAoViewer::Descartada;
  }
  std::vector<std::uint8_t> bytes(texto->begin(), texto->end());
  texto->clear();
  auto r = co_await canal.enviar(std::move(bytes));
  if (!r) co_return std::unexpected(ErroDoHost{ErroDoHost::Transporte{std::move(r.error())}});
  co_return EnvioAoViewer::Enviada;
}

}  // namespace qor::host
