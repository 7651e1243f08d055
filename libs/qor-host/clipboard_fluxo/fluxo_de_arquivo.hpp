#pragma once
// The stream a pasting program reads one virtual file through, from its
// first byte to its end. `Read` blocks the calling thread while the file is
// on its way (see LeitorVirtual) and reads from disk straight into the
// caller's buffer.
#include <cstdint>
#include <memory>
#include <mutex>

#include "qor-host/clipboard_com/hresult.hpp"
#include "qor-host/clipboard_com/objeto_com.hpp"
#include "qor-host/clipboard_virtual/leitor_virtual.hpp"

namespace qor::host {

// What `Stat` fills: all zero here (no name, type 0, size 0).
struct EstatisticaDoFluxo {
  const char16_t* pwcsName = nullptr;
  std::uint32_t type = 0;
  std::uint64_t cbSize = 0;
  std::uint64_t mtime = 0, ctime = 0, atime = 0;
  std::uint32_t grfMode = 0, grfLocksSupported = 0;
  std::uint8_t clsid[16] = {};
  std::uint32_t grfStateBits = 0, reserved = 0;
};

class FluxoDeArquivo final : public ObjetoCom {
 public:
  static std::shared_ptr<FluxoDeArquivo> novo(std::shared_ptr<ConteudoVirtual> conteudo,
                                              std::chrono::milliseconds espera = kEsperaDoLeitor) {
    return std::shared_ptr<FluxoDeArquivo>(new FluxoDeArquivo(LeitorVirtual::novo(std::move(conteudo), espera)));
  }
  // S_FALSE when fewer than `cb` bytes came (0 is the end); E_FAIL, logged,
  // when the file will not come, and `lidos` is left as it was.
  HResult Read(void* pv, std::uint32_t cb, std::uint32_t* lidos);
  HResult Write(const void*, std::uint32_t, std::uint32_t*) { return E_NOTIMPL; }
  // Read from the first byte to the last only.
  HResult Seek(std::int64_t, std::uint32_t, std::uint64_t*) { return E_NOTIMPL; }
  HResult SetSize(std::uint64_t) { return E_NOTIMPL; }
  HResult CopyTo(FluxoDeArquivo*, std::uint64_t, std::uint64_t*, std::uint64_t*) { return E_NOTIMPL; }
  HResult Commit(std::uint32_t) { return E_NOTIMPL; }
  HResult Revert() { return E_NOTIMPL; }
  HResult LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) { return E_NOTIMPL; }
  HResult UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) { return E_NOTIMPL; }
  HResult Clone(std::shared_ptr<FluxoDeArquivo>*) { return E_NOTIMPL; }
  // The flag is not looked at.
  HResult Stat(EstatisticaDoFluxo* saida, std::uint32_t) {
    if (!saida) return E_POINTER;
    *saida = {};
    return S_OK;
  }

 protected:
  bool responde(Interface iid) const override {
    return iid == Interface::IStream || iid == Interface::ISequentialStream;
  }

 private:
  explicit FluxoDeArquivo(LeitorVirtual leitor) : leitor_(std::move(leitor)) {}
  std::mutex trava_;
  LeitorVirtual leitor_;
};

}  // namespace qor::host
