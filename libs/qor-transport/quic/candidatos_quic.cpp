#include "qor-transport/quic/candidatos_quic.hpp"

#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace qor::transport {

EnderecoSocket endereco_do_proto(const proto::EnderecoSocket& e) {
  if (e.ip.eh_v4()) {
    auto o = e.ip.octetos_v4();
    std::uint32_t ip = std::uint32_t{o[0]} << 24 | std::uint32_t{o[1]} << 16 | std::uint32_t{o[2]} << 8 | o[3];
    return EnderecoSocket::ipv4(ip, e.porta);
  }
  sockaddr_in6 s{};
  s.sin6_family = AF_INET6;
  s.sin6_port = htons(e.porta);
  std::memcpy(s.sin6_addr.s6_addr, e.ip.bytes_v6().data(), 16);
  s.sin6_scope_id = e.zona;
  return EnderecoSocket::de_sockaddr(reinterpret_cast<const sockaddr*>(&s), sizeof s);
}

proto::EnderecoSocket endereco_para_o_proto(const EnderecoSocket& e) {
  proto::EnderecoSocket r;
  r.porta = e.porta();
  if (e.eh_ipv4()) {
    std::array<std::uint8_t, 4> o;
    std::memcpy(o.data(), &e.v4()->sin_addr, 4);
    r.ip = proto::EnderecoIp::v4(o);
  } else if (e.eh_ipv6()) {
    std::array<std::uint8_t, 16> b;
    std::memcpy(b.data(), e.v6()->sin6_addr.s6_addr, 16);
    r.ip = proto::EnderecoIp::v6(b);
    r.zona = e.v6()->sin6_scope_id;
  }
  return r;
}

namespace {

enum class Classe { Publico, Loopback, Proibido };

Classe classe_v4(const std::uint8_t* o) {
  if (o[0] == 127) return Classe::Loopback;
  if (o[0] == 0 && o[1] == 0 && o[2] == 0 && o[3] == 0) return Classe::Proibido;
  if (o[0] == 169 && o[1] == 254) return Classe::Proibido;
  return Classe::Publico;
}

Classe classe(const EnderecoSocket& e) {
  if (e.porta() == 0) return Classe::Proibido;
  if (e.eh_ipv4()) return classe_v4(reinterpret_cast<const std::uint8_t*>(&e.v4()->sin_addr));
  if (!e.eh_ipv6()) return Classe::Proibido;
  const auto& ip = e.v6()->sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&ip)) return classe_v4(&ip.s6_addr[12]);
  if (IN6_IS_ADDR_LOOPBACK(&ip)) return Classe::Loopback;
  if (IN6_IS_ADDR_UNSPECIFIED(&ip)) return Classe::Proibido;
  if (ip.s6_addr[0] == 0xfe && (ip.s6_addr[1] & 0xc0) == 0x80) return Classe::Proibido;
  return Classe::Publico;
}

}  // namespace

bool candidato_aceitavel(const EnderecoSocket& e, bool aceitar_loopback) {
  switch (classe(e)) {
    case Classe::Publico: return true;
    case Classe::Loopback: return aceitar_loopback;
    case Classe::Proibido: return false;
  }
  return false;
}

void acrescentar_sem_repetir(std::vector<EnderecoSocket>& lista, const EnderecoSocket& e) {
  auto c = e.canonico();
  if (std::find(lista.begin(), lista.end(), c) == lista.end()) lista.push_back(c);
}

std::string texto_da_lista(const std::vector<EnderecoSocket>& lista) {
  std::string t = "[";
  for (std::size_t i = 0; i < lista.size(); ++i) {
    if (i) t += ", ";
    t += lista[i].para_texto();
  }
  return t + "]";
}

}  // namespace qor::transport
