// The agent's answer to one connection request: nobody sits at the machine,
// so a fixed sequence of checks decides. Every refusal goes to the server as
// a plain refusal; the reason stays in the log.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qor-app/agente/laco_de_sessoes.hpp"
#include "qor-app/agente/laco_do_agente.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-base/log.hpp"

namespace qor::app {

std::optional<std::string> motivo_de_recusa(const std::vector<proto::PeerId>& bloqueados,
                                            const std::optional<proto::Politicas>& politicas, proto::PeerId viewer) {
  if (std::ranges::find(bloqueados, viewer) != bloqueados.end()) return "peer bloqueado nesta máquina";
  if (politicas && politicas->exigir_aprovacao) return "a organização exige aprovação e não há ninguém nesta máquina";
  return std::nullopt;
}

namespace agente {

namespace {

std::string nomes_dos_codecs(const std::vector<proto::CodecKind>& codecs) {
  std::vector<std::string_view> nomes;
  for (auto c : codecs) nomes.push_back(json::Nomes<proto::CodecKind>::nomes[static_cast<std::size_t>(c)]);
  return fmt::format("{}", fmt::join(nomes, ","));
}

}  // namespace

void LacoDoAgente::tratar_pedido(const transport::evento::ConnectionRequest& pedido) {
  auto politicas = pedido.politicas ? pedido.politicas : sinalizacao_.politicas;
  if (!pedido.codecs.empty())
    QOR_LOG_INFO(kAlvoAgente, "o viewer anunciou os codecs que decodifica",
                 log::campo("codecs", nomes_dos_codecs(pedido.codecs)));
  std::optional<std::string> endereco;
  if (pedido.from_addr) endereco = pedido.from_addr->para_texto();
  auto origem = session::origem_do_pedido(endereco);
  const auto from = log::campo("from", pedido.from.valor());

  // A suspended session gives way only to a request that would be accepted
  // on its own merits: the checks on the requester come first.
  auto ajustes = estado_.ajustes->copia();
  if (ajustes.favoritos && std::ranges::find(*ajustes.favoritos, pedido.from) == ajustes.favoritos->end()) {
    QOR_LOG_WARN(kAlvoAgente, "pedido recusado: fora da lista de favoritos", from);
    return recusar(pedido.session);
  }
  if (estado_.credencial->origem() == proto::OrigemDaCredencial::Organizacao && !pedido.mesma_organizacao) {
    QOR_LOG_WARN(kAlvoAgente,
                 "pedido recusado: o servidor não confirmou a organização, e esta máquina usa a credencial corporativa",
                 from);
    return recusar(pedido.session);
  }
  ajustes = estado_.ajustes->copia();
  if (auto motivo = motivo_de_recusa(ajustes.bloqueados, politicas, pedido.from)) {
    QOR_LOG_WARN(kAlvoAgente, "pedido recusado", from, log::campo("motivo", *motivo));
    return recusar(pedido.session);
  }
  auto trancada = estado_.bloqueio.verificar(origem, meios_.relogio->agora());
  if (auto* b = std::get_if<session::Bloqueada>(&trancada)) {
    QOR_LOG_WARN(kAlvoAgente, "origem trancada; recusando o pedido", log::campo("origem", origem),
                 log::campo("restante_s", std::chrono::duration_cast<std::chrono::seconds>(b->restante).count()));
    return recusar(pedido.session);
  }

  if (estado_.suspensa && estado_.sessao) {
    QOR_LOG_INFO(kAlvoAgente, "a sessão anterior estava suspensa e deu lugar ao pedido novo",
                 log::campo("sessao_encerrada", estado_.sessao->sessao));
    esvaziar_vaga();
  }
  if (estado_.sessao) {
    QOR_LOG_WARN(kAlvoAgente, "pedido recusado: já existe uma sessão ativa nesta máquina");
    return recusar(pedido.session);
  }

  PedidoAceito p{pedido.transportes, pedido.codecs, pedido.session.valor, std::nullopt, pedido.from, politicas,
                       Aprovacao::Ninguem};
  auto sessao = hospedar_sessao(meios_.hospedagem, std::move(p), sinalizacao_, *estado_.ajustes, *estado_.credencial,
                                estado_.trilha);
  if (!sessao) {
    QOR_LOG_ERROR(kAlvoAgente, "não consegui iniciar a sessão", log::campo("erro", sessao.error()));
    return;
  }
  QOR_LOG_INFO(kAlvoAgente, "sessão aceita pelo agente", from);
  colocar_na_vaga(std::move(*sessao));
  estado_.transportes = pedido.transportes;
  estado_.codecs = pedido.codecs;
  estado_.origem = origem;
  estado_.politicas = politicas;
}

}  // namespace agente
}  // namespace qor::app
