#include "qor-transport/midia/midia_quic_envio.hpp"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "qor-base/erro.hpp"
#include "qor-base/linha_rarefeita.hpp"
#include "qor-base/log.hpp"
#include "qor-transport/midia/midia_quic_formato.hpp"

namespace qor::transport {

namespace {

constexpr std::string_view kAlvo = "qor_transport::midia_quic";
constexpr std::uint64_t kQuadrosEnviadosRegistrados = 300;

// Process-wide: only the first frames of the process are logged, whichever
// session they belong to.
std::atomic<std::uint64_t> g_quadros_enviados{0};

std::expected<void, ErroDeTransporte> datagrama_utilizavel(const ConexaoDeMidia& c) {
  auto d = c.max_datagrama();
  if (d && *d <= kTamanhoDoCabecalho)
    return std::unexpected(erro_quic("o maior datagrama da conexão (" + std::to_string(*d) +
                                     " bytes) não comporta o cabeçalho de mídia e um byte de dados"));
  return {};
}

}  // namespace

void HistoricoDeReenvio::inserir(EntradaDoHistorico e, std::chrono::steady_clock::time_point agora) {
  bytes_ += e.datagrama.size();
  e.inserida = agora;
  entradas_.push_back(std::move(e));
  while (!entradas_.empty() && (bytes_ > kLimiteDoHistorico || agora - entradas_.front().inserida > kIdadeDoHistorico)) {
    bytes_ -= entradas_.front().datagrama.size();
    entradas_.pop_front();
  }
}

std::vector<const BytesCompartilhados*> HistoricoDeReenvio::procurar(std::uint32_t frame_id,
                                                                     std::span<const std::uint16_t> indices) const {
  // One pass over the history, keeping the oldest entry of each index of the
  // frame, then the indices in the order asked.
  std::vector<const BytesCompartilhados*> por_indice;
  for (const auto& e : entradas_) {
    if (e.frame_id != frame_id) continue;
    if (e.indice >= por_indice.size()) por_indice.resize(e.indice + 1u, nullptr);
    if (!por_indice[e.indice]) por_indice[e.indice] = &e.datagrama;
  }
  std::vector<const BytesCompartilhados*> achados;
  for (auto i : indices)
    if (i < por_indice.size() && por_indice[i]) achados.push_back(por_indice[i]);
  return achados;
}

bool video_sempre_por_stream() {
  static const bool ligado = [] {
    const char* v = std::getenv("QOR_VIDEO_STREAM");
    bool sim = v && std::string_view(v) == "1";
    if (sim)
      QOR_LOG_WARN(kAlvo,
                   "QOR_VIDEO_STREAM=1: todo quadro vai por stream confiável — cuidado, isto esgota o limite de "
                   "streams do QUIC e pode zerar o vídeo");
    return sim;
  }();
  return ligado;
}

EnvioDeVideoQuic::EnvioDeVideoQuic(std::shared_ptr<ConexaoDeMidia> conexao, bool h264,
                                   std::shared_ptr<EstatisticasDaFila> e)
    : conexao_(std::move(conexao)), estatisticas_(std::move(e)), h264_(h264) {}

std::expected<std::shared_ptr<EnvioDeVideoQuic>, ErroDeTransporte> EnvioDeVideoQuic::criar(
    std::shared_ptr<ConexaoDeMidia> conexao, bool h264, std::shared_ptr<EstatisticasDaFila> estatisticas) {
  QOR_TRY(datagrama_utilizavel(*conexao));
  if (!estatisticas) estatisticas = std::make_shared<EstatisticasDaFila>();
  return std::make_shared<EnvioDeVideoQuic>(std::move(conexao), h264, std::move(estatisticas));
}

boost::asio::awaitable<std::expected<void, ErroDeTransporte>> EnvioDeVideoQuic::enviar_quadro(
    BytesCompartilhados quadro, bool chave, std::chrono::nanoseconds tempo) {
  if (quadro.empty()) co_return std::unexpected(erro_quic("quadro de vídeo vazio"));
  const std::uint32_t frame_id = proximo_quadro_.fetch_add(1);
  if (g_quadros_enviados.fetch_add(1) < kQuadrosEnviadosRegistrados)
    QOR_LOG_INFO(kAlvo, "quadro ENVIADO", log::campo("frame_id", frame_id), log::campo("keyframe", chave),
                 log::campo("bytes", quadro.size()), log::campo("carimbo", hash_em_texto(hash_do_quadro(quadro))));
  const std::uint32_t carimbo = carimbo_de_video(tempo);
  const std::uint8_t flags = static_cast<std::uint8_t>((chave ? FLAG_CHAVE : 0) | (h264_ ? FLAG_H264 : 0));

  auto d = conexao_->max_datagrama();
  // A datagram that cannot carry a header and one byte cannot carry video.
  if (chave || !d || *d <= kTamanhoDoCabecalho || video_sempre_por_stream())
    co_return co_await enviar_por_stream(frame_id, carimbo, flags, quadro);

  const std::size_t custo = custo_dos_fragmentos(quadro.size(), *d);
  estatisticas_->oferecido();
  const std::size_t livre = conexao_->espaco_livre_de_datagramas();
  if (livre >= custo) {
    estatisticas_->admitido(custo, micros_desde_o_inicio());
    for (auto& f : fragmentar(frame_id, carimbo, flags, quadro, *d)) {
      {
        std::lock_guard g(mutex_historico_);
        historico_.inserir({f.bytes, frame_id, f.indice, {}}, std::chrono::steady_clock::now());
      }
      if (auto r = conexao_->enviar_datagrama(f.bytes); !r)
        co_return std::unexpected(erro_quic("send_datagram vídeo: " + r.error()));
    }
    co_return std::expected<void, ErroDeTransporte>{};
  }
  if (custo <= kTetoDaFila) {
    estatisticas_->recusado();
    auto n = quadros_sem_espaco_.fetch_add(1) + 1;
    if (log::linha_rarefeita(n, 100))
      QOR_LOG_WARN(kAlvo, "quadro inteiro descartado: não cabia na fila de datagramas",
                   log::campo("quadros_sem_espaco", n), log::campo("precisa_bytes", custo),
                   log::campo("espaco_bytes", conexao_->espaco_livre_de_datagramas()));
    std::uint32_t esperado = frame_id + 1;
    proximo_quadro_.compare_exchange_strong(esperado, frame_id);
    co_return std::expected<void, ErroDeTransporte>{};
  }
  auto n = por_stream_.fetch_add(1) + 1;
  if (log::linha_rarefeita(n, 100))
    QOR_LOG_INFO(kAlvo, "quadro maior que a fila de datagramas; indo por stream confiável", log::campo("por_stream", n),
                 log::campo("bytes", custo), log::campo("teto_da_fila", kTetoDaFila));
  co_return co_await enviar_por_stream(frame_id, carimbo, flags, quadro);
}

boost::asio::awaitable<std::expected<void, ErroDeTransporte>> EnvioDeVideoQuic::enviar_por_stream(
    std::uint32_t frame_id, std::uint32_t carimbo, std::uint8_t flags, std::span<const std::uint8_t> quadro) {
  std::vector<std::uint8_t> unidade;
  unidade.reserve(kTamanhoDoCabecalho + quadro.size());
  escrever_cabecalho({frame_id, carimbo, 0, 1, flags, static_cast<std::uint32_t>(quadro.size())}, unidade);
  unidade.insert(unidade.end(), quadro.begin(), quadro.end());

  auto stream = co_await conexao_->abrir_uni();
  if (!stream) co_return std::unexpected(erro_quic("abrir uni-stream: " + stream.error()));
  // Keyframes repair the picture: they must not queue behind a long file
  // transfer on the control stream, so they get its priority.
  (*stream)->definir_prioridade(0);
  if (auto r = co_await (*stream)->escrever_tudo(unidade); !r)
    co_return std::unexpected(erro_quic("escrever quadro por stream: " + r.error()));
  if (auto r = co_await (*stream)->finalizar(); !r)
    co_return std::unexpected(erro_quic("finish do quadro por stream: " + r.error()));
  co_return std::expected<void, ErroDeTransporte>{};
}

std::size_t EnvioDeVideoQuic::reenviar(std::uint32_t frame_id, std::span<const std::uint16_t> fragmentos) {
  fragmentos = fragmentos.first(std::min(fragmentos.size(), kIndicesPorPedido));
  std::lock_guard g(mutex_historico_);
  std::size_t enviados = 0;
  for (const auto* d : historico_.procurar(frame_id, fragmentos))
    if (conexao_->enviar_datagrama(*d)) ++enviados;
  auto t = reenviados_.fetch_add(enviados) + enviados;
  auto n = pedidos_.fetch_add(1) + 1;
  if (enviados != 0 && n % 50 == 0)
    QOR_LOG_INFO(kAlvo, "reenvio: pedidos atendidos nesta sessão", log::campo("pedidos", n),
                 log::campo("fragmentos", t));
  return enviados;
}

std::expected<std::shared_ptr<EnvioDeAudioQuic>, ErroDeTransporte> EnvioDeAudioQuic::criar(
    std::shared_ptr<ConexaoDeMidia> conexao) {
  QOR_TRY(datagrama_utilizavel(*conexao));
  return std::make_shared<EnvioDeAudioQuic>(std::move(conexao));
}

std::expected<void, ErroDeTransporte> EnvioDeAudioQuic::enviar_audio(BytesCompartilhados quadro,
                                                                     std::chrono::nanoseconds tempo) {
  if (quadro.empty()) return std::unexpected(erro_quic("frame de áudio vazio"));
  const std::uint32_t frame_id = proximo_quadro_.fetch_add(1);
  std::vector<std::uint8_t> d;
  d.reserve(kTamanhoDoCabecalho + quadro.size());
  escrever_cabecalho({frame_id, carimbo_de_audio(tempo), 0, 1, FLAG_AUDIO, static_cast<std::uint32_t>(quadro.size())},
                     d);
  d.insert(d.end(), quadro.span().begin(), quadro.span().end());
  if (auto r = conexao_->enviar_datagrama(BytesCompartilhados(std::move(d))); !r)
    return std::unexpected(erro_quic("send_datagram áudio: " + r.error()));
  return {};
}

}  // namespace qor::transport
