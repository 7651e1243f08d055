/*
 * Refill is worked out only when an address calls or the map is pruned, so no timer runs and a
 * stored count stays stale until `fichas_em` brings it up to date.
 */
#include "qor-signal/limitador_por_ip.hpp"

#include <algorithm>

namespace qor::signal {

double LimitadorPorIp::fichas_em(const Balde& b, Instante agora) const {
  double passados = std::chrono::duration<double>(agora - b.visto).count();
  if (passados < 0) passados = 0;  // a caller's instant from before the last one refills nothing
  return std::min(capacidade_, b.fichas + passados * taxa_);
}

void LimitadorPorIp::descartar_cheios(Instante agora) {
  std::erase_if(baldes_, [&](const auto& par) { return fichas_em(par.second, agora) >= capacidade_; });
}

bool LimitadorPorIp::permitir(const proto::EnderecoIp& ip, Instante agora) {
  auto it = baldes_.find(ip);
  if (it == baldes_.end()) {
    if (baldes_.size() > kMaximoAntesDeLimpar) descartar_cheios(agora);
    it = baldes_.emplace(ip, Balde{capacidade_, agora}).first;
  }
  Balde& b = it->second;
  b.fichas = fichas_em(b, agora);
  // Keeping the later instant stops a late-arriving call from earning the same seconds twice:
  // after 10 s, a call stamped 8 s leaves `visto` at 10.
  b.visto = std::max(b.visto, agora);
  if (b.fichas < 1.0) return false;
  b.fichas -= 1.0;
  return true;
}

}  // namespace qor::signal
