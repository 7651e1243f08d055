#include "qor-host/clipboard_com/formatos.hpp"

#include <map>
#include <mutex>
#include <string>

namespace qor::host {

std::uint16_t registrar_formato(std::string_view nome) {
  static std::mutex trava;
  static std::map<std::string, std::uint16_t, std::less<>> formatos;
  std::lock_guard g(trava);
  if (auto it = formatos.find(nome); it != formatos.end()) return it->second;
  auto numero = static_cast<std::uint16_t>(0xC000 + formatos.size());
  formatos.emplace(std::string(nome), numero);
  return numero;
}

}  // namespace qor::host
