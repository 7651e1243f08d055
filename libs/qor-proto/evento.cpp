#include "qor-proto/evento.hpp"

#include "qor-proto/moldura.hpp"

namespace qor::proto {

std::string texto_do_evento(const Evento& e) { return json::escrever_texto(e); }

std::expected<std::vector<std::uint8_t>, std::string> moldura_de_evento(const Evento& e) {
  auto quadro = montar_moldura(kMolduraJson, texto_do_evento(e));
  if (!quadro) return std::unexpected(quadro.error().texto());
  return std::move(*quadro);
}

json::Resultado<Evento> evento_da_moldura(std::string_view payload) { return json::ler_texto<Evento>(payload); }

json::Resultado<Evento> evento_da_moldura(std::span<const std::uint8_t> payload) {
  return evento_da_moldura(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

}  // namespace qor::proto
