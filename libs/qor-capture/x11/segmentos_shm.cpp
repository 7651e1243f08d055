#include "qor-capture/x11/segmentos_shm.hpp"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "qor-base/erro.hpp"
#include "qor-capture/x11/erro_x11_na_captura.hpp"

namespace qor::capture::x11 {

MemoriaShm::~MemoriaShm() { shmdt(endereco_); }

PoolShm::PoolShm(qor::x11::Conexao& conexao, Visual* visual, int profundidade)
    : conexao_(conexao), visual_(visual), profundidade_(profundidade) {}

PoolShm::~PoolShm() {
  for (auto& s : segmentos_) soltar(*s);
}

void PoolShm::soltar(Segmento& s) {
  // A lost connection's server side is gone with it.
  if (!conexao_.perdida()) XShmDetach(conexao_.display(), &s.info);
  s.imagem->data = nullptr;  // the memory belongs to MemoriaShm
  XDestroyImage(s.imagem);
  s.imagem = nullptr;
}

std::expected<std::unique_ptr<PoolShm::Segmento>, ErroCaptura> PoolShm::criar(std::uint32_t largura,
                                                                               std::uint32_t altura) {
  auto s = std::make_unique<Segmento>();
  Display* d = conexao_.display();
  s->imagem = XShmCreateImage(d, visual_, static_cast<unsigned>(profundidade_), ZPixmap, nullptr, &s->info, largura,
                              altura);
  if (!s->imagem) return std::unexpected(erro::Falha{"XShmCreateImage falhou"});
  const std::size_t tamanho = std::size_t(s->imagem->bytes_per_line) * altura;
  const int id = shmget(IPC_PRIVATE, tamanho, IPC_CREAT | 0600);
  if (id < 0) {
    XDestroyImage(s->imagem);
    return std::unexpected(erro::Falha{fmt::format("shmget de {} bytes: {}", tamanho, std::strerror(errno))});
  }
  void* endereco = shmat(id, nullptr, 0);
  if (endereco == reinterpret_cast<void*>(-1)) {
    const int e = errno;
    shmctl(id, IPC_RMID, nullptr);
    XDestroyImage(s->imagem);
    return std::unexpected(erro::Falha{fmt::format("shmat: {}", std::strerror(e))});
  }
  s->memoria = std::make_shared<MemoriaShm>(id, endereco, tamanho);
  s->info.shmid = id;
  s->info.shmaddr = static_cast<char*>(endereco);
  s->info.readOnly = False;
  s->imagem->data = s->info.shmaddr;
  auto anexado = conexao_.com_armadilha([&] { XShmAttach(d, &s->info); });
  // Attached (or refused): either way nobody else will attach it now.
  shmctl(id, IPC_RMID, nullptr);
  if (!anexado) {
    s->imagem->data = nullptr;
    XDestroyImage(s->imagem);
    return std::unexpected(erro_da_requisicao("XShmAttach", anexado.error()));
  }
  return s;
}

std::expected<PoolShm::Segmento*, ErroCaptura> PoolShm::livre(std::uint32_t largura, std::uint32_t altura) {
  auto ninguem_segura = [](const Segmento& s) { return s.memoria.use_count() == 1; };
  for (auto it = segmentos_.begin(); it != segmentos_.end();) {
    Segmento& s = **it;
    const bool outro_tamanho = std::uint32_t(s.imagem->width) != largura || std::uint32_t(s.imagem->height) != altura;
    if (outro_tamanho && ninguem_segura(s)) {
      soltar(s);
      it = segmentos_.erase(it);
      continue;
    }
    if (!outro_tamanho && ninguem_segura(s)) return &s;
    ++it;
  }
  if (segmentos_.size() >= kMaximo)
    return std::unexpected(erro::Falha{fmt::format("mais de {} quadros retidos ao mesmo tempo", kMaximo)});
  auto novo = QOR_TRY(criar(largura, altura));
  segmentos_.push_back(std::move(novo));
  return segmentos_.back().get();
}

}  // namespace qor::capture::x11
