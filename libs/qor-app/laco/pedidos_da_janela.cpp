// Connection requests: refused at once, accepted without asking, or put to
// the person at this machine for 60 seconds.
#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "qor-app/laco/estado_do_laco.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-base/log.hpp"

namespace qor::app::laco {

namespace {

bool contem(const std::vector<proto::PeerId>& lista, proto::PeerId id) {
  return std::find(lista.begin(), lista.end(), id) != lista.end();
}

std::string nomes_dos_codecs(const std::vector<proto::CodecKind>& codecs) {
  std::string texto;
  for (auto c : codecs) {
    if (!texto.empty()) texto += ",";
    texto += json::Nomes<proto::CodecKind>::nomes[static_cast<std::size_t>(c)];
  }
  return texto;
}

}  // namespace

void Laco::recusar(proto::SessionId sessao) { (void)conexao_->sinal.responder(sessao, false); }

PedidoPendente Laco::tirar_pedido() {
  PedidoPendente p = std::move(*pedido_);
  pedido_.reset();
  p.prazo.cancelar();
  atencao_->parar_de_chamar_atencao(janela());
  return p;
}

void Laco::pedido_de_conexao(transport::evento::ConnectionRequest& r) {
  std::optional<std::string> endereco;
  if (r.from_addr) endereco = r.from_addr->para_texto();
  std::string origem = session::origem_do_pedido(endereco);
  std::optional<proto::Politicas> efetivas = r.politicas ? r.politicas : conexao_->sinal.politicas;
  if (!r.codecs.empty())
    QOR_LOG_INFO(kAlvo, "o viewer anunciou os codecs que decodifica", log::campo("codecs", nomes_dos_codecs(r.codecs)));

  // A suspended session gives way only to a request that is admitted.
  const bool suspensa_cede = escopo_->suspensa_desde && !pedido_ && escopo_->sessao;
  if (pedido_ || (escopo_->sessao && !suspensa_cede)) {
    QOR_LOG_WARN(kAlvo, "pedido recusado: já existe sessão ou pedido em curso");
    recusar(r.session);
    return;
  }
  AjustesDoHost ajustes = a_.ajustes ? a_.ajustes->copia() : AjustesDoHost{};
  const std::string de = r.from.formatado();
  if (contem(ajustes.bloqueados, r.from)) {
    QOR_LOG_WARN(kAlvo, "pedido recusado: peer bloqueado", log::campo("from", r.from.valor()));
    recusar(r.session);
    falha(fmt::format("{} tentou conectar e está na sua lista de bloqueados", de));
    return;
  }
  if (!a_.aceitar_conexoes || !a_.aceitar_conexoes->load()) {
    recusar(r.session);
    falha(fmt::format("{} tentou conectar, mas \"Aceitar conexões\" está desligado", de));
    return;
  }
  if (ajustes.favoritos && !contem(*ajustes.favoritos, r.from)) {
    QOR_LOG_WARN(kAlvo, "pedido recusado: fora da lista de favoritos", log::campo("from", r.from.valor()));
    recusar(r.session);
    falha(fmt::format("{} tentou conectar e não está nos seus favoritos", de));
    return;
  }
  bool sem_perguntar = false;
  if (!(efetivas && efetivas->exigir_aprovacao)) {
    auto tipo = a_.credencial ? a_.credencial->origem() : std::nullopt;
    sem_perguntar = tipo == proto::OrigemDaCredencial::Senha ||
                    (tipo == proto::OrigemDaCredencial::Organizacao && r.mesma_organizacao);
  }
  if (sem_perguntar) {
    auto estado = escopo_->bloqueio.verificar(origem, relogio().agora());
    if (auto* bloqueada = std::get_if<session::Bloqueada>(&estado)) {
      QOR_LOG_WARN(kAlvo, "origem trancada; recusando o pedido", log::campo("origem", origem),
                   log::campo("restante_s",
                              std::chrono::duration_cast<std::chrono::seconds>(bloqueada->restante).count()));
      recusar(r.session);
      return;
    }
  }
  if (suspensa_cede) {
    QOR_LOG_INFO(kAlvo, "a sessão anterior estava suspensa e deu lugar ao pedido novo",
                 log::campo("sessao_encerrada", escopo_->sessao->sessao.sessao));
    parar_sessao();
    escopo_->suspensa_desde.reset();
    // The screens and the marker learn that the old session is over.
    emitir(evento_da_janela::SessaoHospedadaEncerrada{});
  }

  if (sem_perguntar) {
    bool hospedou = hospedar(r.transportes, r.codecs, r.session, r.from, efetivas, Aprovacao::Ninguem);
    if (!hospedou) return;
    escopo_->origem_da_sessao = origem;
    QOR_LOG_INFO(kAlvo, "sessão aceita pela janela", log::campo("from", r.from.valor()));
    emitir(evento_da_janela::SessaoHospedadaIniciada{r.from});
    status(fmt::format("alguém conectou ({})", de));
    return;
  }

  QOR_LOG_INFO(kAlvo, "pedido de conexão aguardando aprovação", log::campo("from", r.from.valor()));
  atencao_->chamar_atencao(janela());
  std::uint64_t serial = ++contador_;
  std::function<void()> vencer = [destino = entrada_, serial]() mutable {
    destino.tentar_enviar(interno::PrazoDoPedido{serial});
  };
  transport::RelogioDeEspera::Duracao prazo = kPrazoDoPedido;
  Tarefa tarefa = Tarefa::iniciar(executor_, transport::avisar_apos(relogio_, prazo, std::move(vencer)),
                                  "prazo do pedido");
  pedido_.emplace(PedidoPendente{std::move(r.transportes), std::move(r.codecs), r.session, r.from, efetivas, serial,
                                 std::move(tarefa)});
  emitir(evento_da_janela::PedidoDeAcesso{r.session.valor, static_cast<std::uint64_t>(kPrazoDoPedido.count()), r.from});
}

void Laco::responder_pedido(comando_da_janela::ResponderPedido& c) {
  if (!pedido_ || pedido_->sessao.valor != c.pedido) return;
  PedidoPendente p = tirar_pedido();
  if (!c.aceitar) {
    QOR_LOG_INFO(kAlvo, "pedido recusado por quem está na máquina", log::campo("de", p.de.valor()));
    recusar(p.sessao);
    status("você recusou o pedido");
    return;
  }
  bool hospedou =
      hospedar(std::move(p.transportes), std::move(p.codecs), p.sessao, p.de, p.politicas, Aprovacao::PelaPessoa);
  if (!hospedou) return;
  escopo_->origem_da_sessao.reset();
  emitir(evento_da_janela::SessaoHospedadaIniciada{p.de});
  status(fmt::format("alguém conectou ({})", p.de.formatado()));
}

void Laco::pedido_expirou(std::uint64_t serial) {
  if (!pedido_ || pedido_->serial != serial) return;
  PedidoPendente p = tirar_pedido();
  QOR_LOG_INFO(kAlvo, "pedido expirou sem resposta", log::campo("de", p.de.valor()));
  recusar(p.sessao);
  emitir(evento_da_janela::PedidoRetirado{p.sessao.valor});
  status(fmt::format("pedido de {} expirou sem resposta", p.de.formatado()));
}

bool Laco::pedido_retirado(proto::SessionId sessao) {
  if (!pedido_ || pedido_->sessao != sessao) return false;
  tirar_pedido();
  emitir(evento_da_janela::PedidoRetirado{sessao.valor});
  status("quem pediu acesso desistiu");
  return true;
}

void Laco::pedido_perdido_com_a_conexao() {
  PedidoPendente p = tirar_pedido();
  emitir(evento_da_janela::PedidoRetirado{p.sessao.valor});
  status(std::string(traduzir("a conexão com o servidor caiu antes de o pedido ser respondido")));
}

}  // namespace qor::app::laco
