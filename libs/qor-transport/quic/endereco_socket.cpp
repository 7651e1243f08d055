/*
 * Builds, parses, prints and compares socket addresses over one sockaddr_storage and its length.
 * The family stored in that memory decides which view, v4() or v6(), the other methods read, so a
 * family that is neither gives port 0 and the text "?". Callers see ports and IPv4 addresses in
 * host order; the storage holds them in network order.
 */
#include "qor-transport/quic/endereco_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace qor::transport {

// Zeroed memory reads as family AF_UNSPEC, so a new address is neither IPv4 nor IPv6, and fields a
// factory does not set, such as the IPv6 scope id, stay zero.
EnderecoSocket::EnderecoSocket() { std::memset(&ss_, 0, sizeof ss_); }

EnderecoSocket EnderecoSocket::de_sockaddr(const sockaddr* sa, socklen_t tamanho) {
  EnderecoSocket e;
  // A longer length is cut so the copy cannot run past ss_.
  if (tamanho > sizeof e.ss_) tamanho = sizeof e.ss_;
  std::memcpy(&e.ss_, sa, tamanho);
  e.tamanho_ = tamanho;
  return e;
}

EnderecoSocket EnderecoSocket::ipv4(std::uint32_t endereco, std::uint16_t porta) {
  EnderecoSocket e;
  auto* s = reinterpret_cast<sockaddr_in*>(&e.ss_);
  s->sin_family = AF_INET;
  s->sin_addr.s_addr = htonl(endereco);
  s->sin_port = htons(porta);
  e.tamanho_ = sizeof(sockaddr_in);
  return e;
}

std::optional<EnderecoSocket> EnderecoSocket::de_texto(std::string_view t) {
  // The last colon splits off the port, as an IPv6 host has colons of its own. "[::1]:443" gives
  // host "[::1]" and port 443; "::1:443" gives host "::1", which the IPv4 parse below rejects.
  auto dois_pontos = t.rfind(':');
  if (dois_pontos == std::string_view::npos) return std::nullopt;
  auto porta_txt = t.substr(dois_pontos + 1);
  unsigned porta = 0;
  auto [p, ec] = std::from_chars(porta_txt.data(), porta_txt.data() + porta_txt.size(), porta);
  // The number must use up the whole text and fit a port: "80x" stops before the x and "70000"
  // parses but exceeds 65535, so both give nullopt.
  if (ec != std::errc{} || p != porta_txt.data() + porta_txt.size() || porta > 65535 || porta_txt.empty())
    return std::nullopt;
  auto host = t.substr(0, dois_pontos);
  EnderecoSocket e;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    std::string h(host.substr(1, host.size() - 2));
    auto* s = reinterpret_cast<sockaddr_in6*>(&e.ss_);
    if (inet_pton(AF_INET6, h.c_str(), &s->sin6_addr) != 1) return std::nullopt;
    s->sin6_family = AF_INET6;
    s->sin6_port = htons(static_cast<std::uint16_t>(porta));
    e.tamanho_ = sizeof(sockaddr_in6);
    return e;
  }
  std::string h(host);
  auto* s = reinterpret_cast<sockaddr_in*>(&e.ss_);
  if (inet_pton(AF_INET, h.c_str(), &s->sin_addr) != 1) return std::nullopt;
  s->sin_family = AF_INET;
  s->sin_port = htons(static_cast<std::uint16_t>(porta));
  e.tamanho_ = sizeof(sockaddr_in);
  return e;
}

bool EnderecoSocket::eh_ipv4() const { return ss_.ss_family == AF_INET; }
bool EnderecoSocket::eh_ipv6() const { return ss_.ss_family == AF_INET6; }
bool EnderecoSocket::vazio() const { return tamanho_ == 0; }

std::uint16_t EnderecoSocket::porta() const {
  if (eh_ipv4()) return ntohs(v4()->sin_port);
  if (eh_ipv6()) return ntohs(v6()->sin6_port);
  return 0;
}

EnderecoSocket EnderecoSocket::com_porta(std::uint16_t porta) const {
  EnderecoSocket e = *this;
  if (eh_ipv4()) reinterpret_cast<sockaddr_in*>(&e.ss_)->sin_port = htons(porta);
  if (eh_ipv6()) reinterpret_cast<sockaddr_in6*>(&e.ss_)->sin6_port = htons(porta);
  return e;
}

std::string EnderecoSocket::para_texto() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (eh_ipv4()) {
    inet_ntop(AF_INET, &v4()->sin_addr, buf, sizeof buf);
    return fmt::format("{}:{}", buf, porta());
  }
  if (eh_ipv6()) {
    inet_ntop(AF_INET6, &v6()->sin6_addr, buf, sizeof buf);
    return fmt::format("[{}]:{}", buf, porta());
  }
  return "?";
}

EnderecoSocket EnderecoSocket::canonico() const {
  if (!eh_ipv6() || !IN6_IS_ADDR_V4MAPPED(&v6()->sin6_addr)) return *this;
  std::uint32_t ip;
  std::memcpy(&ip, &v6()->sin6_addr.s6_addr[12], 4);
  return ipv4(ntohl(ip), porta());
}

bool operator==(const EnderecoSocket& a, const EnderecoSocket& b) {
  // A mapped IPv6 address and its plain IPv4 form are unequal here, so put both through canonico()
  // first.
  if (a.ss_.ss_family != b.ss_.ss_family) return false;
  if (a.eh_ipv4())
    return a.v4()->sin_port == b.v4()->sin_port && a.v4()->sin_addr.s_addr == b.v4()->sin_addr.s_addr;
  if (a.eh_ipv6())
    return a.v6()->sin6_port == b.v6()->sin6_port &&
           std::memcmp(&a.v6()->sin6_addr, &b.v6()->sin6_addr, sizeof(in6_addr)) == 0 &&
           a.v6()->sin6_flowinfo == b.v6()->sin6_flowinfo && a.v6()->sin6_scope_id == b.v6()->sin6_scope_id;
  return a.tamanho_ == b.tamanho_;
}

}  // namespace qor::transport
