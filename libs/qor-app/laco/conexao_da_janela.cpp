// The window's signalling connection: connecting, the retry wait, the lost
// connection and the server's errors; enrolment, login and the resume pass.
#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/armazenamento/credencial.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/janela/ajudantes.hpp"
#include "qor-app/laco/estado_do_laco.hpp"
#include "qor-app/laco/servico_em_execucao.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-auth/segredos.hpp"
#include "qor-base/log.hpp"
#include "qor-proto/endereco.hpp"
#include "qor-proto/segredo_pake.hpp"
#include "qor-transport/sinalizacao/sinalizacao_url.hpp"

namespace qor::app::laco {

namespace {

boost::asio::awaitable<void> ler_sinalizacao(transport::ReceptorDeSinalizacao eventos, Remetente<EventoDoLaco> destino,
                                             std::uint64_t conexao, std::shared_ptr<Sinal> fechada) {
  while (auto evento = co_await eventos.receber())
    if (destino.tentar_enviar(interno::DaSinalizacao{conexao, std::move(*evento)}) != ResultadoDoEnvio::Enviado)
      break;
  destino.tentar_enviar(interno::SinalizacaoFechada{conexao});
  fechada->notificar();
}

// A token travels over plain ws:// only to this machine or to the window's
// own local server; elsewhere it would cross the network in the clear.
bool token_pode_ir(const std::string& url, bool local) {
  if (local) return true;
  auto u = transport::ler_url_de_sinalizacao(url);
  if (!u) return true;  // the connect fails on the URL itself
  if (u->tls || u->host == "localhost") return true;
  auto ip = proto::EnderecoIp::from_str(u->host);
  if (!ip) return false;
  if (ip->eh_v4()) return ip->octetos_v4()[0] == 127;
  static constexpr std::array<std::uint8_t, 16> kLoopbackV6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return ip->bytes_v6() == kLoopbackV6;
}

constexpr std::uint32_t kMaximoDeTentativas = 0xFFFFFFFFu;
constexpr std::uint64_t kEsperaMaxima = 30;

}  // namespace

std::optional<proto::TextoSecreto> chave_guardada() {
  if (auto conta = ler_conta()) return std::move(conta->token);
  if (auto chave = ler_chave()) return proto::TextoSecreto(std::move(*chave));
  return std::nullopt;
}

boost::asio::awaitable<bool> Laco::tentar_conectar() {
  status(fmt::format("conectando a {}…", escopo_->url));
  std::optional<proto::TextoSecreto> token = chave_guardada();
  if (token && !token_pode_ir(escopo_->url, escopo_->local)) {
    if (!escopo_->avisou_token)
      QOR_LOG_WARN(kAlvo, "servidor sem TLS fora desta máquina: conectando sem a chave nem o login da conta",
                   log::campo("url", escopo_->url));
    escopo_->avisou_token = true;
    token.reset();
  }
  const bool apresentou_token = token.has_value();
  std::optional<std::filesystem::path> certificado = ler_cert_confiado();
  std::optional<proto::PeerId> desejado = id_da_maquina();
  if (desejado && servico_em_execucao() && carregar_credencial(*desejado)) {
    QOR_LOG_INFO(kAlvo, "serviço no ar e com credencial: a janela não reivindica o ID");
    desejado.reset();
  }

  // The server refuses a hello for an ID still online: the old connection
  // goes first.
  co_await fechar_conexao();
  transport::OpcoesDeSinalizacao opcoes;
  opcoes.servidor_local = escopo_->local;
  std::string url = escopo_->url;
  auto resultado = co_await transport::abrir_sinalizacao(desejado, url, certificado, std::move(token), opcoes);
  if (!resultado) {
    QOR_LOG_WARN(kAlvo, "falha ao conectar à sinalização", log::campo("erro", resultado.error().texto()));
    std::string texto = fmt::format("falha ao conectar: {}", resultado.error().texto());
    if (escopo_->tentativas == 0)
      falha(std::move(texto));
    else
      status(std::move(texto));
    co_return false;
  }

  escopo_->tentativas = 0;
  std::uint64_t numero = ++contador_;
  auto fechada = std::make_shared<Sinal>(executor_);
  Tarefa leitor = Tarefa::iniciar(executor_, ler_sinalizacao(std::move(resultado->second), entrada_, numero, fechada),
                                  "sinalização da janela");
  conexao_.emplace(ConexaoAtual{std::move(resultado->first), numero, std::move(leitor), std::move(fechada)});
  const transport::Sinalizacao& s = conexao_->sinal;
  QOR_LOG_INFO(kAlvo, "janela conectada à sinalização", log::campo("id", s.assigned_id.formatado()),
               log::campo("url", escopo_->url));
  emitir(evento_da_janela::Registrado{s.assigned_id});
  pedir_implantacao();
  apresentar_passe();
  emitir(evento_da_janela::PoliticasDaOrganizacao{s.politicas});
  emitir(evento_da_janela::ExigeConta{s.exige_conta});
  // The embedded server keeps no accounts: its "not authenticated" says
  // nothing about the saved account, which the screens would delete.
  if (!s.autenticado && apresentou_token && !escopo_->local) emitir(evento_da_janela::CredencialRecusada{});
  if (a_.politicas) a_.politicas->substituir(s.politicas);
  pedido_.reset();
  co_return true;
}

boost::asio::awaitable<void> Laco::fechar_conexao() {
  if (!conexao_) co_return;
  conexao_->sinal.encerrar();
  std::shared_ptr<Sinal> fechada = conexao_->fechada;
  auto prazo = std::chrono::steady_clock::now() + a_.servicos.prazo_do_fechamento;
  co_await fechada->esperar_ate(prazo);
  conexao_.reset();
}

boost::asio::awaitable<AposEspera> Laco::esperar_para_tentar() {
  if (escopo_->tentativas < kMaximoDeTentativas) ++escopo_->tentativas;
  std::uint32_t n = escopo_->tentativas - 1;
  std::uint64_t segundos = std::min<std::uint64_t>(std::uint64_t{1} << std::min<std::uint32_t>(n, 31), kEsperaMaxima);
  status(fmt::format("sem conexão com o servidor; tentando de novo em {}s…", segundos));

  std::uint64_t serial = ++contador_;
  std::function<void()> vencer = [destino = entrada_, serial]() mutable {
    destino.tentar_enviar(interno::FimDaEspera{serial});
  };
  transport::RelogioDeEspera::Duracao duracao = std::chrono::seconds(segundos);
  Tarefa espera = Tarefa::iniciar(executor_, transport::avisar_apos(relogio_, duracao, std::move(vencer)),
                                  "espera para reconectar");
  for (;;) {
    EventoDoLaco evento = co_await proximo();
    if (auto* fim = std::get_if<interno::FimDaEspera>(&evento)) {
      if (fim->serial == serial) co_return AposEspera::Tentar;
      continue;
    }
    if (std::holds_alternative<interno::ComandosFechados>(evento)) {
      parar_sessao();
      co_return AposEspera::Fim;
    }
    if (auto* s = std::get_if<interno::DaSessao>(&evento)) {
      if (s->escopo == escopo_->numero) escopo_->adiados.push_back(std::move(evento));
      continue;
    }
    if (std::holds_alternative<interno::FimDaSessao>(evento)) {
      escopo_->adiados.push_back(std::move(evento));
      continue;
    }
    auto* c = std::get_if<interno::Comando>(&evento);
    if (!c) continue;
    using namespace comando_da_janela;
    if (auto* conectar = std::get_if<Conectar>(&c->comando)) {
      escopo_->url = std::move(conectar->servidor);
      escopo_->local = false;
      escopo_->tentativas = 0;
    } else if (auto* rede = std::get_if<RedeLocal>(&c->comando)) {
      std::uint16_t porta = rede->porta;
      auto url = co_await subir_rede_local(porta);
      if (url) {
        escopo_->url = std::move(*url);
        escopo_->local = true;
        escopo_->tentativas = 0;
      }
    } else if (auto* aba = std::get_if<AbrirSessao>(&c->comando)) {
      abrir_conexao_de_viewer(std::move(*aba));
    } else if (std::holds_alternative<Desconectar>(c->comando)) {
      // Letting go of a session that survived the drop would leave someone
      // controlling this machine with nobody told: it ends here.
      if (escopo_->sessao) {
        parar_sessao();
        emitir(evento_da_janela::SessaoHospedadaEncerrada{});
      }
      emitir(evento_da_janela::Desconectado{});
      co_return AposEspera::Ocioso;
    }
    co_return AposEspera::Tentar;
  }
}

void Laco::conexao_perdida() {
  if (escopo_->sessao) sinalizacao_caiu_com_sessao();
  if (pedido_) pedido_perdido_com_a_conexao();
  emitir_desconectado(escopo_->sessao.has_value());
}

void Laco::erro_do_servidor(const transport::evento::Error& e) {
  QOR_LOG_WARN(kAlvo, "o servidor recusou algo",
               log::campo("code", json::Nomes<proto::ErrorCode>::nomes[static_cast<std::size_t>(e.code)]),
               log::campo("detail", e.detail));
  falha(e.detail);
}

void Laco::pedir_implantacao() {
  auto registro = ler_implantacao();
  if (!registro) return;
  auto pedido = conexao_->sinal.implantar(registro->token, nome_da_maquina());
  if (!pedido) QOR_LOG_WARN(kAlvo, "nao consegui pedir a implantacao", log::campo("erro", pedido.error().texto()));
}

void Laco::apresentar_passe() {
  if (!escopo_->passe) return;
  QOR_LOG_INFO(kAlvo, "apresentando o passe de retomada", log::campo("session", escopo_->passe->sessao));
  auto pedido = conexao_->sinal.retomar(proto::SessionId{escopo_->passe->sessao}, escopo_->passe->token);
  if (!pedido) QOR_LOG_WARN(kAlvo, "não consegui pedir a retomada", log::campo("erro", pedido.error().texto()));
}

void Laco::implantada(transport::evento::Implantada& e) {
  if (auto registro = ler_implantacao()) {
    if (auto segredo_org = proto::segredo_de_hex(registro->segredo_org_hex.texto())) {
      proto::PeerId id = conexao_->sinal.assigned_id;
      proto::SegredoPake derivado = auth::segredo_da_organizacao(segredo_org->bytes(), id);
      if (gravar_credencial_da_organizacao(derivado, id) && a_.credencial) {
        a_.credencial->substituir(CredencialCarregada{derivado.clonar(), proto::OrigemDaCredencial::Organizacao});
        QOR_LOG_INFO(kAlvo, "acesso da organizacao habilitado nesta maquina");
      }
    }
  }
  apagar_implantacao();
  emitir(evento_da_janela::OrganizacaoVinculada{std::move(e.organizacao)});
}

void Laco::entrar(comando_da_janela::EntrarNaConta& c) {
  auto pedido = conexao_->sinal.entrar(std::move(c.email), std::move(c.senha), nome_da_maquina());
  if (!pedido) falha(fmt::format("não consegui enviar o login: {}", pedido.error().texto()));
}

}  // namespace qor::app::laco
