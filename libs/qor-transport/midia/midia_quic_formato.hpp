#pragma once
// The 17-byte header that starts every media unit on a QUIC connection (a
// video fragment or its parity datagram, a whole frame on a stream of its
// own, an audio datagram), the cutting of a frame into datagrams with one XOR
// parity fragment, the presentation stamps and the frame fingerprint both
// ends log. Integers are big-endian.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qor-transport/midia/midia_quic_bytes.hpp"

namespace qor::transport {

inline constexpr std::size_t kTamanhoDoCabecalho = 17;

inline constexpr std::uint8_t FLAG_AUDIO = 0x01;
inline constexpr std::uint8_t FLAG_CHAVE = 0x02;
inline constexpr std::uint8_t FLAG_H264 = 0x04;
inline constexpr std::uint8_t FLAG_PARIDADE = 0x08;

inline constexpr std::size_t kMaximoDeFragmentos = 65535;
// Largest frame accepted on a stream, header included; no frame is larger.
inline constexpr std::size_t kLimiteDoQuadroPorStream = 0x400000;
// The most one datagram can carry after its header.
inline constexpr std::size_t kMaximoPorDatagrama = 65535 - kTamanhoDoCabecalho;

struct CabecalhoDeMidia {
  std::uint32_t frame_id = 0;
  std::uint32_t carimbo = 0;
  std::uint16_t indice = 0;
  std::uint16_t quantidade = 0;
  std::uint8_t flags = 0;
  std::uint32_t tamanho = 0;
  bool operator==(const CabecalhoDeMidia&) const = default;
};

void escrever_cabecalho(const CabecalhoDeMidia& c, std::vector<std::uint8_t>& saida);
// None when fewer than 17 bytes are given; nothing else is checked.
std::optional<CabecalhoDeMidia> ler_cabecalho(std::span<const std::uint8_t> bytes);

struct Fragmento {
  std::uint16_t indice = 0;
  BytesCompartilhados bytes;  // header and payload
};

// Payload bytes per datagram for a maximum datagram size: never below 1.
std::size_t carga_por_datagrama(std::size_t max_datagrama);
// Number of data fragments a frame of `tamanho` bytes is cut into.
std::size_t quantidade_de_fragmentos(std::size_t tamanho, std::size_t max_datagrama);
// The bytes all datagrams of such a frame add up to, headers and parity
// included, without cutting it.
std::size_t custo_dos_fragmentos(std::size_t tamanho, std::size_t max_datagrama);

// Data fragments in index order, then the parity fragment when there are two
// or more. Empty for an empty frame or one that would need more than 65,535
// fragments.
std::vector<Fragmento> fragmentar(std::uint32_t frame_id, std::uint32_t carimbo, std::uint8_t flags,
                                  std::span<const std::uint8_t> quadro, std::size_t max_datagrama);

// 64-bit FNV-1a over at most 511 sampled bytes and the length.
std::uint64_t hash_do_quadro(std::span<const std::uint8_t> quadro);
// As the logs show it: 16 lower-case hexadecimal digits.
std::string hash_em_texto(std::uint64_t hash);

// Presentation time in ticks of `por_segundo`, truncated, saturated at the
// ends of 64 bits, then its low 32 bits.
std::uint32_t carimbo_em_ticks(std::chrono::nanoseconds tempo, double por_segundo);
inline std::uint32_t carimbo_de_video(std::chrono::nanoseconds t) { return carimbo_em_ticks(t, 90000.0); }
inline std::uint32_t carimbo_de_audio(std::chrono::nanoseconds t) { return carimbo_em_ticks(t, 48000.0); }

}  // namespace qor::transport
