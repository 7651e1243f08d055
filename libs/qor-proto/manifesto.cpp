#include "qor-proto/manifesto.hpp"

namespace qor::proto {

bool Pacote::eh_msi() const {
  if (formato.size() != 3) return false;
  auto minuscula = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return minuscula(formato[0]) == 'm' && minuscula(formato[1]) == 's' && minuscula(formato[2]) == 'i';
}

std::optional<Pacote> Manifesto::pacote_para(std::string_view plataforma) const {
  if (auto it = plataformas.find(std::string(plataforma)); it != plataformas.end()) return it->second;
  if (url.empty() || sha256.empty()) return std::nullopt;
  return Pacote{url, sha256, "exe"};
}

json::Resultado<Manifesto> ler_manifesto(std::string_view texto) { return json::ler_texto<Manifesto>(texto); }

json::Resultado<Manifesto> ler_manifesto(std::span<const std::uint8_t> bytes) {
  return ler_manifesto(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace qor::proto
