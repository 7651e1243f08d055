#include "qor-app/agente/laco_de_sessoes.hpp"

#include <boost/asio/this_coro.hpp>

#include "qor-app/agente/laco_do_agente.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"

namespace qor::app {

namespace asio = boost::asio;
using namespace agente;

namespace {

asio::awaitable<void> repassar_sinalizacao(transport::ReceptorDeSinalizacao origem, Remetente<EventoDoLaco> destino) {
  for (;;) {
    auto e = co_await origem.receber();
    if (!e) break;
    EventoDoLaco ev{std::move(*e)};
    bool vivo = co_await destino.enviar(std::move(ev));
    if (!vivo) co_return;
  }
  EventoDoLaco fim{SinalizacaoAcabou{}};
  co_await destino.enviar(std::move(fim));
}

bool senha_errada(const host::ErroDoHost& e) {
  auto* t = std::get_if<host::ErroDoHost::Transporte>(&e.v);
  return t && t->erro.eh<transport::erro::SenhaIncorreta>();
}

std::string nome_do_codigo(proto::ErrorCode c) {
  return std::string(json::Nomes<proto::ErrorCode>::nomes[static_cast<std::size_t>(c)]);
}

std::uint64_t segundos_inteiros(std::chrono::nanoseconds d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

}  // namespace

namespace agente {

void LacoDoAgente::apresentar_passe() {
  if (!estado_.passe) return;
  QOR_LOG_INFO(kAlvoAgente, "apresentando o passe de retomada", log::campo("session", estado_.passe->sessao));
  auto r = sinalizacao_.retomar(proto::SessionId{estado_.passe->sessao}, estado_.passe->token);
  if (!r) QOR_LOG_WARN(kAlvoAgente, "não consegui pedir a retomada", log::campo("erro", r.error()));
}

void LacoDoAgente::ouvir_a_sessao() {
  if (!estado_.sessao) return;
  estado_.sessao->tarefa.avisar([tx = eventos_]() mutable { (void)tx.tentar_enviar(EventoDoLaco{SessaoAcabou{}}); });
}

void LacoDoAgente::parar_de_ouvir() {
  if (estado_.sessao) estado_.sessao->tarefa.avisar(nullptr);
}

bool LacoDoAgente::tratar(EventoDoLaco evento) {
  if (std::holds_alternative<SinalizacaoAcabou>(evento)) {
    sinalizacao_caiu();
    return false;
  }
  if (std::holds_alternative<SessaoAcabou>(evento)) {
    fim_da_sessao();
    return true;
  }
  std::visit([this](auto& e) { tratar_sinal(e); }, std::get<transport::EventoDeSinalizacao>(evento));
  return true;
}

void LacoDoAgente::sinalizacao_caiu() {
  if (!estado_.sessao) return;
  auto sessao = estado_.sessao->sessao;
  estado_.passe.reset();
  if (auto token = sinalizacao_.token_de_retomada(proto::SessionId{sessao}))
    estado_.passe = PasseDeRetomada{std::move(*token), sessao, estado_.transportes};
  QOR_LOG_INFO(kAlvoAgente, "a sinalização caiu; a sessão de mídia continua no ar", log::campo("session", sessao));
}

void LacoDoAgente::tratar_sinal(transport::evento::Relay& e) {
  if (na_vaga(e.session.valor)) (void)estado_.sessao->relay.tentar_enviar(std::move(e.payload));
}

void LacoDoAgente::tratar_sinal(const transport::evento::SessionClosed& e) {
  if (na_vaga(e.session.valor)) esvaziar_vaga();
}

void LacoDoAgente::tratar_sinal(const transport::evento::SessionSuspended& e) {
  if (!na_vaga(e.session.valor)) return;
  estado_.suspensa = true;
  QOR_LOG_INFO(kAlvoAgente, "o outro lado caiu; aguardando a retomada", log::campo("session", e.session.valor),
               log::campo("segundos", e.segundos));
}

void LacoDoAgente::tratar_sinal(const transport::evento::Resumed& e) {
  estado_.suspensa = false;
  if (estado_.passe) {
    if (estado_.passe->sessao == e.session.valor) estado_.transportes = estado_.passe->transportes;
    estado_.passe.reset();
  }
  if (na_vaga(e.session.valor) && !estado_.sessao->tarefa.terminou()) {
    QOR_LOG_INFO(kAlvoAgente, "a sinalização voltou e a mídia nunca caiu; nada a refazer",
                 log::campo("session", e.session.valor));
    return;
  }
  reiniciar(e.session.valor, e.outro);
}

void LacoDoAgente::tratar_sinal(const transport::evento::PeerResumed& e) {
  estado_.suspensa = false;
  if (!na_vaga(e.session.valor)) {
    QOR_LOG_WARN(kAlvoAgente, "retomada de uma sessão que não é a nossa; ignorando",
                 log::campo("session", e.session.valor));
    return;
  }
  reiniciar(e.session.valor, e.outro);
}

void LacoDoAgente::tratar_sinal(const transport::evento::Error& e) {
  if (e.code == proto::ErrorCode::UnknownSession && estado_.passe) {
    QOR_LOG_INFO(kAlvoAgente, "a sessão a retomar não existe mais", log::campo("detail", e.detail));
    estado_.passe.reset();
    return;
  }
  QOR_LOG_WARN(kAlvoAgente, "o servidor recusou algo", log::campo("code", nome_do_codigo(e.code)),
               log::campo("detail", e.detail));
}

std::expected<SessaoHospedada, std::string> LacoDoAgente::hospedar(std::uint64_t sessao, proto::PeerId viewer) {
  PedidoAceito p{estado_.transportes, estado_.codecs, sessao, std::nullopt, viewer, estado_.politicas,
                       Aprovacao::Ninguem};
  return hospedar_sessao(meios_.hospedagem, std::move(p), sinalizacao_, *estado_.ajustes, *estado_.credencial,
                         estado_.trilha);
}

void LacoDoAgente::reiniciar(std::uint64_t sessao, proto::PeerId outro) {
  if (estado_.sessao) {
    estado_.sessao->parar();
    estado_.sessao.reset();
  }
  auto nova = hospedar(sessao, outro);
  if (!nova) {
    QOR_LOG_ERROR(kAlvoAgente, "não consegui retomar a sessão", log::campo("erro", nova.error()));
    esvaziar_vaga();
    return;
  }
  QOR_LOG_INFO(kAlvoAgente, "sessão retomada pelo agente", log::campo("outro", outro.valor()));
  colocar_na_vaga(std::move(*nova));
}

void LacoDoAgente::colocar_na_vaga(SessaoHospedada s) {
  if (estado_.sessao) estado_.sessao->parar();
  estado_.sessao = std::move(s);
  estado_.suspensa = false;
  ouvir_a_sessao();
  marcar_sessao_em_curso(true);
}

void LacoDoAgente::esvaziar_vaga() {
  if (estado_.sessao) estado_.sessao->parar();
  estado_.sessao.reset();
  estado_.suspensa = false;
  estado_.origem.reset();
  marcar_sessao_em_curso(false);
}

void LacoDoAgente::fim_da_sessao() {
  if (!estado_.sessao) return;
  auto fim = estado_.sessao->tarefa.tomar_fim();
  if (!fim) return;  // a wake-up that outlived its session
  estado_.sessao.reset();
  estado_.suspensa = false;
  marcar_sessao_em_curso(false);
  auto origem = std::move(estado_.origem);
  estado_.origem.reset();
  auto agora = meios_.relogio->agora();

  if (std::holds_alternative<FimDaSessao::Normal>(fim->v)) {
    if (origem) {
      estado_.bloqueio.limpar(*origem);
      estado_.bloqueio.purgar(agora);
    }
    QOR_LOG_INFO(kAlvoAgente, "sessão encerrada");
    return;
  }
  if (auto* erro = std::get_if<host::ErroDoHost>(&fim->v)) {
    if (origem) {
      if (senha_errada(*erro)) {
        auto estado = estado_.bloqueio.registrar_falha(*origem, agora);
        if (auto* b = std::get_if<session::Bloqueada>(&estado))
          QOR_LOG_WARN(kAlvoAgente, "origem trancada por senha errada", log::campo("origem", *origem),
                       log::campo("restante_s", segundos_inteiros(b->restante)));
      }
      estado_.bloqueio.purgar(agora);
    }
    QOR_LOG_WARN(kAlvoAgente, "sessão encerrada com erro", log::campo("erro", *erro));
    return;
  }
  QOR_LOG_ERROR(kAlvoAgente, "a sessão entrou em pânico",
                log::campo("erro", std::get<FimDaSessao::Panico>(fim->v).texto));
}

}  // namespace agente

asio::awaitable<void> laco_de_sessoes_do_agente(MeiosDoAgente& meios, EstadoDoAgente& estado,
                                                transport::Sinalizacao sinalizacao,
                                                transport::ReceptorDeSinalizacao eventos) {
  auto ex = co_await asio::this_coro::executor;
  // No structured bindings in a coroutine (g++ 12).
  auto canal = criar_canal<EventoDoLaco>(ex);
  auto& rx = canal.second;
  LacoDoAgente laco(meios, estado, std::move(sinalizacao), canal.first);
  auto repasse =
      Tarefa::iniciar(ex, repassar_sinalizacao(std::move(eventos), std::move(canal.first)), "sinalização do agente");
  laco.ouvir_a_sessao();
  laco.apresentar_passe();
  for (;;) {
    auto evento = co_await rx.receber();
    if (!evento) break;
    if (!laco.tratar(std::move(*evento))) break;
  }
  // An end still unread stays in the task handle for the next connection.
  laco.parar_de_ouvir();
}

}  // namespace qor::app
