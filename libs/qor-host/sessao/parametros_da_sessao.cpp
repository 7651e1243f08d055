#include "qor-host/sessao/parametros_da_sessao.hpp"

#include <fmt/format.h>

#include "qor-base/segredo.hpp"
#include "qor-base/texto.hpp"

namespace qor::host {

std::pair<LadoDaJanela, LadoDaSessao> criar_canais_da_janela(const boost::asio::any_io_executor& executor) {
  auto [eventos_tx, eventos_rx] = criar_canal<EventoDaSessao>(executor);
  auto [chat_tx, chat_rx] = criar_canal<std::string>(executor, {.mensagens = kCapacidadeDoChatDaJanela});
  auto [cmd_tx, cmd_rx] =
      criar_canal<ComandoDeTransferencia>(executor, {.mensagens = kCapacidadeDosComandosDaJanela});
  return {LadoDaJanela{std::move(eventos_rx), std::move(chat_tx), std::move(cmd_tx)},
          LadoDaSessao{std::move(eventos_tx), PedidosDaJanela{std::move(chat_rx), std::move(cmd_rx)}}};
}

void ParametrosDaSessao::ligar_a_janela(LadoDaSessao lado) {
  eventos = std::move(lado.eventos);
  pedidos_da_janela = std::move(lado.pedidos);
}

std::string ParametrosDaSessao::depuracao() const {
  return fmt::format(
      "ParametrosDaSessao {{ id_da_sessao: {}, meu_id: {}, viewer: {}, tela: {}x{}+{}+{} {}, fps: {}, bitrate: {}, "
      "bitrate_maximo: {}, segredo: {}, janela: {}, gravar: {}, downloads: {}, permitir_navegacao: {}, "
      "somente_visualizacao: {}, compartilhar_audio: {}, tentar_quic: {} }}",
      id_da_sessao, meu_id.para_texto(), viewer.para_texto(), tela.largura, tela.altura, tela.x, tela.y,
      entre_aspas(tela.nome), fps, bitrate, bitrate_maximo, kRedigida, eventos.has_value(), gravar.has_value(),
      dir_downloads.has_value(), permitir_navegacao, somente_visualizacao, compartilhar_audio, tentar_quic);
}

}  // namespace qor::host
