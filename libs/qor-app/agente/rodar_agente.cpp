#include "qor-app/agente/rodar_agente.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include <boost/asio/this_coro.hpp>

#include "qor-app/agente/laco_de_sessoes.hpp"
#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/armazenamento/credencial.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/tela/inicio.hpp"
#include "qor-base/log.hpp"
#include "qor-base/sinal.hpp"
#include "qor-base/tarefa.hpp"

namespace qor::app {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kCapacidadeDaTrilha = 500;
constexpr auto kPausaDoAjudante = std::chrono::seconds(5);

std::shared_ptr<host::TrilhaCompartilhada> trilha_do_agente() {
  auto caminho = caminho_da_auditoria();
  if (!caminho) {
    QOR_LOG_WARN(kAlvoAgente, "sem caminho de auditoria; a trilha do agente será só em memória");
    return std::make_shared<host::TrilhaCompartilhada>(session::TrilhaAuditoria::em_memoria(kCapacidadeDaTrilha));
  }
  std::error_code ec;
  std::filesystem::create_directories(caminho->parent_path(), ec);
  QOR_LOG_INFO(kAlvoAgente, "auditoria do agente em disco", log::campo("arquivo", caminho->string()));
  return std::make_shared<host::TrilhaCompartilhada>(
      session::TrilhaAuditoria::com_arquivo(kCapacidadeDaTrilha, *caminho));
}

asio::awaitable<transport::ResultadoDaSinalizacao> abrir_do_cliente(std::string url, proto::PeerId id,
                                                                    std::optional<proto::TextoSecreto> token,
                                                                    std::optional<std::filesystem::path> cert) {
  co_return co_await transport::abrir_sinalizacao(id, std::move(url), std::move(cert), std::move(token));
}

// Until the process is ended: the agent without a credential serves only
// the helper.
asio::awaitable<void> para_sempre() {
  Sinal nunca(co_await asio::this_coro::executor);
  co_await nunca.esperar();
}

}  // namespace

std::chrono::seconds espera_de_reconexao(std::uint32_t tentativas) {
  auto expoente = std::min<std::uint32_t>(tentativas == 0 ? 0 : tentativas - 1, 31);
  return std::chrono::seconds(std::min<std::uint64_t>(std::uint64_t{1} << expoente, 30));
}

asio::awaitable<void> manter_ajudante(ServirAjudante servir, transport::RelogioDeEspera* relogio) {
  for (;;) {
    auto r = co_await servir();
    if (r) co_return;
    QOR_LOG_ERROR(kAlvoAgente,
                  "o ajudante não subiu; tentando de novo em 5s (sem ele a janela não alcança a tela de bloqueio nem o "
                  "UAC)",
                  log::campo("erro", r.error()));
    bool dormiu = co_await relogio->dormir(kPausaDoAjudante);
    if (!dormiu) co_return;
  }
}

asio::awaitable<std::expected<void, std::string>> rodar_agente(MeiosDoAgente meios) {
  auto ex = co_await asio::this_coro::executor;
  if (!meios.abrir) meios.abrir = abrir_do_cliente;

  // A marker left by an agent that died in a session goes.
  marcar_sessao_em_curso(false);
  if (meios.servir_ajudante) iniciar_destacada(ex, manter_ajudante(meios.servir_ajudante, meios.relogio), "ajudante");

  auto id = id_da_maquina();
  if (!id) co_return std::unexpected(std::string(kErroSemId));

  auto carregada = carregar_credencial(*id);
  if (!carregada) {
    QOR_LOG_INFO(kAlvoAgente,
                 "sem credencial de acesso não-assistido: o agente segue APENAS como ajudante do desktop (a janela "
                 "hospeda; a máquina não aceita conexão com ninguém logado)");
    co_await para_sempre();
    co_return std::expected<void, std::string>{};
  }
  auto credencial = std::make_shared<CredencialDoHost>(std::move(carregada));
  std::string url = ler_servidor().value_or(kServidorPadrao);
  auto trilha = trilha_do_agente();
  auto ajustes = std::make_shared<AjustesCompartilhados>(ajustes_do_agente());
  QOR_LOG_INFO(kAlvoAgente, "agente no ar (acesso não-assistido)", log::campo("id", id->formatado()),
               log::campo("url", url));

  EstadoDoAgente estado(std::move(credencial), std::move(ajustes), std::move(trilha));
  std::uint32_t tentativas = 0;
  for (;;) {
    std::optional<proto::TextoSecreto> token;
    if (auto conta = ler_conta()) token = conta->token;
    auto cert = ler_cert_confiado();
    auto aberta = co_await meios.abrir(url, *id, std::move(token), std::move(cert));
    if (!aberta) {
      QOR_LOG_WARN(kAlvoAgente, "agente não conseguiu conectar", log::campo("erro", aberta.error()));
    } else {
      tentativas = 0;
      QOR_LOG_INFO(kAlvoAgente, "agente conectado à sinalização",
                   log::campo("id", aberta->first.assigned_id.formatado()));
      auto sinalizacao = std::move(aberta->first);
      auto eventos = std::move(aberta->second);
      co_await laco_de_sessoes_do_agente(meios, estado, std::move(sinalizacao), std::move(eventos));
      QOR_LOG_WARN(kAlvoAgente, "conexão de sinalização caiu; reconectando");
    }
    if (tentativas < std::numeric_limits<std::uint32_t>::max()) ++tentativas;
    bool dormiu = co_await meios.relogio->dormir(espera_de_reconexao(tentativas));
    if (!dormiu) co_return std::expected<void, std::string>{};
  }
}

}  // namespace qor::app
