#pragma once
// A socket address, IPv4 (address, port) or IPv6 (address, port, flow
// information, scope id), held as the operating system's own form so the
// QUIC engine and the sockets exchange it without conversion. Two addresses
// are equal when family, address and port are equal and, for IPv6, flow
// information and scope too.
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr_in;
struct sockaddr_in6;

namespace qor::transport {

class EnderecoSocket {
 public:
  EnderecoSocket();
  static EnderecoSocket de_sockaddr(const sockaddr* sa, socklen_t tamanho);
  static EnderecoSocket ipv4(std::uint32_t endereco_host_order, std::uint16_t porta);
  // "a.b.c.d:porta" or "[v6]:porta".
  static std::optional<EnderecoSocket> de_texto(std::string_view texto);

  bool eh_ipv4() const;
  bool eh_ipv6() const;
  bool vazio() const;
  std::uint16_t porta() const;
  EnderecoSocket com_porta(std::uint16_t porta) const;
  // An IPv4-mapped IPv6 address as the IPv4 address it stands for; anything
  // else unchanged. A dual-stack socket reports an IPv4 peer in the mapped
  // form while the peer announces the plain one: candidates, punch sources
  // and race targets are compared in this form.
  EnderecoSocket canonico() const;
  std::string para_texto() const;

  const sockaddr* sa() const { return reinterpret_cast<const sockaddr*>(&ss_); }
  sockaddr* sa_mut() { return reinterpret_cast<sockaddr*>(&ss_); }
  socklen_t tamanho() const { return tamanho_; }
  void definir_tamanho(socklen_t t) { tamanho_ = t; }
  const sockaddr_in* v4() const { return reinterpret_cast<const sockaddr_in*>(&ss_); }
  const sockaddr_in6* v6() const { return reinterpret_cast<const sockaddr_in6*>(&ss_); }

  friend bool operator==(const EnderecoSocket& a, const EnderecoSocket& b);

 private:
  sockaddr_storage ss_;
  socklen_t tamanho_ = 0;
};

}  // namespace qor::transport
