#pragma once
// The object-model basics every clipboard object shares. Identity and the
// count of references are shared ownership: each `std::shared_ptr` to an
// object is one reference, `QueryInterface` hands out a new one, and
// `AddRef`/`Release` keep and drop references inside the object for a
// caller that holds it by a plain pointer (a front end over the system's
// object model). The last reference gone destroys the object.
//
// Every object answers `IUnknown` and `IAgileObject` with itself (calls from
// any thread reach it directly; its own locks make that safe), its own
// interfaces with itself, and `IMarshal` with a free-threaded marshaler
// that hands the object itself to any thread of this process.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qor-host/clipboard_com/hresult.hpp"

namespace qor::host {

enum class Interface : std::uint8_t {
  IUnknown,
  IAgileObject,
  IMarshal,
  IDataObject,
  IStream,
  ISequentialStream,
  IEnumFORMATETC,
  IPersist,  // one of the many nobody here answers
};

class ObjetoCom : public std::enable_shared_from_this<ObjetoCom> {
 public:
  virtual ~ObjetoCom() = default;

  // A null id or out-pointer: E_POINTER; an interface not answered:
  // E_NOINTERFACE with `*saida` emptied.
  virtual HResult QueryInterface(const Interface* iid, std::shared_ptr<ObjetoCom>* saida);
  // The new count of references.
  std::uint32_t AddRef();
  std::uint32_t Release();

 protected:
  // The object's own interfaces, besides IUnknown and IAgileObject.
  virtual bool responde(Interface iid) const = 0;

 private:
  std::mutex trava_;
  std::vector<std::shared_ptr<ObjetoCom>> guardadas_;  // AddRef's references
};

// What `IMarshal` gives: within one process the free-threaded form hands out
// the object itself, whatever the thread. Its identity is the object's (its
// `QueryInterface` answers for the object).
class MarshalerLivre final : public ObjetoCom {
 public:
  explicit MarshalerLivre(std::shared_ptr<ObjetoCom> objeto) : objeto_(std::move(objeto)) {}
  HResult QueryInterface(const Interface* iid, std::shared_ptr<ObjetoCom>* saida) override;
  const std::shared_ptr<ObjetoCom>& desempacotar() const { return objeto_; }

 protected:
  bool responde(Interface iid) const override { return iid == Interface::IMarshal; }

 private:
  std::shared_ptr<ObjetoCom> objeto_;
};

}  // namespace qor::host
