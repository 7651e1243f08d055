#include "qor-signal/avisos_por_origem.hpp"

#include "qor-base/linha_rarefeita.hpp"

namespace qor::signal {

std::optional<std::uint64_t> AvisosPorOrigem::contar(const proto::EnderecoIp& ip) {
  auto it = contagem_.find(ip);
  if (it == contagem_.end()) {
    if (contagem_.size() >= kMaximoDeEnderecos) contagem_.clear();
    it = contagem_.emplace(ip, 0).first;
  }
  auto n = ++it->second;
  if (!log::linha_rarefeita(n, cada_)) return std::nullopt;
  return n;
}

}  // namespace qor::signal
