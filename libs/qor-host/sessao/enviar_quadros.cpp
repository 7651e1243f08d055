#include "qor-host/sessao/enviar_quadros.hpp"

#include "qor-base/log.hpp"

namespace qor::host {

boost::asio::awaitable<void> enviar_quadros(std::shared_ptr<transport::EnvioDeVideo> envio,
                                            Receptor<QuadroDaCaptura> quadros) {
  for (;;) {
    auto item = co_await quadros.receber();
    if (!item) break;
    auto dados = std::move(item->dados);
    const bool chave = item->chave;
    const auto carimbo = item->carimbo;
    auto r = co_await envio->enviar_quadro(std::move(dados), chave, carimbo);
    if (!r) QOR_LOG_WARN("qor_host::sessao", "falha ao enviar quadro", log::campo("erro", r.error()));
  }
}

}  // namespace qor::host
