// The supervisor end to end on this machine: the signalling server as its
// own process, the scripted host, QUIC over loopback.
#include <gtest/gtest.h>

#include "qor-audio/dispositivo/camada_falsa.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-base/testes/exigir.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"
#include "qor-viewer/sessao/supervisionar_sessao.hpp"
#include "qor-viewer/testes/descricao_do_evento.hpp"
#include "qor-viewer/testes/host_roteirizado.hpp"
#include "qor-viewer/testes/laco.hpp"
#include "qor-viewer/testes/log_em_canal.hpp"

namespace qor::viewer {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using signal::testes::ProcessoDoServidor;
using teste::descrever;
using teste::HostRoteirizado;
using Instante = std::chrono::steady_clock::time_point;

constexpr auto kEspera = 60s;

// Tab events until one reads `esperado`; the instant it came, or nothing.
net::awaitable<std::optional<Instante>> esperar_evento(Receptor<EventoDaSessao>& aba, const std::string& esperado,
                                                       std::vector<std::string>& vistos) {
  const auto prazo = std::chrono::steady_clock::now() + kEspera;
  for (;;) {
    auto e = co_await aba.receber_ate(prazo);
    if (!e) co_return std::nullopt;
    vistos.push_back(descrever(*e));
    if (vistos.back() == esperado) co_return std::chrono::steady_clock::now();
  }
}

// Its end (of any kind) arrives on `fim`.
net::awaitable<void> supervisionar(std::string url, Remetente<EventoDaSessao> eventos,
                                   Receptor<proto::InputEvent> input, Receptor<ComandoDaSessao> comandos,
                                   Remetente<bool> fim) {
  AjustesDoSupervisor a;
  a.conexao.quic.aceitar_loopback = true;
  a.conexao.enderecos_locais = {"127.0.0.1"};
  audio::RoteiroDeSomFalso sem_som;
  sem_som.tem_dispositivo = false;
  a.da_rodada.camada = audio::SomFalso::criar(sem_som)->fabrica();
  // Every argument named: g++ 12 destroys a temporary coroutine argument twice.
  std::string senha = "cavalo-bateria";
  std::optional<proto::SegredoPake> segredo;
  std::optional<std::filesystem::path> certificado;
  std::optional<proto::TextoSecreto> token;
  std::optional<std::filesystem::path> pasta = std::filesystem::temp_directory_path();
  FlagDeMudo mudo = std::make_shared<std::atomic<bool>>(false);
  const proto::PeerId host = teste::kIdDoHost;
  auto r = co_await supervisionar_sessao(std::move(url), host, std::move(senha), std::move(segredo),
                                         std::move(certificado), std::move(token), std::move(pasta), std::move(mudo),
                                         std::move(eventos), std::move(input), std::move(comandos), std::move(a));
  fim.tentar_enviar(r.has_value());
}

TEST(SupervisorNoLoopback, MensagensNosDoisSentidosEAposAQuedaARetomadaRecusadaViraPedidoNovo) {
  ProcessoDoServidor servidor;
  ASSERT_FALSE(servidor.linha.empty());
  const std::string url = servidor.campo("escutando ");
  teste::Laco laco;
  teste::LogEmCanal log(laco.executor(), "warn,qor_viewer=info");
  std::vector<std::string> vistos;
  laco.executar([&]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    HostRoteirizado host;
    const teste::RoteiroDoHost roteiro{url, "cavalo-bateria"};
    bool registrado = co_await host.iniciar(ex, roteiro);
    QOR_CO_EXIGIR(registrado);
    auto aba = criar_canal<EventoDaSessao>(ex, LimiteDeCanal{256});
    auto input = criar_canal<proto::InputEvent>(ex);
    auto comandos = criar_canal<ComandoDaSessao>(ex);
    auto fim = criar_canal<bool>(ex);
    std::string destino = url;
    auto tarefa = Tarefa::iniciar(ex,
                                  supervisionar(std::move(destino), std::move(aba.first), std::move(input.second),
                                                std::move(comandos.second), std::move(fim.first)),
                                  "supervisor");

    const std::string ativa = "ativa", inativa = "inativa", eco = "chat: olá do viewer",
                      tentativa = "situação: conexão perdida; reconectando… (tentativa 1)",
                      pedido_novo = "situação: não deu para retomar; pedindo conexão de novo";
    auto primeira = co_await esperar_evento(aba.second, ativa, vistos);
    QOR_CO_EXIGIR(primeira.has_value());
    comandos.first.tentar_enviar(comando_da_sessao::Chat{"olá do viewer"});
    auto ida_e_volta = co_await esperar_evento(aba.second, eco, vistos);
    QOR_CO_EXIGIR(ida_e_volta.has_value());

    QOR_CO_EXIGIR(host.derrubar_transporte());
    auto caiu = co_await esperar_evento(aba.second, inativa, vistos);
    QOR_CO_EXIGIR(caiu.has_value());
    auto primeira_tentativa = co_await esperar_evento(aba.second, tentativa, vistos);
    EXPECT_TRUE(primeira_tentativa.has_value());
    auto sem_retomada = co_await esperar_evento(aba.second, pedido_novo, vistos);
    QOR_CO_EXIGIR(sem_retomada.has_value());
    EXPECT_GE(*sem_retomada - *caiu, 950ms) << "a primeira tentativa espera 1 s";
    auto de_novo = co_await esperar_evento(aba.second, ativa, vistos);
    QOR_CO_EXIGIR(de_novo.has_value());
    comandos.first.tentar_enviar(comando_da_sessao::Chat{"olá do viewer"});
    auto segunda_volta = co_await esperar_evento(aba.second, eco, vistos);
    EXPECT_TRUE(segunda_volta.has_value());
    // Reads what the host saw so far.
    co_await host.esperar("nada com este texto", 1s);
    EXPECT_EQ(host.vistas("pedido transportes="), 2u) << "o host foi pedido de novo";
    // Cancelled, the supervisor leaves the round in order and ends.
    tarefa.cancelar();
    const auto prazo = std::chrono::steady_clock::now() + kEspera;
    auto terminou = co_await fim.second.receber_ate(prazo);
    EXPECT_TRUE(terminou.has_value()) << "o supervisor cancelado não terminou";
  });
  std::string sequencia;
  for (const auto& v : vistos) sequencia += v + "\n";
  EXPECT_EQ(log.com("a sessão não existe mais; abrindo sessão nova"), 1u) << sequencia;
  EXPECT_EQ(log.com("sessão caiu"), 1u) << sequencia;
}

TEST(SupervisorNoLoopback, PeloWebRtcAsMensagensVaoEVoltamEOCanceladoTermina) {
  ProcessoDoServidor servidor;
  ASSERT_FALSE(servidor.linha.empty());
  const std::string url = servidor.campo("escutando ");
  teste::Laco laco;
  teste::LogEmCanal log(laco.executor(), "warn,qor_viewer=info");
  std::vector<std::string> vistos;
  laco.executar([&]() -> net::awaitable<void> {
    auto ex = co_await net::this_coro::executor;
    HostRoteirizado host;
    teste::RoteiroDoHost roteiro{url, "cavalo-bateria"};
    roteiro.desistir_do_quic = true;
    bool registrado = co_await host.iniciar(ex, roteiro);
    QOR_CO_EXIGIR(registrado);
    auto aba = criar_canal<EventoDaSessao>(ex, LimiteDeCanal{256});
    auto input = criar_canal<proto::InputEvent>(ex);
    auto comandos = criar_canal<ComandoDaSessao>(ex);
    auto fim = criar_canal<bool>(ex);
    std::string destino = url;
    auto tarefa = Tarefa::iniciar(ex,
                                  supervisionar(std::move(destino), std::move(aba.first), std::move(input.second),
                                                std::move(comandos.second), std::move(fim.first)),
                                  "supervisor");
    const std::string ativa = "ativa", eco = "chat: pelo WebRTC";
    auto primeira = co_await esperar_evento(aba.second, ativa, vistos);
    QOR_CO_EXIGIR(primeira.has_value());
    comandos.first.tentar_enviar(comando_da_sessao::Chat{"pelo WebRTC"});
    auto volta = co_await esperar_evento(aba.second, eco, vistos);
    EXPECT_TRUE(volta.has_value());
    tarefa.cancelar();
    const auto prazo = std::chrono::steady_clock::now() + kEspera;
    auto terminou = co_await fim.second.receber_ate(prazo);
    EXPECT_TRUE(terminou.has_value()) << "o supervisor cancelado não terminou";
  });
  EXPECT_EQ(log.com("autenticado; sessão estabelecida"), 1u) << "pelo WebRTC";
}

}  // namespace
}  // namespace qor::viewer
