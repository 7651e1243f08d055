#pragma once
// The connect form's password as the person types it: a fixed buffer the
// text field edits in place, zeroed when emptied and when it goes, so no
// copy of the password is left behind by a growing string.
#include <cstring>
#include <string_view>

#include "qor-base/segredo.hpp"

namespace qor::app {

class SenhaDigitada {
 public:
  // Room for the field, its terminating zero included.
  static constexpr std::size_t kCapacidade = 256;

  char* buffer() { return reinterpret_cast<char*>(bytes_.bytes_mut().data()); }
  std::string_view texto() const {
    const char* p = reinterpret_cast<const char*>(bytes_.bytes().data());
    return {p, strnlen(p, kCapacidade)};
  }
  bool empty() const { return texto().empty(); }
  // Only white space, or nothing.
  bool em_branco() const {
    for (char c : texto())
      if (c != ' ' && (c < '\t' || c > '\r')) return false;
    return true;
  }
  void apagar() { bytes_.apagar(); }
  // The other's text moves here and is wiped there.
  void tomar(SenhaDigitada& outra) {
    apagar();
    std::memcpy(buffer(), outra.buffer(), kCapacidade);
    outra.apagar();
  }

 private:
  SegredoFixo<kCapacidade> bytes_;
};

}  // namespace qor::app
