#pragma once
// The stream a pasting program reads one virtual file through, from its
// first byte to its end. `Read` blocks the calling thread while the file is
// on its way (see LeitorVirtual) and reads from disk straight into the
// caller's buffer.
#include <cstdint>
#include <memory>
#include <mutex>

#include "qor-host/clipboard_com/hresult.hpp"
#include "qor-host/clipboard_virtual/leitor_virtual.hpp"

namespace qor::host {

class FluxoDeArquivo {
 public:
  static std::shared_ptr<FluxoDeArquivo> novo(std::shared_ptr<ConteudoVirtual> conteudo,
                                              std::chrono::milliseconds espera = kEsperaDoLeitor) {
    return std::shared_ptr<FluxoDeArquivo>(new FluxoDeArquivo(LeitorVirtual::novo(std::move(conteudo), espera)));
  }
  // S_FALSE when fewer than `cb` bytes came (0 is the end); E_FAIL, logged,
  // when the file will not come, and `lidos` is left as it was.
  HResult Read(void* pv, std::uint32_t cb, std::uint32_t* lidos);
  HResult Write(const void*, std::uint32_t, std::uint32_t*) { return E_NOTIMPL; }
  HResult Seek(std::int64_t, std::uint32_t, std::uint64_t*) { return E_NOTIMPL; }

 private:
  explicit FluxoDeArquivo(LeitorVirtual leitor) : leitor_(std::move(leitor)) {}
  std::mutex trava_;
  LeitorVirtual leitor_;
};

}  // namespace qor::host
