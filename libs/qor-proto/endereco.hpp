#pragma once
// IP and socket addresses in the text forms the signalling messages and the
// rendezvous reply carry: IPv4 dotted decimal; IPv6 in the canonical form of
// RFC 5952 (IPv4-mapped addresses in mixed notation), bracketed with a
// "%zone" inside the brackets when it is a socket address with a zone.
//
// We format IPv6 ourselves: the C library writes some addresses that are not
// mapped ("::102:304") in mixed notation, which our peers do not write.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qor-json/tipos.hpp"

namespace qor::proto {

inline constexpr std::string_view kSintaxeDeIpInvalida = "invalid IP address syntax";
inline constexpr std::string_view kSintaxeDeSocketInvalida = "invalid socket address syntax";

class EnderecoIp {
 public:
  // 0.0.0.0
  constexpr EnderecoIp() = default;
  static EnderecoIp v4(std::array<std::uint8_t, 4> octetos);
  static EnderecoIp v6(std::array<std::uint8_t, 16> bytes);
  // IPv4 (octets 0 to 255 without leading zeros) or any RFC 4291 IPv6 text;
  // no brackets, no zone, no blanks.
  static std::optional<EnderecoIp> from_str(std::string_view texto);

  bool eh_v4() const { return !v6_; }
  std::array<std::uint8_t, 4> octetos_v4() const { return {bytes_[12], bytes_[13], bytes_[14], bytes_[15]}; }
  // For IPv4, the IPv4-mapped form.
  const std::array<std::uint8_t, 16>& bytes_v6() const { return bytes_; }

  std::string para_texto() const;
  std::string depuracao() const { return para_texto(); }

  friend auto operator<=>(const EnderecoIp&, const EnderecoIp&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};
  bool v6_ = false;
};

// An IP address with a port; an IPv6 one may carry a zone (scope) number,
// 0 meaning none. The zone of an IPv4 address is always 0.
struct EnderecoSocket {
  EnderecoIp ip;
  std::uint16_t porta = 0;
  std::uint32_t zona = 0;

  // "a.b.c.d:porta", "[ipv6]:porta" or "[ipv6%zona]:porta".
  static std::optional<EnderecoSocket> from_str(std::string_view texto);
  std::string para_texto() const;
  std::string depuracao() const { return para_texto(); }

  friend auto operator<=>(const EnderecoSocket&, const EnderecoSocket&) = default;
};

}  // namespace qor::proto

template <>
struct qor::json::Texto<qor::proto::EnderecoIp> {
  static Resultado<qor::proto::EnderecoIp> ler(Leitor& l);
  static void escrever(Escritor& e, const qor::proto::EnderecoIp& v) { e.texto(v.para_texto()); }
};

template <>
struct qor::json::Texto<qor::proto::EnderecoSocket> {
  static Resultado<qor::proto::EnderecoSocket> ler(Leitor& l);
  static void escrever(Escritor& e, const qor::proto::EnderecoSocket& v) { e.texto(v.para_texto()); }
};
