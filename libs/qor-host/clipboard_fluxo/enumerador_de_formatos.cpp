#include "qor-host/clipboard_fluxo/enumerador_de_formatos.hpp"

#include <algorithm>

namespace qor::host {

HResult EnumeradorDeFormatos::Next(std::uint32_t celt, FormatoEtc* rgelt, std::uint32_t* buscados) {
  if (!rgelt) return E_POINTER;
  std::uint64_t restam, k;
  {
    std::lock_guard g(trava_);
    restam = posicao_ < formatos_.size() ? formatos_.size() - posicao_ : 0;
    k = std::min<std::uint64_t>(celt, restam);
    std::copy_n(formatos_.begin() + static_cast<std::ptrdiff_t>(posicao_), k, rgelt);
    posicao_ += k;
  }
  if (buscados) *buscados = static_cast<std::uint32_t>(k);
  return restam < celt ? S_FALSE : S_OK;
}

HResult EnumeradorDeFormatos::Skip(std::uint32_t celt) {
  std::lock_guard g(trava_);
  bool todos = posicao_ + celt <= formatos_.size();
  posicao_ = std::min<std::uint64_t>(formatos_.size(), posicao_ + celt);
  return todos ? S_OK : S_FALSE;
}

HResult EnumeradorDeFormatos::Reset() {
  std::lock_guard g(trava_);
  posicao_ = 0;
  return S_OK;
}

HResult EnumeradorDeFormatos::Clone(std::shared_ptr<EnumeradorDeFormatos>* saida) {
  if (!saida) return E_POINTER;
  std::lock_guard g(trava_);
  *saida = novo(formatos_, posicao_);
  return S_OK;
}

}  // namespace qor::host
