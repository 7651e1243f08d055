#include "qor-app/armazenamento/ajustes_do_usuario.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/unicode.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;

void gravar_valor(const Caminho& caminho, std::string_view valor) {
  if (!caminho) return;
  (void)criar_pastas(caminho->parent_path(), kPastaDoDono);
  (void)escrever_atomico(*caminho, valor, 0644);
}

void remover(const Caminho& caminho) {
  if (caminho) ::unlink(caminho->c_str());
}

void definir_flag(const Caminho& caminho, bool ligado) {
  if (ligado)
    gravar_valor(caminho, "1");
  else
    remover(caminho);
}

bool existe(const Caminho& caminho) {
  struct stat st{};
  return caminho && ::stat(caminho->c_str(), &st) == 0;
}

std::optional<std::string> ler_texto(const Caminho& caminho) {
  if (!caminho) return std::nullopt;
  auto lido = ler_arquivo(*caminho);
  if (!lido) return std::nullopt;
  auto texto = unicode::aparar(*lido);
  if (texto.empty()) return std::nullopt;
  return texto;
}

bool eh_pasta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

void salvar_tema(Tema tema) {
  static constexpr std::string_view kNomes[] = {"sistema", "claro", "escuro"};
  gravar_valor(caminho_na_configuracao("tema"), kNomes[static_cast<int>(tema)]);
}

void salvar_idioma(bool ingles) { gravar_valor(caminho_na_configuracao("idioma"), ingles ? "en" : "pt"); }

void salvar_servidor(std::string_view endereco) { gravar_valor(caminho_do_servidor(), endereco); }
std::optional<std::string> ler_servidor() { return ler_texto(caminho_do_servidor()); }

void definir_so_favoritos(bool ligado) { definir_flag(caminho_do_so_favoritos(), ligado); }
bool so_favoritos() { return existe(caminho_do_so_favoritos()); }
void definir_gravar_sessoes(bool ligado) { definir_flag(caminho_do_gravar_sessoes(), ligado); }
bool gravar_sessoes() { return existe(caminho_do_gravar_sessoes()); }

void definir_pasta_de_arquivos(const std::optional<fs::path>& pasta) {
  if (!pasta) return remover(caminho_da_pasta_de_arquivos());
  gravar_valor(caminho_da_pasta_de_arquivos(), unicode::utf8_com_substituicao(pasta->string()));
}

std::optional<fs::path> ler_pasta_de_arquivos() {
  auto texto = ler_texto(caminho_da_pasta_de_arquivos());
  if (!texto || !eh_pasta(*texto)) return std::nullopt;
  return fs::path(*texto);
}

std::optional<fs::path> pasta_de_arquivos() {
  if (auto escolhida = ler_pasta_de_arquivos()) return escolhida;
  if (auto downloads = pasta_de_downloads(); downloads && eh_pasta(*downloads)) return downloads;
  auto recebidos = caminho_nos_dados("recebidos");
  if (!recebidos || !criar_pastas(*recebidos, kPastaDoDono)) return std::nullopt;
  return recebidos;
}

void gravar_cert_confiado(std::string_view caminho) {
  auto aparado = unicode::aparar(caminho);
  if (aparado.empty()) return remover(caminho_do_cert_confiado());
  gravar_valor(caminho_do_cert_confiado(), aparado);
}

std::optional<fs::path> ler_cert_confiado() {
  auto texto = ler_texto(caminho_do_cert_confiado());
  if (!texto) return std::nullopt;
  return fs::path(*texto);
}

void desligar_auto_aceitar() { remover(caminho_do_auto_aceitar()); }

}  // namespace qor::app
