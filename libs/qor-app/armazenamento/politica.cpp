#include "qor-app/armazenamento/politica.hpp"

#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-base/log.hpp"

namespace qor::app {
namespace {

constexpr std::string_view kAlvo = "qorbridge::politica";

}  // namespace

session::SessionConfig carregar_politica() {
  auto caminho = caminho_na_configuracao("politica.toml");
  if (!caminho) return session::SessionConfig::padrao();
  auto carregada = session::SessionConfig::carregar(*caminho);
  if (!carregada) {
    QOR_LOG_WARN(kAlvo, "política de sessão ilegível; usando o padrão (o mais restritivo)",
                 log::campo("erro", carregada.error()), log::campo("caminho", caminho->string()));
    return session::SessionConfig::padrao();
  }
  return std::move(*carregada);
}

bool gravar_politica(std::vector<proto::PeerId> bloqueados, const session::Limites& limites) {
  auto caminho = caminho_na_configuracao("politica.toml");
  if (!caminho) return false;
  auto carregada = session::SessionConfig::carregar(*caminho);
  if (!carregada) {
    QOR_LOG_ERROR(kAlvo, "não consegui gravar a política de sessão", log::campo("erro", carregada.error()),
                  log::campo("caminho", caminho->string()));
    return false;
  }
  carregada->peers_bloqueados = std::move(bloqueados);
  carregada->limites = limites;
  if (auto salvo = carregada->salvar(*caminho); !salvo) {
    QOR_LOG_ERROR(kAlvo, "não consegui gravar a política de sessão", log::campo("erro", salvo.error()),
                  log::campo("caminho", caminho->string()));
    return false;
  }
  return true;
}

}  // namespace qor::app
