#include "qor-transport/quic/socket_udp.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/udp.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "qor-base/log.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {

constexpr const char* kAlvo = "qor_transport::quic";
constexpr int kBufferPedido = 8 << 20;

std::string erro_do_sistema(int e) { return std::strerror(e); }

bool nao_bloqueante(int fd) {
  int f = fcntl(fd, F_GETFL, 0);
  return f >= 0 && fcntl(fd, F_SETFL, f | O_NONBLOCK) == 0;
}

std::expected<int, std::string> socket_ipv6() {
  int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(erro_do_sistema(errno));
  int nao = 0;
  auto falhou = [&](std::string_view o) {
    int e = errno;
    ::close(fd);
    return std::unexpected(fmt::format("{}: {}", o, erro_do_sistema(e)));
  };
  if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &nao, sizeof nao) != 0) return falhou("IPV6_V6ONLY");
  ajustar_buffers_do_socket(fd);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_any;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return falhou("bind");
  if (!nao_bloqueante(fd)) return falhou("nonblocking");
  return fd;
}

std::optional<EnderecoSocket> local_do_fd(int fd) {
  EnderecoSocket e;
  socklen_t n = sizeof(sockaddr_storage);
  if (getsockname(fd, e.sa_mut(), &n) != 0) return std::nullopt;
  e.definir_tamanho(n);
  return e;
}

}  // namespace

// Datagrams taken from the system several at a time (recvmmsg) and handed
// out one by one.
struct SocketUdp::Lote {
  static constexpr unsigned kTamanho = 32;
  static constexpr std::size_t kBuffer = 2048;
  std::vector<std::uint8_t> dados = std::vector<std::uint8_t>(kTamanho * kBuffer);
  std::array<mmsghdr, kTamanho> msgs{};
  std::array<iovec, kTamanho> iovs{};
  std::array<sockaddr_storage, kTamanho> origens{};
  unsigned recebidos = 0;
  unsigned proximo = 0;
};

struct SocketUdp::Espera {
  explicit Espera(const asio::any_io_executor& ex) : socket(ex) {}
  asio::ip::udp::socket socket;
};

SocketUdp::SocketUdp(const asio::any_io_executor& ex, int fd)
    : executor_(ex), fd_(fd), espera_(std::make_unique<Espera>(ex)), lote_(std::make_unique<Lote>()) {
  auto local = local_do_fd(fd);
  boost::system::error_code ec;
  espera_->socket.assign(local && local->eh_ipv6() ? asio::ip::udp::v6() : asio::ip::udp::v4(), fd, ec);
}

SocketUdp::~SocketUdp() { fechar(); }

asio::any_io_executor SocketUdp::executor() const { return executor_; }

std::optional<EnderecoSocket> SocketUdp::endereco_local() const {
  if (fd_ < 0) return std::nullopt;
  return local_do_fd(fd_);
}

void SocketUdp::enviar(std::span<const std::uint8_t> d, const EnderecoSocket& destino) {
  if (fd_ < 0) return;
  auto alvo = endereco_para_o_local(endereco_local(), destino);
  // A datagram the system refuses now is lost like any other; QUIC sends its contents again.
  ::sendto(fd_, d.data(), d.size(), MSG_DONTWAIT, alvo.sa(), alvo.tamanho());
}

void SocketUdp::enviar_lote(std::span<const std::uint8_t> d, std::size_t segmento, const EnderecoSocket& destino) {
  if (fd_ < 0) return;
  if (sem_gso_ || d.size() <= segmento) return SocketDeDatagramas::enviar_lote(d, segmento, destino);
  auto alvo = endereco_para_o_local(endereco_local(), destino);
  iovec iov{const_cast<std::uint8_t*>(d.data()), d.size()};
  alignas(cmsghdr) char controle[CMSG_SPACE(sizeof(std::uint16_t))] = {};
  msghdr msg{};
  msg.msg_name = const_cast<sockaddr*>(alvo.sa());
  msg.msg_namelen = alvo.tamanho();
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = controle;
  msg.msg_controllen = sizeof controle;
  auto* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_UDP;
  c->cmsg_type = UDP_SEGMENT;
  c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
  auto seg = static_cast<std::uint16_t>(segmento);
  std::memcpy(CMSG_DATA(c), &seg, sizeof seg);
  if (::sendmsg(fd_, &msg, MSG_DONTWAIT) >= 0) return;
  if (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT || errno == EOPNOTSUPP) {
    // No segmentation offload on this path: one datagram per call from now on.
    sem_gso_ = true;
    return SocketDeDatagramas::enviar_lote(d, segmento, destino);
  }
}

std::optional<std::size_t> SocketUdp::tentar_receber(std::span<std::uint8_t> buffer, EnderecoSocket& origem) {
  if (fd_ < 0) return std::nullopt;
  auto& l = *lote_;
  if (l.proximo == l.recebidos) {
    for (unsigned i = 0; i < Lote::kTamanho; ++i) {
      l.iovs[i] = {l.dados.data() + i * Lote::kBuffer, Lote::kBuffer};
      l.msgs[i].msg_hdr = {};
      l.msgs[i].msg_hdr.msg_iov = &l.iovs[i];
      l.msgs[i].msg_hdr.msg_iovlen = 1;
      l.msgs[i].msg_hdr.msg_name = &l.origens[i];
      l.msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
    }
    int n = ::recvmmsg(fd_, l.msgs.data(), Lote::kTamanho, MSG_DONTWAIT, nullptr);
    l.proximo = 0;
    l.recebidos = n > 0 ? static_cast<unsigned>(n) : 0;
    if (l.recebidos == 0) return std::nullopt;
  }
  auto i = l.proximo++;
  std::size_t tamanho = std::min<std::size_t>(l.msgs[i].msg_len, buffer.size());
  std::memcpy(buffer.data(), l.iovs[i].iov_base, tamanho);
  origem = EnderecoSocket::de_sockaddr(reinterpret_cast<sockaddr*>(&l.origens[i]), l.msgs[i].msg_hdr.msg_namelen);
  return tamanho;
}

asio::awaitable<std::expected<std::size_t, std::string>> SocketUdp::receber(std::span<std::uint8_t> buffer,
                                                                          EnderecoSocket& origem) {
  for (;;) {
    if (fd_ < 0) co_return std::unexpected(std::string("socket fechado"));
    if (auto n = tentar_receber(buffer, origem)) co_return *n;
    socklen_t n = sizeof(sockaddr_storage);
    auto r = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, origem.sa_mut(), &n);
    if (r >= 0) {
      origem.definir_tamanho(n);
      co_return static_cast<std::size_t>(r);
    }
    int e = errno;
    // ICMP errors of earlier sends surface here on Linux; they are not ours to end on.
    if (e != EAGAIN && e != EWOULDBLOCK && e != EINTR && e != ECONNREFUSED && e != EHOSTUNREACH &&
        e != ENETUNREACH)
      co_return std::unexpected(erro_do_sistema(e));
    if (e == EAGAIN || e == EWOULDBLOCK) {
      auto [ec] = co_await espera_->socket.async_wait(asio::ip::udp::socket::wait_read,
                                                      asio::as_tuple(asio::use_awaitable));
      if (ec) co_return std::unexpected(ec.message());
    }
  }
}

void SocketUdp::fechar() {
  if (fd_ < 0) return;
  boost::system::error_code ec;
  espera_->socket.close(ec);  // owns the descriptor since assign
  fd_ = -1;
}

void ajustar_buffers_do_socket(int fd) {
  int pedido = kBufferPedido;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &pedido, sizeof pedido) != 0)
    QOR_LOG_DEBUG(kAlvo, "não aumentei o buffer de RECEPÇÃO do socket QUIC", log::campo("erro", erro_do_sistema(errno)));
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &pedido, sizeof pedido) != 0)
    QOR_LOG_DEBUG(kAlvo, "não aumentei o buffer de ENVIO do socket QUIC", log::campo("erro", erro_do_sistema(errno)));
  int rcv = 0, snd = 0;
  socklen_t n = sizeof rcv;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, &n) != 0) rcv = 0;
  n = sizeof snd;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &snd, &n) != 0) snd = 0;
  QOR_LOG_INFO(kAlvo, "buffers do socket QUIC (o CONCEDIDO pelo sistema, não o pedido)",
               log::campo("recepcao_kb", rcv / 1024), log::campo("envio_kb", snd / 1024),
               log::campo("pedido_kb", kBufferPedido / 1024));
}

std::expected<std::unique_ptr<SocketUdp>, ErroDeTransporte> criar_socket_udp(const asio::any_io_executor& ex) {
  auto v6 = socket_ipv6();
  if (v6) return std::unique_ptr<SocketUdp>(new SocketUdp(ex, *v6));
  QOR_LOG_INFO(kAlvo,
               "sem socket IPv6 nesta máquina; o furo de NAT usará só IPv4 (e cairá no relay se houver NAT simétrico)",
               log::campo("erro", v6.error()));
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(erro_quic(fmt::format("socket UDP: {}", erro_do_sistema(errno))));
  ajustar_buffers_do_socket(fd);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    auto t = erro_do_sistema(errno);
    ::close(fd);
    return std::unexpected(erro_quic(fmt::format("bind UDP: {}", t)));
  }
  if (!nao_bloqueante(fd)) {
    auto t = erro_do_sistema(errno);
    ::close(fd);
    return std::unexpected(erro_quic(fmt::format("nonblocking UDP: {}", t)));
  }
  return std::unique_ptr<SocketUdp>(new SocketUdp(ex, fd));
}

AlvosDeSondagem alvos_publicos() {
  // Well-known public resolvers; nothing is sent to them.
  return {*EnderecoSocket::de_texto("8.8.8.8:80"), *EnderecoSocket::de_texto("[2001:4860:4860::8888]:80")};
}

namespace {

std::optional<EnderecoSocket> sondar(int familia, const EnderecoSocket& alvo) {
  int fd = ::socket(familia, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<EnderecoSocket> r;
  sockaddr_storage qualquer{};
  qualquer.ss_family = static_cast<sa_family_t>(familia);
  socklen_t tq = familia == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&qualquer), tq) == 0 && ::connect(fd, alvo.sa(), alvo.tamanho()) == 0)
    r = local_do_fd(fd);
  ::close(fd);
  return r;
}

}  // namespace

std::vector<EnderecoSocket> enderecos_locais(std::uint16_t porta, const AlvosDeSondagem& alvos) {
  std::vector<EnderecoSocket> r;
  if (auto a = sondar(AF_INET, alvos.ipv4); a && a->eh_ipv4()) {
    std::uint32_t ip = ntohl(a->v4()->sin_addr.s_addr);
    if (ip != 0 && (ip >> 24) != 127) r.push_back(a->com_porta(porta));
  }
  if (auto a = sondar(AF_INET6, alvos.ipv6); a && a->eh_ipv6()) {
    const auto& ip = a->v6()->sin6_addr;
    bool link_local = ip.s6_addr[0] == 0xfe && (ip.s6_addr[1] & 0xc0) == 0x80;
    if (!IN6_IS_ADDR_UNSPECIFIED(&ip) && !IN6_IS_ADDR_LOOPBACK(&ip) && !link_local) {
      sockaddr_in6 s{};
      s.sin6_family = AF_INET6;
      s.sin6_addr = ip;
      s.sin6_port = htons(porta);
      r.push_back(EnderecoSocket::de_sockaddr(reinterpret_cast<sockaddr*>(&s), sizeof s));
    }
  }
  return r;
}

EnderecoSocket endereco_para_o_local(const std::optional<EnderecoSocket>& local, const EnderecoSocket& alvo) {
  if (!local || !local->eh_ipv6() || !alvo.eh_ipv4()) return alvo;
  sockaddr_in6 s{};
  s.sin6_family = AF_INET6;
  s.sin6_port = alvo.v4()->sin_port;
  s.sin6_addr.s6_addr[10] = 0xff;
  s.sin6_addr.s6_addr[11] = 0xff;
  std::memcpy(&s.sin6_addr.s6_addr[12], &alvo.v4()->sin_addr, 4);
  return EnderecoSocket::de_sockaddr(reinterpret_cast<sockaddr*>(&s), sizeof s);
}

EnderecoSocket endereco_para_o_socket(const SocketDeDatagramas& socket, const EnderecoSocket& alvo) {
  return endereco_para_o_local(socket.endereco_local(), alvo);
}

}  // namespace qor::transport
