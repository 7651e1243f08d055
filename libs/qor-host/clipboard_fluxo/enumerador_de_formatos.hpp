#pragma once
// The list of formats a data object offers, walked by a pasting program.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qor-host/clipboard_com/formatos.hpp"
#include "qor-host/clipboard_com/hresult.hpp"
#include "qor-host/clipboard_com/objeto_com.hpp"

namespace qor::host {

class EnumeradorDeFormatos final : public ObjetoCom {
 public:
  static std::shared_ptr<EnumeradorDeFormatos> novo(std::vector<FormatoEtc> formatos, std::uint64_t posicao = 0) {
    return std::shared_ptr<EnumeradorDeFormatos>(new EnumeradorDeFormatos(std::move(formatos), posicao));
  }
  // S_FALSE when fewer than `celt` entries were left.
  HResult Next(std::uint32_t celt, FormatoEtc* rgelt, std::uint32_t* buscados);
  HResult Skip(std::uint32_t celt);
  HResult Reset();
  // A new enumerator at the same place.
  HResult Clone(std::shared_ptr<EnumeradorDeFormatos>* saida);

 protected:
  bool responde(Interface iid) const override { return iid == Interface::IEnumFORMATETC; }

 private:
  EnumeradorDeFormatos(std::vector<FormatoEtc> formatos, std::uint64_t posicao)
      : formatos_(std::move(formatos)), posicao_(posicao) {}
  const std::vector<FormatoEtc> formatos_;
  std::mutex trava_;
  std::uint64_t posicao_;
};

}  // namespace qor::host
