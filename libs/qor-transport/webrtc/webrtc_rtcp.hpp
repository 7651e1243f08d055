#pragma once
// What the host session learns from the viewer's RTCP over WebRTC: keyframe
// requests, bandwidth estimates and losses.
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace qor::transport {

namespace evento_de_rede {
// A picture-loss indication or a full intra request.
struct Pli {
  friend bool operator==(const Pli&, const Pli&) = default;
};
// `banda` in bits per second (a receiver estimate), `perda` from 0 to 1.
struct Relatorio {
  std::optional<float> banda;
  float perda = 0;
  friend bool operator==(const Relatorio&, const Relatorio&) = default;
};
}  // namespace evento_de_rede

using EventoDeRede = std::variant<evento_de_rede::Pli, evento_de_rede::Relatorio>;

// One RTCP packet of a compound datagram, as read off the wire.
struct PacoteRtcp {
  std::uint8_t tipo = 0;       // packet type (200 SR, 201 RR, 205 RTPFB, 206 PSFB)
  std::uint8_t contagem = 0;   // the five-bit count or format field
  std::span<const std::uint8_t> corpo;  // after the 4-byte header
};

// Splits a compound RTCP datagram; a truncated or malformed tail ends the
// list where it starts.
std::vector<PacoteRtcp> separar_rtcp(std::span<const std::uint8_t> datagrama);

// The SSRCs a packet is about (the media source of feedback, the sources of
// report blocks, the SSRCs a bitrate estimate covers), so each sender reads
// only its own reports.
std::vector<std::uint32_t> ssrcs_de_destino(const PacoteRtcp& p);

// At most one event per packet, in packet order: PLI or FIR give Pli, a
// receiver-estimated maximum bitrate gives its bitrate, a receiver report
// with at least one block gives the first block's loss fraction.
std::vector<EventoDeRede> eventos_de_rede(std::span<const PacoteRtcp> pacotes);

}  // namespace qor::transport
