#include "qor-app/ajustes_do_host.hpp"

#include <algorithm>

#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/armazenamento/catalogo.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/armazenamento/politica.hpp"

namespace qor::app {

std::uint32_t minutos_de_ocio(std::uint64_t segundos) {
  if (segundos == 0) return 0;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(segundos / 60, 1, UINT32_MAX));
}

AjustesDoHost aplicar_politica(AjustesDoHost ajustes) {
  auto politica = carregar_politica();
  ajustes.bloqueados = std::move(politica.peers_bloqueados);
  ajustes.limites = politica.limites;
  ajustes.ocioso_minutos = minutos_de_ocio(politica.limites.ocioso_ate_encerrar_segundos);
  return ajustes;
}

AjustesDoHost ajustes_do_agente() {
  auto ajustes = aplicar_politica(AjustesDoHost{});
  if (!so_favoritos()) return ajustes;
  proto::Catalogo catalogo;
  if (auto caminho = caminho_do_catalogo()) catalogo = ler_catalogo(*caminho);
  auto contatos = std::move(catalogo.contatos);
  std::stable_sort(contatos.begin(), contatos.end(), [](const proto::Contato& a, const proto::Contato& b) {
    if (!b.ultimo_acesso) return a.ultimo_acesso.has_value();
    return a.ultimo_acesso && *a.ultimo_acesso > *b.ultimo_acesso;
  });
  ajustes.favoritos.emplace();
  for (const auto& c : contatos) ajustes.favoritos->push_back(c.id);
  return ajustes;
}

}  // namespace qor::app
