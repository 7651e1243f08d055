#include "qor-proto/rendezvous.hpp"

#include <algorithm>
#include <string_view>

namespace qor::proto {
namespace {

constexpr std::string_view kMagia = "QORRDV01";

}  // namespace

std::array<std::uint8_t, kTamanhoDoPedidoRendezvous> PedidoRendezvous::novo() {
  std::array<std::uint8_t, kTamanhoDoPedidoRendezvous> p{};
  std::copy(kMagia.begin(), kMagia.end(), p.begin());
  return p;
}

std::optional<EnderecoSocket> ler_resposta_rendezvous(std::span<const std::uint8_t> resposta) {
  // The address parser takes only ASCII, so any other byte (and with it any
  // invalid UTF-8) is refused there.
  std::string_view texto(reinterpret_cast<const char*>(resposta.data()), resposta.size());
  return EnderecoSocket::from_str(texto);
}

std::optional<std::string> responder_rendezvous(std::span<const std::uint8_t> datagrama, const EnderecoSocket& origem) {
  if (datagrama.size() != kTamanhoDoPedidoRendezvous) return std::nullopt;
  if (!std::equal(kMagia.begin(), kMagia.end(), datagrama.begin())) return std::nullopt;
  return origem.para_texto();
}

}  // namespace qor::proto
