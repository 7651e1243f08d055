#include "qor-app/armazenamento/diretorios.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "qor-app/armazenamento/acesso_restrito.hpp"
#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/log.hpp"
#include "qor-base/segredo.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> variavel(const char* nome) {
  const char* v = std::getenv(nome);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// $VAR/qorbridge when VAR holds an absolute path, else ~/<padrao>/qorbridge.
Caminho diretorio_xdg(const char* nome, std::string_view padrao) {
  if (auto v = variavel(nome); v && fs::path(*v).is_absolute()) return fs::path(*v) / "qorbridge";
  auto casa = variavel("HOME");
  if (!casa) return std::nullopt;
  return fs::path(*casa) / padrao / "qorbridge";
}

bool existe(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

Caminho juntar(Caminho pasta, std::string_view nome) {
  if (!pasta) return std::nullopt;
  return *pasta / nome;
}

// One line of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads".
Caminho pasta_do_usuario(std::string_view chave, std::string_view padrao) {
  auto casa = variavel("HOME");
  if (!casa) return std::nullopt;
  fs::path config = variavel("XDG_CONFIG_HOME").value_or(*casa + "/.config");
  if (auto lido = ler_arquivo(config / "user-dirs.dirs")) {
    std::string_view texto = *lido;
    while (!texto.empty()) {
      auto fim = texto.find('\n');
      std::string_view linha = texto.substr(0, fim);
      texto = fim == std::string_view::npos ? std::string_view{} : texto.substr(fim + 1);
      if (!linha.starts_with(chave) || !linha.substr(chave.size()).starts_with("=\"")) continue;
      auto valor = linha.substr(chave.size() + 2);
      auto aspas = valor.find('"');
      if (aspas == std::string_view::npos) continue;
      valor = valor.substr(0, aspas);
      std::string caminho(valor);
      if (valor.starts_with("$HOME")) caminho = *casa + std::string(valor.substr(5));
      // A folder set to the home itself means "none"; fall back.
      if (fs::path(caminho).is_absolute() && fs::path(caminho) != fs::path(*casa)) return fs::path(caminho);
    }
  }
  return fs::path(*casa) / padrao;
}

}  // namespace

Caminho diretorio_de_configuracao() { return diretorio_xdg("XDG_CONFIG_HOME", ".config"); }
Caminho diretorio_de_dados() { return diretorio_xdg("XDG_DATA_HOME", ".local/share"); }
Caminho diretorio_de_dados_locais() { return diretorio_xdg("XDG_STATE_HOME", ".local/state"); }

Caminho diretorio_da_maquina() {
  fs::path candidato = "/var/lib/qorbridge";
  if (auto pd = variavel("ProgramData")) candidato = fs::path(*pd) / "qorfabricante" / "qorbridge";
  if (existe(candidato)) return candidato;
  if (criar_pastas(candidato, kPastaDoDono)) return candidato;
  return diretorio_de_dados_locais();
}

Caminho pasta_de_downloads() { return pasta_do_usuario("XDG_DOWNLOAD_DIR", "Downloads"); }
Caminho pasta_de_videos() { return pasta_do_usuario("XDG_VIDEOS_DIR", "Videos"); }

Caminho caminho_na_maquina(std::string_view nome) { return juntar(diretorio_da_maquina(), nome); }
Caminho caminho_na_configuracao(std::string_view nome) { return juntar(diretorio_de_configuracao(), nome); }
Caminho caminho_nos_dados(std::string_view nome) { return juntar(diretorio_de_dados(), nome); }
Caminho caminho_nos_dados_locais(std::string_view nome) { return juntar(diretorio_de_dados_locais(), nome); }

Caminho caminho_do_chat(proto::PeerId peer) {
  auto dados = diretorio_de_dados();
  if (!dados) return std::nullopt;
  return *dados / "chat" / (peer.para_texto() + ".jsonl");
}

void migrar_arquivo(const Caminho& antigo, const Caminho& novo) {
  if (!antigo || !novo || !existe(*antigo) || existe(*novo)) return;
  auto conteudo = ler_arquivo(*antigo);
  if (!conteudo) return;
  (void)criar_pastas(novo->parent_path(), kPastaDoDono);
  auto gravado = gravar_restrito(*novo, *conteudo);
  apagar_memoria(conteudo->data(), conteudo->size());
  if (!gravado) return;
  ::unlink(antigo->c_str());
  QOR_LOG_INFO(kAlvoArmazenamento, "arquivo movido para o diretório local", log::campo("de", antigo->string()),
               log::campo("para", novo->string()));
}

}  // namespace qor::app
