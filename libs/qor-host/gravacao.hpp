#pragma once
// The session recording: every encoded frame the capture thread sends, as
// sent. H.264 is a raw Annex B stream (the access units back to back); VP8
// goes into IVF, whose header's frame count stays 0 and whose timestamps
// count frames (0, 1, 2...), not capture time.
//
// The file holds screen content: it is created owner-only (0600), and an
// existing file of that name is truncated and set to 0600 too. Writes go
// through a buffer of 8192 bytes; a frame at least that large goes straight
// to the file. Owned and used by one thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "qor-host/erro_do_host.hpp"

namespace qor::host {

class Gravacao {
 public:
  static constexpr std::size_t kBuffer = 8192;

  // Width and height are cut to 16 bits by the caller (they only reach the
  // IVF header). Nothing reaches the disk yet.
  static std::expected<Gravacao, ErroDoHost> abrir(const std::filesystem::path& caminho, bool h264,
                                                   std::uint16_t largura, std::uint16_t altura, std::uint32_t fps);

  Gravacao(Gravacao&& o) noexcept;
  Gravacao& operator=(Gravacao&& o) noexcept;
  // Flushes (as `fechar`) and closes.
  ~Gravacao();

  // A failed write leaves `quadros_gravados` as it was, so the next frame
  // takes the same timestamp; part of the frame may already be written.
  std::expected<void, ErroDoHost> escrever_quadro(std::span<const std::uint8_t> quadro);

  // Writes out what the buffer holds; a failure is logged at WARN under
  // qor_host::gravacao, and what could not be written is dropped.
  void fechar();

  std::uint64_t quadros_gravados() const { return quadros_gravados_; }

 private:
  Gravacao(int fd, bool h264) : fd_(fd), h264_(h264) {}
  std::expected<void, int> escrever(std::span<const std::uint8_t> dados);
  std::expected<void, int> esvaziar();

  int fd_ = -1;
  bool h264_ = true;
  std::uint64_t quadros_gravados_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace qor::host
