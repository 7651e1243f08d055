/*
 * Takes each received frame through a fixed order: pick the decoder for its codec, process it,
 * request a keyframe if one is needed, then test the frame limit. The codec comes first, so a
 * frame whose decoder cannot be had ends the loop before it is counted as received.
 */
#include "qor-viewer/decodificacao/laco_de_video.hpp"

#include "qor-base/log.hpp"

namespace qor::viewer {

namespace {
constexpr std::string_view kAlvo = "qor_viewer::decodificacao";
}  // namespace

boost::asio::awaitable<FimDoVideo> laco_de_video(Receptor<transport::QuadroRecebido> quadros, EstadoDoVideo estado,
                                                 std::optional<Remetente<control::Controle>> fila_de_controle) {
  bool pedindo = fila_de_controle.has_value();
  for (;;) {
    // Named before use: g++ 12 mishandles co_await inside a condition.
    auto quadro = co_await quadros.receber();
    if (!quadro) {
      QOR_LOG_DEBUG(kAlvo, "track de vídeo encerrada");
      co_return FimDoVideo{std::move(estado), {}};
    }
    auto codec = quadro->h264 ? proto::CodecKind::H264 : proto::CodecKind::Vp8;
    auto trocado = estado.trocar_decoder(codec);
    if (!trocado) co_return FimDoVideo{std::move(estado), std::unexpected(std::move(trocado).error())};
    bool pedir = estado.processar_quadro(quadro->dados.span(), quadro->chave, quadro->carimbo);
    // A frame that follows a gap asks for a keyframe even when the state itself asked for none.
    pedir = pedir || quadro->apos_lacuna;
    if (pedir && pedindo) {
      auto resultado = fila_de_controle->tentar_enviar(control::Controle{control::Controle::PedirKeyframe{}});
      if (resultado == ResultadoDoEnvio::Fechado) {
        QOR_LOG_DEBUG(kAlvo, "canal de controle fechou; parando de pedir keyframe");
        // Clearing the flag also keeps the message above to one line per loop.
        pedindo = false;
      }
    }
    const auto& limite = estado.opcoes().parar_apos;
    // Tested after processing, so the frame that reaches the limit still goes through the decoder:
    // with a limit of 1, the first frame ends the loop.
    if (limite && estado.estatisticas().recebidos >= *limite) {
      QOR_LOG_INFO(kAlvo, "limite de quadros atingido; encerrando o laço de vídeo");
      co_return FimDoVideo{std::move(estado), {}};
    }
  }
}

}  // namespace qor::viewer
