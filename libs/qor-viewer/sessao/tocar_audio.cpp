#include "qor-viewer/sessao/tocar_audio.hpp"

#include "qor-audio/opus.hpp"
#include "qor-base/log.hpp"

namespace qor::viewer {
namespace {
constexpr auto kAlvo = "qor_viewer::sessao";
}  // namespace

boost::asio::awaitable<void> tocar_audio(Receptor<transport::AudioRecebido> audio, FlagDeMudo mudo,
                                         audio::FabricaDeCamada camada) {
  auto saida = audio::abrir_reproducao(camada);
  if (!saida) {
    QOR_LOG_WARN(kAlvo, "sem saída de áudio; sessão sem som", log::campo("erro", saida.error()));
    co_return;
  }
  auto decoder = audio::DecoderOpus::novo();
  if (!decoder) {
    QOR_LOG_WARN(kAlvo, "sem decoder Opus; sessão sem som", log::campo("erro", decoder.error()));
    co_return;
  }
  bool primeiro_registrado = false;
  for (;;) {
    auto quadro = co_await audio.receber();
    if (!quadro) {
      QOR_LOG_DEBUG(kAlvo, "track de áudio encerrada; reprodução parando");
      co_return;
    }
    if (!primeiro_registrado) {
      primeiro_registrado = true;
      QOR_LOG_INFO(kAlvo, "áudio: o primeiro frame CHEGOU do host", log::campo("bytes", quadro->dados.size()),
                   log::campo("mudo", mudo->load()));
    }
    auto bloco = decoder->decodificar(quadro->dados.span());
    if (!bloco) {
      QOR_LOG_WARN(kAlvo, "frame de áudio descartado no decode", log::campo("erro", bloco.error()));
      continue;
    }
    if (!mudo->load()) (void)(*saida)->enfileirar(*bloco);
  }
}

}  // namespace qor::viewer
