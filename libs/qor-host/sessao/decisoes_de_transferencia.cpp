#include "qor-host/sessao/decisoes_de_transferencia.hpp"

namespace qor::host {

std::optional<Mensagem> cancelar_envio_pelo_host(DownloadDoHost& download, std::string motivo) {
  const auto id = download.id();
  if (!id || !download.progresso_do_download()) return std::nullopt;
  download.descartar();
  return Mensagem{Mensagem::Cancelamento{*id, std::move(motivo)}};
}

std::optional<Mensagem> recusar_recebimento_pelo_host(ArquivosDoHost& arquivos, TransferId id, std::string motivo) {
  if (!arquivos.tem_recepcao(id)) return std::nullopt;
  arquivos.remover(id);
  return Mensagem{Mensagem::Cancelamento{id, std::move(motivo)}};
}

}  // namespace qor::host
