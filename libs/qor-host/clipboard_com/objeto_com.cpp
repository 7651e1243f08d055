#include "qor-host/clipboard_com/objeto_com.hpp"

namespace qor::host {

HResult ObjetoCom::QueryInterface(const Interface* iid, std::shared_ptr<ObjetoCom>* saida) {
  if (!iid || !saida) return E_POINTER;
  if (*iid == Interface::IUnknown || *iid == Interface::IAgileObject || responde(*iid)) {
    *saida = shared_from_this();
    return S_OK;
  }
  if (*iid == Interface::IMarshal) {
    *saida = std::make_shared<MarshalerLivre>(shared_from_this());
    return S_OK;
  }
  saida->reset();
  return E_NOINTERFACE;
}

std::uint32_t ObjetoCom::AddRef() {
  std::scoped_lock l(trava_);
  guardadas_.push_back(shared_from_this());
  return static_cast<std::uint32_t>(guardadas_.back().use_count());
}

std::uint32_t ObjetoCom::Release() {
  std::shared_ptr<ObjetoCom> ultima;
  std::uint32_t restam;
  {
    std::scoped_lock l(trava_);
    if (guardadas_.empty()) return static_cast<std::uint32_t>(weak_from_this().use_count());
    ultima = std::move(guardadas_.back());
    guardadas_.pop_back();
    restam = static_cast<std::uint32_t>(ultima.use_count() - 1);
  }
  // When that was the last reference the object goes here, after its lock
  // and with nothing of it touched again.
  return restam;
}

HResult MarshalerLivre::QueryInterface(const Interface* iid, std::shared_ptr<ObjetoCom>* saida) {
  if (iid && saida && *iid == Interface::IMarshal) {
    *saida = shared_from_this();
    return S_OK;
  }
  return objeto_->QueryInterface(iid, saida);
}

}  // namespace qor::host
