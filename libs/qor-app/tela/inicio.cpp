#include "qor-app/tela/inicio.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/suporte.hpp"
#include "qor-base/unicode.hpp"

namespace qor::app {

namespace {

std::optional<std::string> ler_arquivo_da_configuracao(std::string_view nome) {
  auto caminho = caminho_na_configuracao(nome);
  if (!caminho) return std::nullopt;
  std::ifstream arquivo(*caminho, std::ios::binary);
  if (!arquivo) return std::nullopt;
  std::stringstream conteudo;
  conteudo << arquivo.rdbuf();
  return conteudo.str();
}

bool eh_ingles(std::string_view codigo) {
  auto idioma = Idioma::do_codigo(codigo);
  return idioma && idioma->lingua == Idioma::Lingua::Ingles;
}

}  // namespace

bool idioma_do_sistema_ingles() {
  for (const char* variavel : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* valor = std::getenv(variavel);
    if (valor && *valor) return eh_ingles(valor);
  }
  return false;
}

bool idioma_inicial_ingles() {
  if (auto texto = ler_arquivo_da_configuracao("idioma"))
    if (auto idioma = Idioma::do_codigo(*texto)) return idioma->lingua == Idioma::Lingua::Ingles;
  return idioma_do_sistema_ingles();
}

Tema tema_inicial() {
  auto texto = ler_arquivo_da_configuracao("tema");
  if (!texto) return Tema::Sistema;
  std::string aparado = unicode::aparar(*texto);
  if (aparado == "claro") return Tema::Claro;
  if (aparado == "escuro") return Tema::Escuro;
  return Tema::Sistema;
}

std::string servidor_inicial() {
  if (auto salvo = ler_servidor()) return *salvo;
  // Bytes that are not UTF-8 name no server.
  const char* env = std::getenv("QOR_SERVIDOR");
  if (env && unicode::utf8_com_substituicao(env) == env) return env;
  return kServidorPadrao;
}

}  // namespace qor::app
