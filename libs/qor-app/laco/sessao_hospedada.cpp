// The hosted session from the loop's side: its start, its reports and end,
// the screens' commands for it, suspension, the two kinds of resume, and the
// resume pass kept across a lost signalling connection.
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "qor-app/laco/estado_do_laco.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-base/log.hpp"

namespace qor::app::laco {

namespace {

// The viewer failed the password proof, or the channel was tampered with.
bool senha_errada(const FimDaSessao& fim) {
  auto* erro = std::get_if<host::ErroDoHost>(&fim.v);
  if (!erro) return false;
  auto* t = std::get_if<host::ErroDoHost::Transporte>(&erro->v);
  return t && (t->erro.eh<transport::erro::SenhaIncorreta>() || t->erro.eh<transport::erro::HandshakeInvalido>());
}

std::int64_t segundos_inteiros(std::chrono::nanoseconds d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

bool Laco::hospedar(std::vector<proto::TransportKind> transportes, std::vector<proto::CodecKind> codecs,
                    proto::SessionId sessao, proto::PeerId outro, std::optional<proto::Politicas> politicas,
                    Aprovacao aprovacao) {
  PedidoAceito pedido{.transportes = transportes,
                            .codecs = codecs,
                            .sessao = sessao.valor,
                            .eventos = escopo_->eventos_da_sessao,
                            .viewer = outro,
                            .politicas = politicas,
                            .aprovacao = aprovacao};
  auto resultado = hospedar_sessao(meios_, std::move(pedido), conexao_->sinal, *a_.ajustes, *a_.credencial, a_.trilha);
  if (!resultado) {
    falha(std::move(resultado.error()));
    return false;
  }
  std::uint64_t serial = ++contador_;
  resultado->tarefa.avisar(
      [destino = entrada_, serial]() mutable { destino.tentar_enviar(interno::FimDaSessao{serial}); });
  escopo_->sessao.emplace(SessaoSegura{std::move(*resultado), serial});
  escopo_->transportes = std::move(transportes);
  escopo_->codecs = std::move(codecs);
  escopo_->politicas_da_sessao = politicas;
  escopo_->aprovacao = aprovacao;
  return true;
}

void Laco::parar_sessao() {
  if (!escopo_ || !escopo_->sessao) return;
  SessaoSegura s = std::move(*escopo_->sessao);
  escopo_->sessao.reset();
  s.sessao.parar();
}

bool Laco::segura(proto::SessionId sessao) const {
  return escopo_->sessao && escopo_->sessao->sessao.sessao == sessao.valor;
}

void Laco::fim_da_sessao(interno::FimDaSessao& aviso) {
  if (!escopo_->sessao || escopo_->sessao->serial != aviso.serial) return;
  auto fim = escopo_->sessao->sessao.tarefa.tomar_fim();
  if (!fim) return;
  escopo_->sessao.reset();
  escopo_->suspensa_desde.reset();
  auto origem = std::exchange(escopo_->origem_da_sessao, std::nullopt);
  const bool panico = std::holds_alternative<FimDaSessao::Panico>(fim->v);
  if (origem && !panico) {
    auto agora = relogio().agora();
    if (std::holds_alternative<FimDaSessao::Normal>(fim->v)) {
      escopo_->bloqueio.limpar(*origem);
    } else if (senha_errada(*fim)) {
      auto estado = escopo_->bloqueio.registrar_falha(*origem, agora);
      if (auto* b = std::get_if<session::Bloqueada>(&estado)) {
        std::int64_t restante = segundos_inteiros(b->restante);
        QOR_LOG_WARN(kAlvo, "origem trancada por senha errada", log::campo("origem", *origem),
                     log::campo("restante_s", restante));
        falha(fmt::format("{} errou a senha vezes demais e ficou bloqueado por {} s", *origem, restante));
      }
    }
    escopo_->bloqueio.purgar(agora);
  }
  if (auto* p = std::get_if<FimDaSessao::Panico>(&fim->v))
    QOR_LOG_ERROR(kAlvo, "a sessão entrou em pânico", log::campo("erro", p->texto));
  else if (auto* erro = std::get_if<host::ErroDoHost>(&fim->v))
    QOR_LOG_WARN(kAlvo, "sessão encerrada com erro", log::campo("erro", erro->texto()));
  emitir(evento_da_janela::SessaoHospedadaEncerrada{});
  status("sessão encerrada");
}

void Laco::comando_da_sessao(ComandoDaJanela& comando) {
  using namespace comando_da_janela;
  auto* s = escopo_->sessao ? &escopo_->sessao->sessao : nullptr;
  if (auto* chat = std::get_if<ChatParaQuemAcessa>(&comando)) {
    if (s && s->chat) (void)s->chat->tentar_enviar(std::move(chat->texto));
  } else if (auto* envio = std::get_if<EnviarArquivoParaQuemAcessa>(&comando)) {
    if (s && s->arquivos)
      (void)s->arquivos->tentar_enviar(host::ComandoDeTransferencia{host::ComandoDeTransferencia::Enviar{envio->caminho}});
  } else if (auto* cancelar = std::get_if<CancelarTransferenciaHospedada>(&comando)) {
    if (s && s->arquivos)
      (void)s->arquivos->tentar_enviar(host::ComandoDeTransferencia{host::ComandoDeTransferencia::Cancelar{cancelar->id}});
  } else if (std::holds_alternative<EncerrarSessaoHospedada>(comando)) {
    if (!s) return;
    parar_sessao();
    emitir(evento_da_janela::SessaoHospedadaEncerrada{});
    status("você encerrou a sessão");
  }
}

void Laco::sessao_fechada(proto::SessionId sessao) {
  if (!segura(sessao)) return;
  parar_sessao();
  emitir(evento_da_janela::SessaoHospedadaEncerrada{});
  status("sessão encerrada");
}

void Laco::sessao_suspensa(transport::evento::SessionSuspended& e) {
  if (!segura(e.session)) return;
  escopo_->suspensa_desde = relogio().agora();
  QOR_LOG_INFO(kAlvo, "o outro lado caiu; aguardando a retomada", log::campo("session", e.session.valor),
               log::campo("segundos", e.segundos));
  status(fmt::format("{} ({}s)", traduzir("o outro lado perdeu a sinalização; a sessão segue"), e.segundos));
}

void Laco::reiniciar_sessao(std::vector<proto::TransportKind> transportes, proto::SessionId sessao,
                            proto::PeerId outro) {
  std::vector<proto::CodecKind> codecs = escopo_->codecs;
  if (!hospedar(std::move(transportes), std::move(codecs), sessao, outro, escopo_->politicas_da_sessao,
                escopo_->aprovacao)) {
    emitir(evento_da_janela::SessaoHospedadaEncerrada{});
    return;
  }
  QOR_LOG_INFO(kAlvo, "sessão retomada pela janela", log::campo("outro", outro.valor()));
  emitir(evento_da_janela::SessaoHospedadaIniciada{outro});
}

void Laco::retomada(transport::evento::Resumed& e) {
  escopo_->suspensa_desde.reset();
  auto passe = std::exchange(escopo_->passe, std::nullopt);
  std::vector<proto::TransportKind> transportes;
  if (passe && passe->sessao == e.session.valor) transportes = passe->transportes;
  if (segura(e.session)) {
    QOR_LOG_INFO(kAlvo, "a sinalização voltou e a mídia nunca caiu; nada a refazer",
                 log::campo("session", e.session.valor));
    status(std::string(traduzir("a conexão com o servidor voltou; a sessão nunca parou")));
    return;
  }
  parar_sessao();
  reiniciar_sessao(std::move(transportes), e.session, e.outro);
  if (segura(e.session)) status("sessão retomada");
}

void Laco::outro_lado_voltou(transport::evento::PeerResumed& e) {
  escopo_->suspensa_desde.reset();
  if (!segura(e.session)) {
    QOR_LOG_WARN(kAlvo, "retomada de uma sessão que não é a nossa; ignorando", log::campo("session", e.session.valor));
    return;
  }
  parar_sessao();
  status("o outro lado voltou; refazendo a conexão");
  std::vector<proto::TransportKind> transportes = escopo_->transportes;
  reiniciar_sessao(std::move(transportes), e.session, e.outro);
  if (segura(e.session)) status("conexão retomada");
}

void Laco::sessao_a_retomar_nao_existe(const transport::evento::Error& e) {
  QOR_LOG_INFO(kAlvo, "a sessão a retomar não existe mais", log::campo("detail", e.detail));
  escopo_->passe.reset();
  // A session still held ends for the screens when its task ends.
  if (!escopo_->sessao) emitir(evento_da_janela::SessaoHospedadaEncerrada{});
  status("a sessão anterior não pôde ser retomada");
}

void Laco::sinalizacao_caiu_com_sessao() {
  std::uint64_t sessao = escopo_->sessao->sessao.sessao;
  auto token = conexao_->sinal.token_de_retomada(proto::SessionId{sessao});
  if (token)
    escopo_->passe = PasseDeRetomada{std::move(*token), sessao, escopo_->transportes};
  else
    escopo_->passe.reset();
  QOR_LOG_INFO(kAlvo, "a sinalização caiu; a sessão de mídia continua no ar", log::campo("session", sessao));
  status(std::string(traduzir("a conexão com o servidor caiu; a sessão em curso continua")));
}

}  // namespace qor::app::laco
