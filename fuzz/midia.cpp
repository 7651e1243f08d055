// Media datagrams through the viewer's reassembly: the input is a sequence
// of datagrams, each preceded by its length (one byte) and the milliseconds
// since the previous one (one byte).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qor-transport/midia/midia_quic_formato.hpp"
#include "qor-transport/midia/midia_quic_remontagem.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qor::transport;
  Remontagem r;
  auto agora = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::span<const std::uint8_t> resto(dados, tamanho);
  while (resto.size() >= 2) {
    std::size_t n = resto[0];
    agora += std::chrono::milliseconds(resto[1]);
    resto = resto.subspan(2);
    n = std::min(n, resto.size());
    std::vector<std::uint8_t> datagrama(resto.begin(), resto.begin() + static_cast<std::ptrdiff_t>(n));
    resto = resto.subspan(n);
    auto c = ler_cabecalho(datagrama);
    if (!c) continue;
    auto carga = BytesCompartilhados(std::move(datagrama)).fatia(kTamanhoDoCabecalho);
    auto quadro = receber_fragmento(r, *c, std::move(carga), agora);
    if (quadro && quadro->span().size() > kLimiteDoQuadroPorStream) __builtin_trap();
    (void)listar_buracos(r, agora);
  }
  return 0;
}
