#include "qor-app/armazenamento/catalogo.hpp"

#include <algorithm>

namespace qor::app {

std::expected<void, ErroDeArquivo> gravar_catalogo(const proto::Catalogo& catalogo,
                                                   const std::filesystem::path& caminho) {
  if (caminho.has_parent_path()) QOR_TRY(criar_pastas(caminho.parent_path(), kPastaDoDono));
  return escrever_atomico(caminho, proto::escrever_catalogo(catalogo), 0644);
}

proto::Catalogo ler_catalogo(const std::filesystem::path& caminho) {
  auto lido = ler_arquivo(caminho);
  if (!lido) return {};
  auto catalogo = proto::ler_catalogo(*lido);
  if (!catalogo) return {};
  return std::move(*catalogo);
}

void registrar_acesso(proto::Catalogo& catalogo, proto::PeerId id, std::uint64_t quando) {
  auto& c = catalogo.contatos;
  auto achado = std::find_if(c.begin(), c.end(), [&](const proto::Contato& x) { return x.id == id; });
  if (achado != c.end()) {
    achado->ultimo_acesso = quando;
    return;
  }
  c.push_back(proto::Contato{id, "", quando, ""});
}

void remover(proto::Catalogo& catalogo, proto::PeerId id) {
  std::erase_if(catalogo.contatos, [&](const proto::Contato& x) { return x.id == id; });
}

}  // namespace qor::app
