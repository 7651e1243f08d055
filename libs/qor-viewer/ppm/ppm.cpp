/*
 * Stores a picture as a PPM file in an order that limits what a failure leaves behind. gravar_ppm
 * converts first, so a refused picture touches no disk, then makes the folders, opens the file and
 * sends header and pixels through one Escrita. That object owns the descriptor and gathers the
 * pieces into larger writes, so a final esvaziar must succeed before success is reported.
 */
#include "qor-viewer/ppm/ppm.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "qor-viewer/ppm/conversao.hpp"

namespace qor::viewer {

namespace {

// Writes through a fixed buffer straight on the descriptor, so every failure
// carries its errno.
class Escrita {
 public:
  explicit Escrita(int fd) : fd_(fd) {}
  // Closes without emptying the buffer: bytes still held are lost unless esvaziar ran.
  ~Escrita() { ::close(fd_); }
  Escrita(const Escrita&) = delete;
  Escrita& operator=(const Escrita&) = delete;

  bool escrever(std::span<const std::uint8_t> dados) {
    while (!dados.empty()) {
      // For 100 × 60 the 14-byte header leaves room for 8178 pixel bytes before the first flush.
      std::size_t n = std::min(dados.size(), buffer_.size() - usados_);
      std::memcpy(buffer_.data() + usados_, dados.data(), n);
      usados_ += n;
      dados = dados.subspan(n);
      if (usados_ == buffer_.size() && !esvaziar()) return false;
    }
    return true;
  }
  bool esvaziar() {
    std::size_t feito = 0;
    while (feito < usados_) {
      // A write may take fewer bytes than asked, so the next one resumes at feito.
      ssize_t n = ::write(fd_, buffer_.data() + feito, usados_ - feito);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      feito += static_cast<std::size_t>(n);
    }
    usados_ = 0;
    return true;
  }

 private:
  int fd_;
  std::array<std::uint8_t, 8192> buffer_{};
  std::size_t usados_ = 0;
};

}  // namespace

std::string nome_do_quadro(std::uint64_t n) { return fmt::format("quadro-{:04}.ppm", n); }

std::expected<void, ErroDoViewer> gravar_ppm(const std::filesystem::path& caminho, const video::QuadroDecodificado& q) {
  auto rgb = quadro_para_rgb(q);
  if (!rgb) return std::unexpected(rgb.error());
  auto pasta = caminho.parent_path();
  // A bare file name has no parent to create.
  if (!pasta.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec) return std::unexpected(ErroDoViewer::io(pasta, ec));
  }
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(ErroDoViewer::io(caminho, std::error_code(errno, std::generic_category())));
  Escrita escrita(fd);
  auto cabecalho = fmt::format("P6\n{} {}\n255\n", q.largura, q.altura);
  auto bytes = std::as_bytes(std::span(cabecalho));
  std::span<const std::uint8_t> cab(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // The error captures errno before the destructor's close can change it.
  if (!escrita.escrever(cab) || !escrita.escrever(*rgb) || !escrita.esvaziar())
    return std::unexpected(ErroDoViewer::io(caminho, std::error_code(errno, std::generic_category())));
  return {};
}

}  // namespace qor::viewer
