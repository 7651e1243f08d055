#include "qor-session/bloqueio.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qor::session {
namespace {

// The block time, in seconds, of the failure that brought the count to
// `falhas` (at least m).
std::uint64_t tempo_de_bloqueio(std::uint32_t falhas, const Limites& l) {
  const std::uint32_t k = std::min<std::uint32_t>(falhas - l.max_tentativas, 63);
  const unsigned __int128 multiplicador =
      std::min<unsigned __int128>(static_cast<unsigned __int128>(1) << k, std::numeric_limits<std::uint32_t>::max());
  const unsigned __int128 produto = static_cast<unsigned __int128>(l.backoff_base_segundos) * multiplicador;
  std::uint64_t t = produto > std::numeric_limits<std::uint64_t>::max()
                        ? l.backoff_maximo_segundos
                        : std::min<std::uint64_t>(static_cast<std::uint64_t>(produto), l.backoff_maximo_segundos);
  return std::min<std::uint64_t>(t, static_cast<std::uint64_t>(kHorizonteDePurga.count()));
}

Instante somar(Instante agora, std::uint64_t segundos) {
  const auto folga = Instante::max() - agora;
  const auto limite = std::chrono::duration_cast<std::chrono::seconds>(folga).count();
  if (limite < 0 || segundos >= static_cast<std::uint64_t>(limite)) return Instante::max();
  return agora + std::chrono::seconds(segundos);
}

}  // namespace

std::string origem_do_pedido(std::optional<std::string_view> endereco_observado) {
  if (endereco_observado && !endereco_observado->empty()) return std::string(*endereco_observado);
  return std::string(kOrigemSemEndereco);
}

std::size_t BloqueioPorOrigem::Hash::operator()(std::string_view s) const {
  std::array<unsigned char, crypto_shorthash_BYTES> h;
  crypto_shorthash(h.data(), reinterpret_cast<const unsigned char*>(s.data()), s.size(), chave.data());
  std::size_t v = 0;
  std::memcpy(&v, h.data(), sizeof v);
  return v;
}

BloqueioPorOrigem::BloqueioPorOrigem(const Limites& limites) : limites_(limites) {
  if (sodium_init() < 0) std::abort();
  Hash hash;
  randombytes_buf(hash.chave.data(), hash.chave.size());
  origens_ = decltype(origens_)(0, hash);
}

EstadoDaOrigem BloqueioPorOrigem::estado(const TentativasDaOrigem& t, Instante agora) const {
  if (t.bloqueada_ate && agora < *t.bloqueada_ate) return Bloqueada{*t.bloqueada_ate - agora};
  const std::uint32_t m = limites_.max_tentativas;
  return Liberada{std::max<std::uint32_t>(t.falhas < m ? m - t.falhas : 0, 1)};
}

EstadoDaOrigem BloqueioPorOrigem::registrar_falha(std::string_view origem, Instante agora) {
  auto it = origens_.find(origem);
  if (it == origens_.end()) it = origens_.emplace(std::string(origem), TentativasDaOrigem{0, agora, std::nullopt}).first;
  auto& t = it->second;
  if (t.falhas < std::numeric_limits<std::uint32_t>::max()) ++t.falhas;
  t.ultima_falha = agora;
  const std::uint32_t m = limites_.max_tentativas;
  if (t.falhas < m) {
    if (!t.bloqueada_ate) return Liberada{m - t.falhas};
  } else {
    t.bloqueada_ate = somar(agora, tempo_de_bloqueio(t.falhas, limites_));
  }
  return estado(t, agora);
}

EstadoDaOrigem BloqueioPorOrigem::verificar(std::string_view origem, Instante agora) const {
  auto it = origens_.find(origem);
  if (it == origens_.end()) return Liberada{limites_.max_tentativas};
  return estado(it->second, agora);
}

void BloqueioPorOrigem::limpar(std::string_view origem) {
  auto it = origens_.find(origem);
  if (it != origens_.end()) origens_.erase(it);
}

void BloqueioPorOrigem::purgar(Instante agora) {
  std::erase_if(origens_, [&](const auto& par) {
    const auto& t = par.second;
    if (t.bloqueada_ate && agora < *t.bloqueada_ate) return false;
    auto idade = agora > t.ultima_falha ? std::chrono::duration_cast<std::chrono::seconds>(agora - t.ultima_falha)
                                        : std::chrono::seconds(0);
    return idade >= kHorizonteDePurga;
  });
}

}  // namespace qor::session
