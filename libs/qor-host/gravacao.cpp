/*
 * Writes encoded frames to a file through a small buffer, either back to back or wrapped in IVF
 * headers. Opening puts the IVF header in the buffer, each frame adds its own header and data, and
 * the destructor flushes what is left before closing. The internal writers report a bare errno,
 * which the public methods wrap as a host error or, on closing, log. A descriptor of -1 marks an
 * object that was moved from and has nothing to flush or close.
 */
#include "qor-host/gravacao.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "qor-base/log.hpp"

namespace qor::host {
namespace {

template <std::size_t N>
void por_le(std::array<std::uint8_t, N>& b, std::size_t em, std::uint64_t valor, std::size_t bytes) {
  // Least significant byte first, whatever the machine's own order: 1080 is 0x0438 and is stored
  // as 38 04.
  for (std::size_t i = 0; i < bytes; ++i) b[em + i] = static_cast<std::uint8_t>(valor >> (8 * i));
}

std::array<std::uint8_t, 32> cabecalho_ivf(std::uint16_t largura, std::uint16_t altura, std::uint32_t fps) {
  std::array<std::uint8_t, 32> c{};
  std::memcpy(c.data(), "DKIF", 4);
  por_le(c, 4, 0, 2);
  // The header states its own length, 32 bytes.
  por_le(c, 6, 32, 2);
  std::memcpy(c.data() + 8, "VP80", 4);
  por_le(c, 12, largura, 2);
  por_le(c, 14, altura, 2);
  por_le(c, 16, fps, 4);  // time base fps/1: one tick a frame
  por_le(c, 20, 1, 4);
  return c;  // frame count and reserved stay 0
}

ErroDoHost erro_de_gravacao(int codigo) { return ErroDoHost{ErroDoHost::Gravacao{codigo}}; }

}  // namespace

std::expected<Gravacao, ErroDoHost> Gravacao::abrir(const std::filesystem::path& caminho, bool h264,
                                                    std::uint16_t largura, std::uint16_t altura, std::uint32_t fps) {
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(erro_de_gravacao(errno));
  // An existing file keeps its old mode through O_CREAT; a recording is
  // screen content, so it becomes owner-only too. Devices are left alone.
  struct stat st {};
  // The mask drops the file type and keeps the permission bits, including setuid, setgid and
  // sticky. Changing the mode through the descriptor acts on the file that was opened, even if the
  // path has since been renamed.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
    int codigo = errno;
    ::close(fd);
    return std::unexpected(erro_de_gravacao(codigo));
  }
  Gravacao g(fd, h264);
  g.buffer_.reserve(kBuffer);
  if (!h264) {
    auto c = cabecalho_ivf(largura, altura, fps);
    g.buffer_.assign(c.begin(), c.end());
  }
  return g;
}

Gravacao::Gravacao(Gravacao&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), h264_(o.h264_), quadros_gravados_(o.quadros_gravados_),
      buffer_(std::move(o.buffer_)) {}

Gravacao& Gravacao::operator=(Gravacao&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) {
      // Must come before the members are replaced, because flushing needs the old descriptor and
      // the old buffer.
      fechar();
      ::close(fd_);
    }
    fd_ = std::exchange(o.fd_, -1);
    h264_ = o.h264_;
    quadros_gravados_ = o.quadros_gravados_;
    buffer_ = std::move(o.buffer_);
  }
  return *this;
}

Gravacao::~Gravacao() {
  if (fd_ < 0) return;
  fechar();
  ::close(fd_);
}

std::expected<void, int> Gravacao::esvaziar() {
  std::size_t feito = 0;
  while (feito < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + feito, buffer_.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO is reported instead of looping forever.
      int codigo = n < 0 ? errno : EIO;
      // Drops the part that did go out, so a later attempt resumes at the first unwritten byte and
      // does not repeat data.
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(feito));
      return std::unexpected(codigo);
    }
    feito += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return {};
}

// An ordinary buffered write: what fits is copied in; otherwise the buffer
// goes out first, and data as large as the whole buffer goes straight out.
std::expected<void, int> Gravacao::escrever(std::span<const std::uint8_t> dados) {
  // With 8000 bytes held, 192 more still fit exactly, while 193 force a flush. Data of 8192 or
  // more reaches the direct write below only with an empty buffer, which keeps the bytes in order.
  if (buffer_.size() + dados.size() > kBuffer) {
    if (auto r = esvaziar(); !r) return r;
  }
  if (dados.size() < kBuffer) {
    buffer_.insert(buffer_.end(), dados.begin(), dados.end());
    return {};
  }
  while (!dados.empty()) {
    ssize_t n = ::write(fd_, dados.data(), dados.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(n < 0 ? errno : EIO);
    dados = dados.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, ErroDoHost> Gravacao::escrever_quadro(std::span<const std::uint8_t> quadro) {
  if (!h264_) {
    std::array<std::uint8_t, 12> cabecalho{};
    por_le(cabecalho, 0, static_cast<std::uint32_t>(quadro.size()), 4);
    // The count before this frame is its timestamp, so the third frame carries 2.
    por_le(cabecalho, 4, quadros_gravados_, 8);
    if (auto r = escrever(cabecalho); !r) return std::unexpected(erro_de_gravacao(r.error()));
  }
  if (auto r = escrever(quadro); !r) return std::unexpected(erro_de_gravacao(r.error()));
  ++quadros_gravados_;
  return {};
}

void Gravacao::fechar() {
  if (fd_ < 0) return;
  if (auto r = esvaziar(); !r) {
    QOR_LOG_WARN("qor_host::gravacao", "não foi possível esvaziar o buffer da gravação",
                 log::campo("erro", std::string(std::strerror(r.error()))));
    // Without this the destructor, which also calls this method, would try the same bytes again
    // and log a second time after an explicit call.
    buffer_.clear();
  }
}

}  // namespace qor::host
