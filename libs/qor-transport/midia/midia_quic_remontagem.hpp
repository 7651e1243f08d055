#pragma once
// Reassembly of video frames from their datagrams on the viewer: fragments
// fill slots, a single missing one is rebuilt from the parity, and fragments
// still missing after a short wait are listed for a resend request. Pure
// state, owned by the one receive task of a connection; time is passed in.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "qor-transport/midia/midia_quic_bytes.hpp"
#include "qor-transport/midia/midia_quic_formato.hpp"

namespace qor::transport {

inline constexpr std::size_t kMaximoDeMontagens = 32;
inline constexpr std::size_t kConcluidosLembrados = 64;
inline constexpr std::chrono::milliseconds kEsperaAntesDoPedido{15};
inline constexpr std::chrono::milliseconds kEsperaEntrePedidos{150};

struct QuadroEmMontagem {
  std::vector<std::optional<BytesCompartilhados>> slots;
  std::chrono::steady_clock::time_point criado_em{};
  std::optional<std::chrono::steady_clock::time_point> ultimo_pedido;
  std::size_t recebidos = 0;
  std::optional<BytesCompartilhados> paridade;
  std::uint32_t tamanho = 0;
};

struct PedidoDeReenvio {
  std::uint32_t frame_id = 0;
  // Ascending, possibly ending with the parity index.
  std::vector<std::uint16_t> fragmentos;
  bool operator==(const PedidoDeReenvio&) const = default;
};

// The last 64 frame numbers completed here, oldest forgotten first.
class Concluidos {
 public:
  void lembrar(std::uint32_t frame_id);
  bool contem(std::uint32_t frame_id) const;

 private:
  std::array<std::uint32_t, kConcluidosLembrados> ids_{};
  std::size_t proximo_ = 0;
  std::size_t quantos_ = 0;
};

struct Remontagem {
  std::map<std::uint32_t, QuadroEmMontagem> montagens;
  Concluidos concluidos;
};

// The frame rebuilt from a record whose data slots are all present but one
// and whose parity arrived; none when the lengths do not add up.
std::optional<BytesCompartilhados> recuperar_fragmento(const QuadroEmMontagem& q);

// The complete frame when this datagram completed it or allowed rebuilding
// it. Malformed, duplicate and late datagrams are dropped silently.
std::optional<BytesCompartilhados> receber_fragmento(Remontagem& r, const CabecalhoDeMidia& cabecalho,
                                                     BytesCompartilhados carga, std::chrono::steady_clock::time_point agora);

// The frames due for a resend request now, each with its missing indices;
// records the request time in each.
std::vector<PedidoDeReenvio> listar_buracos(Remontagem& r, std::chrono::steady_clock::time_point agora);

}  // namespace qor::transport
