#include "qor-host/audio.hpp"

#include "qor-audio/opus.hpp"
#include "qor-base/log.hpp"

namespace qor::host {
namespace {
constexpr auto kAlvo = "qor_host::audio";
}  // namespace

std::chrono::nanoseconds carimbo_de(std::uint64_t posicao) {
  // 128-bit: a 64-bit product overflows after about 4 days of sound.
  const auto ns = static_cast<unsigned __int128>(posicao) * 1'000'000'000u / audio::kTaxaDoBloco;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

AudioDoHost& AudioDoHost::operator=(AudioDoHost&& o) noexcept {
  if (this != &o) {
    juntar();
    thread_ = std::move(o.thread_);
  }
  return *this;
}

AudioDoHost::~AudioDoHost() { juntar(); }

void AudioDoHost::juntar() {
  if (!thread_) return;
  auto t = std::move(*thread_);
  thread_.reset();
  if (auto falha = t.juntar())
    QOR_LOG_ERROR(kAlvo, "a thread de áudio entrou em pânico", log::campo("erro", *falha));
}

std::expected<std::pair<AudioDoHost, Receptor<QuadroDeAudio>>, ErroDoHost> iniciar_audio(
    const boost::asio::any_io_executor& executor, audio::FabricaDeCamada camada) {
  auto [remetente, receptor] = criar_canal<QuadroDeAudio>(executor, LimiteDeCanal{.mensagens = kQuadrosDeAudioNoCanal});
  auto t = ThreadNomeada::iniciar("qor-audio", [saida = std::move(remetente), camada = std::move(camada)]() mutable {
    laco_de_audio(std::move(saida), camada);
  });
  if (!t) return std::unexpected(ErroDoHost{ErroDoHost::Captura{capture::ErroCaptura(capture::erro::Falha{t.error()})}});
  return std::pair{AudioDoHost(std::move(*t)), std::move(receptor)};
}

void laco_de_audio(Remetente<QuadroDeAudio> saida, const audio::FabricaDeCamada& camada) {
  auto fonte = audio::abrir_captura_de_audio(camada);
  if (!fonte) {
    QOR_LOG_WARN(kAlvo, "áudio indisponível; a sessão seguirá sem som", log::campo("erro", fonte.error()));
    return;
  }
  auto encoder = audio::EncoderOpus::novo(kBitrateDoAudio);
  if (!encoder) {
    QOR_LOG_WARN(kAlvo, "não foi possível criar o encoder Opus; sessão sem som", log::campo("erro", encoder.error()));
    return;
  }
  for (;;) {
    auto bloco = (*fonte)->proximo_bloco();
    if (!bloco) {
      QOR_LOG_ERROR(kAlvo, "captura de áudio falhou; encerrando o som", log::campo("erro", bloco.error()));
      break;
    }
    auto pacote = encoder->codificar(*bloco);
    if (!pacote) {
      QOR_LOG_WARN(kAlvo, "falha ao codificar frame de áudio", log::campo("erro", pacote.error()));
      continue;
    }
    QuadroDeAudio quadro{transport::BytesCompartilhados(std::move(pacote->dados)), carimbo_de(pacote->posicao)};
    const auto r = saida.tentar_enviar(std::move(quadro));
    if (r == ResultadoDoEnvio::Cheio)
      QOR_LOG_DEBUG(kAlvo, "frame de áudio descartado: a rede não está acompanhando");
    else if (r == ResultadoDoEnvio::Fechado)
      break;
  }
  // Leaving drops the encoder, then the source (its capture thread
  // joined), then the sending end, which closes the channel for the session.
}

}  // namespace qor::host
