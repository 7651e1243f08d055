/*
 * Splits an RTCP datagram into packets, then reads from them either the SSRCs they concern or the
 * network events they carry. Packet bodies are views into the datagram, so its bytes must outlive
 * the packets. Counts and lengths come off the wire and are checked against the bytes present
 * before use.
 */
#include "qor-transport/webrtc/webrtc_rtcp.hpp"

namespace qor::transport {

namespace {

constexpr std::uint8_t kSr = 200;
constexpr std::uint8_t kRr = 201;
constexpr std::uint8_t kRtpfb = 205;
constexpr std::uint8_t kPsfb = 206;
constexpr std::uint8_t kFmtPli = 1;
constexpr std::uint8_t kFmtFir = 4;
constexpr std::uint8_t kFmtAfb = 15;
constexpr std::size_t kBlocoDeRelatorio = 24;

// Big-endian read without a bounds check: the caller must ensure that i + 4 bytes exist.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t i) {
  return (std::uint32_t{b[i]} << 24) | (std::uint32_t{b[i + 1]} << 16) | (std::uint32_t{b[i + 2]} << 8) | b[i + 3];
}

// The size test comes before the byte reads, and a true result also lets callers read bytes 12 to
// 15.
bool eh_remb(const PacoteRtcp& p) {
  return p.tipo == kPsfb && p.contagem == kFmtAfb && p.corpo.size() >= 16 && p.corpo[8] == 'R' &&
         p.corpo[9] == 'E' && p.corpo[10] == 'M' && p.corpo[11] == 'B';
}

// Report blocks start after the sender's SSRC (RR) or the sender info (SR).
void ssrcs_dos_blocos(const PacoteRtcp& p, std::size_t inicio, std::vector<std::uint32_t>& saida) {
  for (std::size_t i = 0; i < p.contagem; ++i) {
    std::size_t at = inicio + i * kBlocoDeRelatorio;
    // The header may announce more blocks than the body holds; only whole blocks are read.
    if (at + kBlocoDeRelatorio > p.corpo.size()) break;
    saida.push_back(be32(p.corpo, at));
  }
}

}  // namespace

std::vector<PacoteRtcp> separar_rtcp(std::span<const std::uint8_t> d) {
  std::vector<PacoteRtcp> pacotes;
  std::size_t at = 0;
  while (at + 4 <= d.size()) {
    if ((d[at] >> 6) != 2) break;
    // The length field counts 32-bit words after the header: 7 means 7 * 4 + 4 = 32 bytes. The
    // total is at least 4, so the loop always advances.
    std::size_t total = (std::size_t{d[at + 2]} << 8 | d[at + 3]) * 4 + 4;
    if (at + total > d.size()) break;
    pacotes.push_back({d[at + 1], static_cast<std::uint8_t>(d[at] & 0x1f), d.subspan(at + 4, total - 4)});
    at += total;
  }
  return pacotes;
}

std::vector<std::uint32_t> ssrcs_de_destino(const PacoteRtcp& p) {
  std::vector<std::uint32_t> ssrcs;
  switch (p.tipo) {
    case kRr:
      ssrcs_dos_blocos(p, 4, ssrcs);
      break;
    case kSr:
      // An SR has 20 bytes of sender info after its 4-byte SSRC.
      ssrcs_dos_blocos(p, 24, ssrcs);
      break;
    case kRtpfb:
    case kPsfb:
      if (eh_remb(p)) {
        std::size_t n = p.corpo[12];
        for (std::size_t i = 0; i < n && 16 + 4 * i + 4 <= p.corpo.size(); ++i) ssrcs.push_back(be32(p.corpo, 16 + 4 * i));
      } else if (p.tipo == kPsfb && p.contagem == kFmtFir) {
        // FIR names its targets in 8-byte entries from offset 8, SSRC first, so the common media
        // field at offset 4 is not used.
        for (std::size_t at = 8; at + 8 <= p.corpo.size(); at += 8) ssrcs.push_back(be32(p.corpo, at));
      } else if (p.corpo.size() >= 8) {
        ssrcs.push_back(be32(p.corpo, 4));
      }
      break;
    default:
      break;
  }
  return ssrcs;
}

std::vector<EventoDeRede> eventos_de_rede(std::span<const PacoteRtcp> pacotes) {
  std::vector<EventoDeRede> eventos;
  for (const auto& p : pacotes) {
    if (p.tipo == kPsfb && (p.contagem == kFmtPli || p.contagem == kFmtFir)) {
      eventos.emplace_back(evento_de_rede::Pli{});
    } else if (eh_remb(p)) {
      // 24 bits: a 6-bit exponent above an 18-bit mantissa. Mantissa 150000 with exponent 1 gives
      // 300000. The exponent is at most 63, so the 64-bit shift stays in range.
      std::uint32_t campo = (std::uint32_t{p.corpo[13]} << 16) | (std::uint32_t{p.corpo[14]} << 8) | p.corpo[15];
      std::uint32_t expoente = campo >> 18;
      std::uint64_t mantissa = campo & 0x3ffff;
      auto bps = static_cast<float>(static_cast<double>(mantissa) * static_cast<double>(std::uint64_t{1} << expoente));
      eventos.emplace_back(evento_de_rede::Relatorio{bps, 0.0f});
    } else if (p.tipo == kRr && p.contagem >= 1 && p.corpo.size() >= 4 + kBlocoDeRelatorio) {
      eventos.emplace_back(evento_de_rede::Relatorio{std::nullopt, static_cast<float>(p.corpo[8]) / 256.0f});
    }
  }
  return eventos;
}

}  // namespace qor::transport
