/*
 * Puts reassembled frames back in order before they reach the video receiver. `ordenar_quadros` is
 * the loop: it waits for a frame or for the deadline of the first pending one, hands arrivals to
 * `Ordenacao::receber`, then sends whatever `emitir` releases. `ultimo_emitido_` decides what is
 * late, and `referencia_quebrada_` remembers that a delta went out after a gap, which is what
 * makes a late keyframe welcome.
 */
#include "qor-transport/midia/midia_quic_ordenacao.hpp"

#include <atomic>

#include "qor-base/linha_rarefeita.hpp"
#include "qor-base/log.hpp"

namespace qor::transport {

namespace {

constexpr std::string_view kAlvo = "qor_transport::midia_quic";

// Shared by every session of the process; only the log lines read them.
std::atomic<std::uint64_t> g_chaves_resgatadas{0};
std::atomic<std::uint64_t> g_chaves_atrasadas{0};
// Counts the dropped late frames, keyframes included; the rescued ones are not in it.
std::atomic<std::uint64_t> g_atrasados{0};

}  // namespace

// A repeated id replaces the pending frame and restarts its waiting time.
void Ordenacao::inserir(std::uint32_t frame_id, QuadroMontado q, Instante agora) {
  pendentes_.insert_or_assign(frame_id,
                              Pendente{agora, {std::move(q.dados), q.carimbo, q.h264, q.chave, false}});
}

void Ordenacao::receber(QuadroMontado q, Instante agora) {
  const std::uint32_t f = q.frame_id;
  // The signed difference survives the wrap of the 32-bit id: after 0xffffffff, frame 0 is 1
  // ahead. A repeat of the last emitted frame gives 0 and counts as late.
  if (ultimo_emitido_ && static_cast<std::int32_t>(f - *ultimo_emitido_) <= 0) {
    const std::uint32_t u = *ultimo_emitido_;
    if (q.chave && referencia_quebrada_) {
      auto n = g_chaves_resgatadas.fetch_add(1) + 1;
      if (log::linha_rarefeita(n, 50))
        QOR_LOG_INFO(kAlvo, "quadro-chave atrasado ACEITO: a referência estava quebrada",
                     log::campo("chaves_resgatadas", n), log::campo("frame_id", f), log::campo("ultimo_emitido", u));
      pendentes_.clear();
      // Going back to just before the keyframe makes `emitir` see it as in sequence. For frame 0
      // this wraps to 0xffffffff, and adding 1 there returns to 0.
      ultimo_emitido_ = f - 1;
      inserir(f, std::move(q), agora);
    } else if (q.chave) {
      g_atrasados.fetch_add(1);
      auto n = g_chaves_atrasadas.fetch_add(1) + 1;
      if (log::linha_rarefeita(n, 50))
        QOR_LOG_INFO(kAlvo, "quadro-chave chegou atrás dos deltas; descartado para a imagem não voltar no tempo",
                     log::campo("chaves_atrasadas", n), log::campo("frame_id", f), log::campo("ultimo_emitido", u));
    } else {
      auto n = g_atrasados.fetch_add(1) + 1;
      if (log::linha_rarefeita(n, 500))
        QOR_LOG_DEBUG(kAlvo, "delta atrasado descartado", log::campo("atrasados", n), log::campo("frame_id", f));
    }
    return;
  }
  inserir(f, std::move(q), agora);
}

std::optional<QuadroRecebido> Ordenacao::emitir(Instante agora) {
  if (pendentes_.empty()) return std::nullopt;
  auto it = pendentes_.begin();
  const std::uint32_t h = it->first;
  const bool em_sequencia = ultimo_emitido_ && h == *ultimo_emitido_ + 1;
  // Out of sequence, the first pending frame waits until enough frames are held or its time is up.
  // The very first frame has no predecessor and follows the same rule.
  if (!em_sequencia && pendentes_.size() < kPendentesParaSeguir && agora - it->second.chegada < kEsperaPorLacuna)
    return std::nullopt;
  QuadroRecebido q = std::move(it->second.quadro);
  pendentes_.erase(it);
  // A keyframe after a gap needs no earlier picture, so it repairs the reference. A delta in
  // sequence leaves the flag alone, since its predecessors may already be damaged.
  if (em_sequencia || q.chave) {
    if (q.chave) referencia_quebrada_ = false;
  } else {
    referencia_quebrada_ = true;
    // Limits how often a frame is marked as following a gap; the broken reference is recorded
    // regardless.
    if (!ultima_marca_ || agora - *ultima_marca_ >= kIntervaloEntreMarcas) {
      ultima_marca_ = agora;
      q.apos_lacuna = true;
    }
  }
  ultimo_emitido_ = h;
  return q;
}

std::optional<Ordenacao::Instante> Ordenacao::prazo() const {
  if (pendentes_.empty()) return std::nullopt;
  return pendentes_.begin()->second.chegada + kEsperaPorLacuna;
}

// Gives up on the gaps: frames leave in map order, without gap marks and without touching
// `ultimo_emitido_`.
std::vector<QuadroRecebido> Ordenacao::esvaziar() {
  std::vector<QuadroRecebido> saida;
  saida.reserve(pendentes_.size());
  for (auto& [id, p] : pendentes_) saida.push_back(std::move(p.quadro));
  pendentes_.clear();
  return saida;
}

boost::asio::awaitable<void> ordenar_quadros(Receptor<QuadroMontado> entrada, Remetente<QuadroRecebido> video) {
  using Relogio = std::chrono::steady_clock;
  Ordenacao o;
  for (;;) {
    std::optional<QuadroMontado> q;
    bool expirou = false;
    if (auto prazo = o.prazo()) q = co_await entrada.receber_ate(*prazo, &expirou);
    else q = co_await entrada.receber();
    // An empty result means either a passed deadline or a closed input; `expirou` tells them
    // apart, and only the latter ends the loop.
    if (!q && !expirou) break;
    if (q) {
      // Worked out before `receber`, which takes the frame away and may move `ultimo_emitido_`
      // back.
      const bool atrasado = o.ultimo_emitido() && static_cast<std::int32_t>(q->frame_id - *o.ultimo_emitido()) <= 0;
      o.receber(std::move(*q), Relogio::now());
      if (atrasado) continue;
    }
    // One arrival can free a whole run: with 4 emitted and 6 and 7 pending, frame 5 releases all
    // three.
    while (auto saida = o.emitir(Relogio::now())) {
      auto entregue = co_await video.enviar(std::move(*saida));
      if (!entregue) co_return;
    }
  }
  for (auto& q : o.esvaziar()) {
    auto entregue = co_await video.enviar(std::move(q));
    if (!entregue) co_return;
  }
}

}  // namespace qor::transport
