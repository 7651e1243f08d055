#include "qor-transport/midia/midia_quic_recepcao.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "qor-base/intervalo.hpp"
#include "qor-base/linha_rarefeita.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-transport/midia/midia_quic_formato.hpp"

namespace qor::transport {

namespace asio = boost::asio;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr std::string_view kAlvo = "qor_transport::midia_quic";

struct DatagramaChegou {
  BytesCompartilhados bytes;
};
struct StreamChegou {
  std::unique_ptr<StreamDeRecepcao> stream;
};
struct Tique {};
struct ConexaoAcabou {};
using Evento = std::variant<DatagramaChegou, StreamChegou, Tique, ConexaoAcabou>;

asio::awaitable<void> ler_datagramas(std::shared_ptr<ConexaoDeMidia> c, Remetente<Evento> eventos) {
  for (;;) {
    auto d = co_await c->receber_datagrama();
    Evento e = d ? Evento(DatagramaChegou{std::move(*d)}) : Evento(ConexaoAcabou{});
    const bool fim = !d;
    // Waiting for room here leaves later datagrams in the connection's own
    // receive buffer.
    auto entregue = co_await eventos.enviar(std::move(e));
    if (!entregue || fim) co_return;
  }
}

asio::awaitable<void> aceitar_streams(std::shared_ptr<ConexaoDeMidia> c, Remetente<Evento> eventos) {
  for (;;) {
    auto s = co_await c->aceitar_uni();
    Evento e = s ? Evento(StreamChegou{std::move(*s)}) : Evento(ConexaoAcabou{});
    const bool fim = !s;
    auto entregue = co_await eventos.enviar(std::move(e));
    if (!entregue || fim) co_return;
  }
}

asio::awaitable<void> marcar_tiques(Remetente<Evento> eventos) {
  Intervalo intervalo(co_await asio::this_coro::executor, kTiqueDeReenvio);
  for (;;) {
    auto seguir = co_await intervalo.proximo();
    if (!seguir) co_return;
    // A tick that finds the loop busy is skipped.
    if (eventos.tentar_enviar(Tique{}) == ResultadoDoEnvio::Fechado) co_return;
  }
}

std::string lista(const std::vector<std::uint16_t>& v) { return fmt::format("[{}]", fmt::join(v, ", ")); }

// Sends without waiting: a full queue loses this frame, never the other
// medium's.
template <class T>
void entregar(Remetente<T>& canal, T valor, std::atomic<std::uint64_t>& descartados, std::string_view texto) {
  if (canal.tentar_enviar(std::move(valor)) != ResultadoDoEnvio::Cheio) return;
  auto n = descartados.fetch_add(1) + 1;
  if (log::linha_rarefeita(n, 500)) QOR_LOG_DEBUG(kAlvo, texto, log::campo("descartados", n));
}

std::atomic<std::uint64_t> g_audio_descartado{0};
std::atomic<std::uint64_t> g_video_descartado{0};

}  // namespace

midia_quic::RecepcaoQuic abrir_recepcao_quic(std::shared_ptr<ConexaoDeMidia> conexao, std::size_t n, std::size_t m) {
  n = std::max<std::size_t>(n, 1);
  m = std::max<std::size_t>(m, 1);
  auto ex = conexao->executor();
  auto [video_tx, video_rx] = criar_canal<QuadroRecebido>(ex, {.mensagens = n});
  auto [audio_tx, audio_rx] = criar_canal<AudioRecebido>(ex, {.mensagens = m});
  auto [interno_tx, interno_rx] = criar_canal<QuadroMontado>(ex, {.mensagens = 2 * n + 4});
  auto [reenvio_tx, reenvio_rx] = criar_canal<PedidoDeReenvio>(ex);
  iniciar_destacada(ex, ordenar_quadros(std::move(interno_rx), std::move(video_tx)), "ordenar_quadros");
  iniciar_destacada(ex,
                    receber_datagramas(std::move(conexao), std::move(reenvio_tx), std::move(interno_tx),
                                       std::move(audio_tx)),
                    "receber_datagramas");
  return {std::move(video_rx), std::move(audio_rx), std::move(reenvio_rx)};
}

asio::awaitable<void> receber_datagramas(std::shared_ptr<ConexaoDeMidia> conexao, Remetente<PedidoDeReenvio> reenvios,
                                         Remetente<QuadroMontado> quadros, Remetente<AudioRecebido> audio) {
  const char* sem_nack_env = std::getenv("QOR_SEM_NACK");
  const bool sem_nack = sem_nack_env && std::string_view(sem_nack_env) == "1";
  if (sem_nack)
    QOR_LOG_WARN(kAlvo, "QOR_SEM_NACK=1: sem pedido de reenvio; a perda cai direto no keyframe");

  auto ex = co_await asio::this_coro::executor;
  auto [eventos_tx, eventos] = criar_canal<Evento>(ex, {.mensagens = 64});
  // The sources end with this loop: dropping them cancels their waits.
  Tarefa leitor = Tarefa::iniciar(ex, ler_datagramas(conexao, eventos_tx), "ler_datagramas");
  Tarefa aceitador = Tarefa::iniciar(ex, aceitar_streams(conexao, eventos_tx), "aceitar_streams");
  Tarefa tiques;
  if (!sem_nack) tiques = Tarefa::iniciar(ex, marcar_tiques(eventos_tx), "tiques_de_reenvio");
  eventos_tx = {};

  Remontagem remontagem;
  std::uint64_t quadros_com_buraco = 0;
  std::uint64_t fragmentos_pedidos = 0;
  auto ultimo_relatorio = Relogio::now();

  for (;;) {
    auto e = co_await eventos.receber();
    if (!e || std::holds_alternative<ConexaoAcabou>(*e)) co_return;

    if (auto* d = std::get_if<DatagramaChegou>(&*e)) {
      auto c = ler_cabecalho(d->bytes);
      if (!c) continue;
      auto carga = d->bytes.fatia(kTamanhoDoCabecalho);
      if (c->flags & FLAG_AUDIO) {
        entregar(audio, AudioRecebido{std::move(carga), c->carimbo}, g_audio_descartado,
                 "áudio descartado: o consumidor não acompanhou");
        continue;
      }
      if (c->quantidade == 0) continue;
      if (c->quantidade == 1) {
        entregar(quadros,
                 QuadroMontado{c->frame_id, std::move(carga), c->carimbo, (c->flags & FLAG_H264) != 0,
                               (c->flags & FLAG_CHAVE) != 0, false},
                 g_video_descartado, "vídeo descartado: o consumidor não acompanhou");
        continue;
      }
      if (auto q = receber_fragmento(remontagem, *c, std::move(carga), Relogio::now()))
        entregar(quadros, QuadroMontado{c->frame_id, std::move(*q), c->carimbo, (c->flags & FLAG_H264) != 0, false, false},
                 g_video_descartado, "vídeo descartado: o consumidor não acompanhou");
    } else if (auto* s = std::get_if<StreamChegou>(&*e)) {
      iniciar_destacada(ex, receber_quadro_por_stream(std::move(s->stream), quadros), "receber_quadro_por_stream");
    } else {
      auto agora = Relogio::now();
      for (auto& p : listar_buracos(remontagem, agora)) {
        ++quadros_com_buraco;
        fragmentos_pedidos += p.fragmentos.size();
        QOR_LOG_DEBUG(kAlvo, "pedindo reenvio de fragmentos", log::campo("frame_id", p.frame_id),
                      log::campo_bruto("faltando", lista(p.fragmentos)));
        reenvios.tentar_enviar(std::move(p));
      }
      if (agora - ultimo_relatorio >= kIntervaloDoRelatorio) {
        ultimo_relatorio = agora;
        if (fragmentos_pedidos != 0)
          QOR_LOG_INFO(kAlvo, "reenvio: buracos detectados nesta sessão (cada um evitou um keyframe)",
                       log::campo("quadros_com_buraco", quadros_com_buraco),
                       log::campo("fragmentos_pedidos", fragmentos_pedidos));
      }
    }
  }
}

namespace {

std::optional<QuadroMontado> quadro_do_stream(std::expected<std::vector<std::uint8_t>, std::string> bytes) {
  if (!bytes) {
    QOR_LOG_WARN(kAlvo, "keyframe por stream perdido", log::campo("erro", bytes.error()));
    return std::nullopt;
  }
  if (bytes->size() <= kTamanhoDoCabecalho) return std::nullopt;
  auto c = *ler_cabecalho(*bytes);
  // The frame is the bytes after the header, shared from the one buffer.
  auto todos = BytesCompartilhados(std::move(*bytes));
  return QuadroMontado{c.frame_id, todos.fatia(kTamanhoDoCabecalho), c.carimbo, (c.flags & FLAG_H264) != 0,
                       (c.flags & FLAG_CHAVE) != 0, false};
}

}  // namespace

asio::awaitable<void> receber_quadro_por_stream(std::unique_ptr<StreamDeRecepcao> stream,
                                                Remetente<QuadroMontado> quadros) {
  auto quadro = quadro_do_stream(co_await stream->ler_ate_o_fim(kLimiteDoQuadroPorStream));
  if (quadro) co_await quadros.enviar(std::move(*quadro));
}

}  // namespace qor::transport
