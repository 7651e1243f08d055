#include "qor-transport/midia/midia_quic_remontagem.hpp"

#include <algorithm>

namespace qor::transport {

void Concluidos::lembrar(std::uint32_t frame_id) {
  ids_[proximo_] = frame_id;
  proximo_ = (proximo_ + 1) % ids_.size();
  quantos_ = std::min(quantos_ + 1, ids_.size());
}

bool Concluidos::contem(std::uint32_t frame_id) const {
  return std::find(ids_.begin(), ids_.begin() + static_cast<std::ptrdiff_t>(quantos_), frame_id) !=
         ids_.begin() + static_cast<std::ptrdiff_t>(quantos_);
}

namespace {

// The header's length is the peer's claim: the room made is what arrived.
BytesCompartilhados concatenar(const QuadroEmMontagem& q, std::span<const std::uint8_t> no_buraco) {
  std::size_t total = 0;
  for (const auto& s : q.slots) total += s ? s->span().size() : no_buraco.size();
  std::vector<std::uint8_t> quadro;
  quadro.reserve(total);
  for (const auto& s : q.slots) {
    auto b = s ? s->span() : no_buraco;
    quadro.insert(quadro.end(), b.begin(), b.end());
  }
  return BytesCompartilhados(std::move(quadro));
}

}  // namespace

std::optional<BytesCompartilhados> recuperar_fragmento(const QuadroEmMontagem& q) {
  if (!q.paridade || q.recebidos + 1 != q.slots.size()) return std::nullopt;
  auto paridade = q.paridade->span();
  std::vector<std::uint8_t> trabalho(paridade.begin(), paridade.end());
  std::uint64_t soma = 0;
  for (const auto& s : q.slots) {
    if (!s) continue;
    auto b = s->span();
    std::size_t n = std::min(b.size(), trabalho.size());
    for (std::size_t j = 0; j < n; ++j) trabalho[j] ^= b[j];
    soma += b.size();
  }
  if (q.tamanho < soma) return std::nullopt;
  std::uint64_t faltando = q.tamanho - soma;
  if (faltando > trabalho.size()) return std::nullopt;
  return concatenar(q, std::span<const std::uint8_t>(trabalho).first(static_cast<std::size_t>(faltando)));
}

std::optional<BytesCompartilhados> receber_fragmento(Remontagem& r, const CabecalhoDeMidia& c,
                                                     BytesCompartilhados carga, std::chrono::steady_clock::time_point agora) {
  if (c.quantidade == 0) return std::nullopt;
  // A length no frame can have, or that its fragments could not carry (each
  // holds at least one byte and at most a datagram's worth), marks the
  // datagram malformed before any room is made for it.
  if (c.tamanho > kLimiteDoQuadroPorStream - kTamanhoDoCabecalho || c.tamanho < c.quantidade ||
      c.tamanho > std::uint64_t{c.quantidade} * kMaximoPorDatagrama)
    return std::nullopt;
  if (r.concluidos.contem(c.frame_id)) return std::nullopt;
  const bool paridade = (c.flags & FLAG_PARIDADE) != 0;
  if (!paridade && c.indice >= c.quantidade) return std::nullopt;

  auto it = r.montagens.find(c.frame_id);
  if (it == r.montagens.end()) {
    QuadroEmMontagem novo;
    novo.slots.resize(c.quantidade);
    novo.criado_em = agora;
    novo.tamanho = c.tamanho;
    it = r.montagens.emplace(c.frame_id, std::move(novo)).first;
  }
  QuadroEmMontagem& q = it->second;
  if (q.slots.size() != c.quantidade) return std::nullopt;

  if (paridade) {
    if (!q.paridade) q.paridade = std::move(carga);
  } else if (!q.slots[c.indice]) {
    q.slots[c.indice] = std::move(carga);
    ++q.recebidos;
  } else {
    return std::nullopt;
  }

  if (q.recebidos == q.slots.size()) {
    auto quadro = concatenar(q, {});
    r.montagens.erase(it);
    r.concluidos.lembrar(c.frame_id);
    return quadro;
  }
  if (q.recebidos + 1 == q.slots.size() && q.paridade) {
    auto quadro = recuperar_fragmento(q);
    r.montagens.erase(it);
    if (quadro) r.concluidos.lembrar(c.frame_id);
    return quadro;
  }
  while (r.montagens.size() > kMaximoDeMontagens) r.montagens.erase(r.montagens.begin());
  return std::nullopt;
}

std::vector<PedidoDeReenvio> listar_buracos(Remontagem& r, std::chrono::steady_clock::time_point agora) {
  std::vector<PedidoDeReenvio> saida;
  for (auto& [frame_id, q] : r.montagens) {
    if (agora - q.criado_em < kEsperaAntesDoPedido) continue;
    if (q.ultimo_pedido && agora - *q.ultimo_pedido < kEsperaEntrePedidos) continue;
    PedidoDeReenvio p{frame_id, {}};
    for (std::size_t i = 0; i < q.slots.size(); ++i)
      if (!q.slots[i]) p.fragmentos.push_back(static_cast<std::uint16_t>(i));
    if (!q.paridade && p.fragmentos.size() >= 2 && q.slots.size() >= 2)
      p.fragmentos.push_back(static_cast<std::uint16_t>(q.slots.size()));
    if (p.fragmentos.empty()) continue;
    q.ultimo_pedido = agora;
    saida.push_back(std::move(p));
  }
  return saida;
}

}  // namespace qor::transport
