#include "qor-app/entrada/log_do_programa.hpp"

#include <algorithm>

#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/log.hpp"

namespace qor::app {

std::string_view nome_base_do_log(std::span<const std::string> argumentos) {
  auto tem = [&](std::string_view opcao) {
    return std::find(argumentos.begin(), argumentos.end(), opcao) != argumentos.end();
  };
  if (tem("--servico")) return "qorbridge-servico";
  if (tem("--agente")) return "qorbridge-agente";
  return "qorbridge";
}

std::optional<std::filesystem::path> caminho_do_log(std::string_view nome_base) {
  auto maquina = diretorio_da_maquina();
  if (!maquina) return std::nullopt;
  return *maquina / "logs" / (std::string(nome_base) + ".log");
}

void instalar_log(std::string_view nome_base) {
  auto filtro = log::Filtro::do_ambiente();
  auto caminho = caminho_do_log(nome_base);
  if (caminho && criar_pastas(caminho->parent_path(), kPastaDoDono)) {
    auto arquivo = log::instalar_em_arquivo(filtro, *caminho, kLimiteDoLog);
    if (arquivo.aberto) {
      if (arquivo.erro_de_permissao)
        QOR_LOG_WARN("qorbridge", "não consegui restringir a permissão do log",
                     log::campo_bruto("erro", *arquivo.erro_de_permissao));
      return;
    }
  }
  log::instalar_na_saida_padrao(std::move(filtro));
}

}  // namespace qor::app
