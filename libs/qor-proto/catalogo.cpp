#include "qor-proto/catalogo.hpp"

namespace qor::proto {

std::string escrever_catalogo(const Catalogo& c) { return json::indentar(json::escrever_texto(c)); }

json::Resultado<Catalogo> ler_catalogo(std::string_view texto) { return json::ler_texto<Catalogo>(texto); }

}  // namespace qor::proto
