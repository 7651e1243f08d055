#include "qor-host/sessao/ajudante_da_sessao.hpp"

namespace qor::host {

std::expected<std::unique_ptr<LigacaoComAjudante>, std::string> conector_do_ajudante() {
  return std::unexpected(std::string(kAjudanteNaoInstalado));
}

}  // namespace qor::host
