#include "qor-app/laco/laco_da_janela.hpp"

#include <utility>

#include "qor-app/armazenamento/credencial.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/laco/estado_do_laco.hpp"
#include "qor-app/laco/servico_em_execucao.hpp"
#include "qor-base/log.hpp"

namespace qor::app {

namespace laco {

namespace {

boost::asio::awaitable<void> ler_comandos(Receptor<ComandoDaJanela> comandos, Remetente<EventoDoLaco> destino) {
  while (auto comando = co_await comandos.receber())
    if (destino.tentar_enviar(interno::Comando{std::move(*comando)}) != ResultadoDoEnvio::Enviado) co_return;
  destino.tentar_enviar(interno::ComandosFechados{});
}

boost::asio::awaitable<void> ler_eventos_da_sessao(Receptor<host::EventoDaSessao> eventos,
                                                   Remetente<EventoDoLaco> destino, std::uint64_t escopo) {
  while (auto evento = co_await eventos.receber())
    if (destino.tentar_enviar(interno::DaSessao{escopo, std::move(*evento)}) != ResultadoDoEnvio::Enviado) co_return;
}

}  // namespace

Laco::Laco(ArgumentosDoLaco argumentos, boost::asio::any_io_executor executor)
    : a_(std::move(argumentos)), executor_(std::move(executor)) {
  relogio_ = a_.servicos.relogio ? a_.servicos.relogio : &transport::relogio_do_sistema();
  meios_ = a_.servicos.hospedagem;
  if (!meios_.executor) meios_.executor = executor_;
  atencao_ = a_.servicos.atencao ? a_.servicos.atencao : std::make_shared<AtencaoDaJanela>();
  auto canal = criar_canal<EventoDoLaco>(executor_);
  entrada_ = std::move(canal.first);
  saida_ = std::move(canal.second);
  leitor_de_comandos_ = Tarefa::iniciar(executor_, ler_comandos(std::move(a_.comandos), entrada_), "comandos da janela");
}

void Laco::emitir(EventoDaJanela evento) {
  if (std::holds_alternative<evento_da_janela::SessaoHospedadaIniciada>(evento))
    marcar_sessao_em_curso(true);
  else if (std::holds_alternative<evento_da_janela::SessaoHospedadaEncerrada>(evento) ||
           std::holds_alternative<evento_da_janela::Desconectado>(evento))
    marcar_sessao_em_curso(false);
  (void)a_.eventos.tentar_enviar(std::move(evento));
  if (a_.pedir_redesenho) a_.pedir_redesenho();
}

// Right after the connection was lost, a hosted session that goes on keeps
// the marker set.
void Laco::emitir_desconectado(bool sessao_segue) {
  if (!sessao_segue) {
    emitir(evento_da_janela::Desconectado{});
    return;
  }
  (void)a_.eventos.tentar_enviar(evento_da_janela::Desconectado{});
  if (a_.pedir_redesenho) a_.pedir_redesenho();
}

boost::asio::awaitable<EventoDoLaco> Laco::proximo() {
  // The loop holds a sender of its own channel, so it never ends by itself.
  auto evento = co_await saida_.receber();
  if (!evento) co_return interno::ComandosFechados{};
  co_return std::move(*evento);
}

void Laco::iniciar_escopo(std::string url, bool local) {
  escopo_.emplace(a_.ajustes ? a_.ajustes->copia().limites : session::Limites{});
  escopo_->numero = ++contador_;
  escopo_->url = std::move(url);
  escopo_->local = local;
  auto canal = criar_canal<host::EventoDaSessao>(executor_);
  escopo_->eventos_da_sessao = std::move(canal.first);
  std::uint64_t numero = escopo_->numero;
  escopo_->leitor_da_sessao = Tarefa::iniciar(
      executor_, ler_eventos_da_sessao(std::move(canal.second), entrada_, numero), "eventos da sessão hospedada");
}

boost::asio::awaitable<void> Laco::rodar() {
  auto id = id_da_maquina();
  bool servico_com_credencial = servico_em_execucao() && id && carregar_credencial(*id).has_value();
  if (!servico_com_credencial) marcar_sessao_em_curso(false);

  for (;;) {
    EventoDoLaco evento = co_await proximo();
    if (std::holds_alternative<interno::ComandosFechados>(evento)) break;
    auto* c = std::get_if<interno::Comando>(&evento);
    if (!c) continue;  // from a connection scope already left
    ComandoDaJanela& comando = c->comando;
    std::optional<std::string> url;
    bool local = false;
    if (auto* conectar = std::get_if<comando_da_janela::Conectar>(&comando)) {
      url = std::move(conectar->servidor);
    } else if (auto* rede = std::get_if<comando_da_janela::RedeLocal>(&comando)) {
      std::uint16_t porta = rede->porta;
      url = co_await subir_rede_local(porta);
      local = true;
    } else if (auto* aba = std::get_if<comando_da_janela::AbrirSessao>(&comando)) {
      abrir_conexao_de_viewer(std::move(*aba));
    } else if (std::holds_alternative<comando_da_janela::EntrarNaConta>(comando)) {
      falha("sem conexão com o servidor para entrar na conta");
    }
    if (!url) continue;
    iniciar_escopo(std::move(*url), local);
    Saida saida = co_await servir();
    escopo_.reset();
    if (saida == Saida::Fim) break;
  }
  // Viewer tabs run on until they finish by themselves.
  for (auto& [alvo, tarefa] : tarefas_de_viewer_) tarefa.destacar();
  tarefas_de_viewer_.clear();
}

boost::asio::awaitable<Saida> Laco::servir() {
  for (;;) {
    bool conectou = co_await tentar_conectar();
    if (conectou) {
      AposConexao depois = co_await conectado();
      co_await fechar_conexao();
      if (depois == AposConexao::Ocioso) co_return Saida::Ocioso;
      if (depois == AposConexao::Fim) co_return Saida::Fim;
    }
    AposEspera espera = co_await esperar_para_tentar();
    if (espera == AposEspera::Ocioso) co_return Saida::Ocioso;
    if (espera == AposEspera::Fim) co_return Saida::Fim;
  }
}

boost::asio::awaitable<AposConexao> Laco::conectado() {
  while (!escopo_->adiados.empty()) {
    EventoDoLaco adiado = std::move(escopo_->adiados.front());
    escopo_->adiados.pop_front();
    evento_interno(adiado);
  }
  for (;;) {
    EventoDoLaco evento = co_await proximo();
    if (std::holds_alternative<interno::ComandosFechados>(evento)) {
      // Ending without a word: the screens are gone.
      parar_sessao();
      if (pedido_) tirar_pedido();
      co_return AposConexao::Fim;
    }
    if (auto* c = std::get_if<interno::Comando>(&evento)) {
      auto saida = comando_conectado(c->comando);
      if (saida) co_return *saida;
      continue;
    }
    if (auto* s = std::get_if<interno::DaSinalizacao>(&evento)) {
      if (s->conexao == conexao_->numero) evento_de_sinalizacao(s->evento);
      continue;
    }
    if (auto* f = std::get_if<interno::SinalizacaoFechada>(&evento)) {
      if (f->conexao != conexao_->numero) continue;
      conexao_perdida();
      co_return AposConexao::Perdida;
    }
    evento_interno(evento);
  }
}

std::optional<AposConexao> Laco::comando_conectado(ComandoDaJanela& comando) {
  using namespace comando_da_janela;
  if (auto* aba = std::get_if<AbrirSessao>(&comando)) {
    abrir_conexao_de_viewer(std::move(*aba));
  } else if (auto* e = std::get_if<EntrarNaConta>(&comando)) {
    entrar(*e);
  } else if (auto* r = std::get_if<ResponderPedido>(&comando)) {
    responder_pedido(*r);
  } else if (auto* p = std::get_if<AnunciarPresenca>(&comando)) {
    (void)conexao_->sinal.anunciar_presenca(std::move(p->alvos));
  } else if (std::holds_alternative<Desconectar>(comando)) {
    if (escopo_->sessao) {
      parar_sessao();
      emitir(evento_da_janela::SessaoHospedadaEncerrada{});
    }
    // A prompt left up would answer nothing and keep the window on top.
    if (pedido_) emitir(evento_da_janela::PedidoRetirado{tirar_pedido().sessao.valor});
    emitir(evento_da_janela::Desconectado{});
    return AposConexao::Ocioso;
  } else if (!std::holds_alternative<Conectar>(comando) && !std::holds_alternative<RedeLocal>(comando)) {
    comando_da_sessao(comando);
  }
  return std::nullopt;
}

void Laco::evento_de_sinalizacao(transport::EventoDeSinalizacao& evento) {
  namespace ev = transport::evento;
  if (auto* r = std::get_if<ev::ConnectionRequest>(&evento)) {
    pedido_de_conexao(*r);
  } else if (auto* relay = std::get_if<ev::Relay>(&evento)) {
    if (segura(relay->session)) (void)escopo_->sessao->sessao.relay.tentar_enviar(std::move(relay->payload));
  } else if (auto* fechada = std::get_if<ev::SessionClosed>(&evento)) {
    if (!pedido_retirado(fechada->session)) sessao_fechada(fechada->session);
  } else if (auto* suspensa = std::get_if<ev::SessionSuspended>(&evento)) {
    sessao_suspensa(*suspensa);
  } else if (auto* retomada_ = std::get_if<ev::Resumed>(&evento)) {
    retomada(*retomada_);
  } else if (auto* voltou = std::get_if<ev::PeerResumed>(&evento)) {
    outro_lado_voltou(*voltou);
  } else if (auto* login = std::get_if<ev::LoginOk>(&evento)) {
    emitir(evento_da_janela::ContaConectada{
        proto::ContaSalva{std::move(login->token), std::move(login->nome), std::move(login->organizacao),
                          login->gestor}});
  } else if (auto* implantacao = std::get_if<ev::Implantada>(&evento)) {
    implantada(*implantacao);
  } else if (auto* presenca = std::get_if<ev::Presenca>(&evento)) {
    emitir(evento_da_janela::Presenca{std::move(presenca->online)});
  } else if (auto* erro = std::get_if<ev::Error>(&evento)) {
    if (erro->code == proto::ErrorCode::UnknownSession && escopo_->passe)
      sessao_a_retomar_nao_existe(*erro);
    else
      erro_do_servidor(*erro);
  }
}

void Laco::evento_interno(EventoDoLaco& evento) {
  if (auto* s = std::get_if<interno::DaSessao>(&evento)) {
    if (s->escopo == escopo_->numero) emitir(evento_da_janela::DaSessaoHospedada{std::move(s->evento)});
  } else if (auto* fim = std::get_if<interno::FimDaSessao>(&evento)) {
    fim_da_sessao(*fim);
  } else if (auto* prazo = std::get_if<interno::PrazoDoPedido>(&evento)) {
    pedido_expirou(prazo->serial);
  }
}

}  // namespace laco

boost::asio::awaitable<void> laco_da_janela(ArgumentosDoLaco argumentos) {
  auto executor = co_await boost::asio::this_coro::executor;
  laco::Laco laco(std::move(argumentos), executor);
  co_await laco.rodar();
}

}  // namespace qor::app
