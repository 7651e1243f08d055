#include "qor-host/clipboard_fluxo/fluxo_de_arquivo.hpp"

#include "qor-base/log.hpp"

namespace qor::host {

HResult FluxoDeArquivo::Read(void* pv, std::uint32_t cb, std::uint32_t* lidos) {
  if (!pv) return E_POINTER;
  std::unique_lock trava(trava_);
  auto r = leitor_.ler(static_cast<std::byte*>(pv), cb);
  trava.unlock();
  if (!r) {
    QOR_LOG_WARN("qor_host::clipboard_fluxo", "fluxo do clipboard falhou; o Explorer vai abortar",
                 log::campo("erro", r.error().texto()));
    return E_FAIL;
  }
  if (lidos) *lidos = static_cast<std::uint32_t>(*r);
  return *r < cb ? S_FALSE : S_OK;
}

}  // namespace qor::host
