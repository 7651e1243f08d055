#include "qor-host/sessao/registro_da_sessao.hpp"

#include <mutex>

#include "qor-base/log.hpp"

namespace qor::host {

void enviar_evento_a_janela(const ParametrosDaSessao& p, EventoDaSessao evento) {
  if (!p.eventos) return;
  // The record is read-only once built; a send takes only the sender's own lock.
  auto eventos = *p.eventos;
  eventos.tentar_enviar(std::move(evento));
}

void registrar_evento_da_sessao(const ParametrosDaSessao& p, const session::AcaoAuditada& acao) {
  enviar_evento_a_janela(p, EventoDaSessao{EventoDaSessao::Auditoria{acao}});
  if (!p.trilha) return;
  auto registro = session::EventoAuditoria::novo(p.viewer, std::nullopt, acao);
  std::lock_guard trava(p.trilha->mutex);
  if (auto r = p.trilha->trilha.registrar(std::move(registro)); !r)
    QOR_LOG_ERROR("qor_host::sessao", "falha ao gravar na trilha de auditoria", log::campo("erro", r.error()));
}

}  // namespace qor::host
