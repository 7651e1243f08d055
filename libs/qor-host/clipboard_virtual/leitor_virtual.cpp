/*
 * Reads a file that may still be arriving, handing out bytes only up to the limit that the
 * content's state reports. Each read waits for that limit, opens the file if no descriptor is held
 * yet, and then asks for no more than what lies below the limit. The state and its change counter
 * are shared with the sending side under the content's lock, which is given up before the file is
 * opened or read.
 */
#include "qor-host/clipboard_virtual/leitor_virtual.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "qor-base/erro.hpp"

namespace qor::host {
namespace {

ErroDeLeitura do_sistema(int codigo) {
  return {ErroDeLeitura::Tipo::Sistema, std::strerror(codigo), codigo};
}

}  // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// the new reader.
LeitorVirtual::LeitorVirtual(LeitorVirtual&& outro) noexcept
    : arquivo_(std::exchange(outro.arquivo_, -1)),
      conteudo_(std::move(outro.conteudo_)),
      espera_(outro.espera_),
      posicao_(outro.posicao_) {}

LeitorVirtual::~LeitorVirtual() {
  if (arquivo_ >= 0) ::close(arquivo_);
}

std::expected<std::uint64_t, ErroDeLeitura> LeitorVirtual::aguardar_limite() {
  std::unique_lock trava(conteudo_->trava_);
  for (;;) {
    const auto& estado = conteudo_->estado_;
    if (auto* f = std::get_if<Falhou>(&estado)) return std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::Outro, f->texto});
    if (auto* c = std::get_if<Completo>(&estado)) return c->tamanho;
    if (auto* r = std::get_if<Recebendo>(&estado); r && r->disponivel > posicao_) return r->disponivel;
    // Every change of state gives the sender a fresh wait.
    auto vista = conteudo_->mudancas_;
    // The counter was sampled under this same lock, so a change cannot slip in between the look
    // and the wait, and a spurious wakeup does not end it. A change that brings no byte past the
    // position just goes round the loop again.
    bool mudou = conteudo_->mudou_.wait_for(trava, espera_, [&] { return conteudo_->mudancas_ != vista; });
    if (!mudou) return std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::TempoEsgotado, kOutroLadoParou});
  }
}

std::expected<void, ErroDeLeitura> LeitorVirtual::abrir() {
  EstadoDoConteudo estado;
  std::uint64_t vista;
  {
    std::scoped_lock trava(conteudo_->trava_);
    estado = conteudo_->estado_;
    // Sampled together with the state: a report applied while the file is being opened makes the
    // later wait return at once instead of being missed.
    vista = conteudo_->mudancas_;
  }
  for (;;) {
    if (auto* f = std::get_if<Falhou>(&estado))
      return std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::Outro, f->texto});
    const std::filesystem::path* caminho = nullptr;
    if (auto* r = std::get_if<Recebendo>(&estado)) caminho = &r->caminho;
    if (auto* c = std::get_if<Completo>(&estado)) caminho = &c->caminho;
    if (!caminho) return std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::Outro, kOutroLadoParou});
    int fd = ::open(caminho->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int codigo = errno;
      if (codigo != ENOENT || !std::holds_alternative<Recebendo>(estado)) return std::unexpected(do_sistema(codigo));
      // The partial file is renamed to its final name before the report
      // naming the final file is applied: wait for that report.
      std::unique_lock trava(conteudo_->trava_);
      if (!conteudo_->mudou_.wait_for(trava, espera_, [&] { return conteudo_->mudancas_ != vista; }))
        return std::unexpected(do_sistema(codigo));
      estado = conteudo_->estado_;
      vista = conteudo_->mudancas_;
      continue;
    }
    if (::lseek(fd, static_cast<off_t>(posicao_), SEEK_SET) < 0) {
      // Saved first because close may overwrite errno.
      int codigo = errno;
      ::close(fd);
      return std::unexpected(do_sistema(codigo));
    }
    arquivo_ = fd;
    return {};
  }
}

std::expected<std::size_t, ErroDeLeitura> LeitorVirtual::ler(std::byte* buffer, std::size_t len) {
  if (len == 0) return 0;
  auto limite = QOR_TRY(aguardar_limite());
  // Covers the end of a complete file, and keeps the subtraction below from wrapping.
  if (posicao_ >= limite) return 0;
  if (arquivo_ < 0) QOR_TRY(abrir());
  // With the limit at 1000, the position at 900 and a buffer of 4096, this asks for 100 bytes.
  auto pedir = static_cast<std::size_t>(std::min<std::uint64_t>(len, limite - posicao_));
  ssize_t lidos;
  do lidos = ::read(arquivo_, buffer, pedir);
  while (lidos < 0 && errno == EINTR);
  if (lidos < 0) return std::unexpected(do_sistema(errno));
  posicao_ += static_cast<std::uint64_t>(lidos);
  return static_cast<std::size_t>(lidos);
}

}  // namespace qor::host
