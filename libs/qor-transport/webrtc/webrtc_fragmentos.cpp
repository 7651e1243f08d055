/*
 * Cuts a control message into flagged pieces and joins such pieces back. The cutter keeps no
 * state, while the rebuilder carries gathered bytes and a discard mark from call to call.
 * Fragments must therefore arrive in order, with one message finished before the next begins.
 */
#include "qor-transport/webrtc/webrtc_fragmentos.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace qor::transport {

namespace {
constexpr std::uint8_t kMais = 0;
constexpr std::uint8_t kUltimo = 1;
}  // namespace

std::vector<std::vector<std::uint8_t>> fragmentar_controle(std::span<const std::uint8_t> mensagem) {
  std::vector<std::vector<std::uint8_t>> fragmentos;
  std::size_t at = 0;
  // The body runs before the test, so an empty message still yields one fragment. 16385 bytes give
  // data of 16384 and 1, flagged 0 and 1.
  do {
    std::size_t n = std::min(kMaxDadosPorFragmento, mensagem.size() - at);
    bool ultimo = at + n == mensagem.size();
    auto& f = fragmentos.emplace_back();
    f.reserve(n + 1);
    f.push_back(ultimo ? kUltimo : kMais);
    f.insert(f.end(), mensagem.begin() + static_cast<std::ptrdiff_t>(at),
             mensagem.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < mensagem.size());
  return fragmentos;
}

RemontagemDeControle::Resultado RemontagemDeControle::acrescentar(std::span<const std::uint8_t> fragmento) {
  Resultado r;
  if (fragmento.empty() || fragmento[0] > kUltimo) {
    // Without a valid flag the message's end cannot be found: drop what was
    // gathered and start over with the next fragment.
    r.descarte = "fragmento sem marca válida";
    parcial_.clear();
    descartando_ = false;
    return r;
  }
  bool ultimo = fragmento[0] == kUltimo;
  auto dados = fragmento.subspan(1);
  if (!descartando_) {
    // Checked before copying, so a message of exactly the limit passes and the excess is never
    // stored.
    if (parcial_.size() + dados.size() > limite_) {
      r.descarte = fmt::format("mensagem de controle acima de {} bytes", limite_);
      parcial_.clear();
      parcial_.shrink_to_fit();
      descartando_ = true;
    } else {
      parcial_.insert(parcial_.end(), dados.begin(), dados.end());
    }
  }
  // The last flag also ends a discard, even one begun in this same call.
  if (ultimo) {
    if (!descartando_) r.mensagem = std::exchange(parcial_, {});
    descartando_ = false;
  }
  return r;
}

}  // namespace qor::transport
