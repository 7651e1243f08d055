#include "qor-viewer/sessao/supervisionar_sessao.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "qor-base/testes/captura_de_log.hpp"
#include "qor-transport/testes/relogio_falso.hpp"
#include "qor-viewer/testes/canal_em_memoria.hpp"
#include "qor-viewer/testes/descricao_do_evento.hpp"
#include "qor-viewer/testes/sinalizacao_sem_servidor.hpp"

namespace qor::viewer {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using transport::testes::RelogioFalso;
using transport::testes::rodar_com_relogio_falso;
using Duracao = std::chrono::steady_clock::duration;
using teste::descrever;
namespace ev = evento_da_sessao;

const proto::PeerId kHost = *proto::PeerId::novo(987654321);
constexpr proto::SessionId kSessao{41};

// An authenticated connection that goes nowhere; the server issued a resume
// token for it unless `com_token` is false.
ConexaoEstabelecida conexao_falsa(const net::any_io_executor& ex, bool com_token) {
  std::optional<std::pair<proto::SessionId, std::string>> token;
  if (com_token) token.emplace(kSessao, "token-de-retomada");
  auto s = teste::sinalizacao_sem_servidor(ex, token);
  auto canais = teste::par_de_canais(ex);
  return ConexaoEstabelecida{std::move(s.first),
                             "fp-host",
                             "fp-viewer",
                             std::move(canais.first),
                             criar_canal<transport::QuadroRecebido>(ex).second,
                             criar_canal<transport::AudioRecebido>(ex).second,
                             std::shared_ptr<transport::SessaoQuic>{},
                             std::nullopt,
                             kSessao,
                             kHost};
}

ErroDoViewer erro_do_servidor(std::string code) {
  return ErroDoViewer(transport::ErroDeTransporte(transport::erro::ErroDoServidor{std::move(code), ""}));
}
const ErroDoViewer kSemResposta = ErroDoViewer(erro_do_viewer::SemResposta{120s});
const ErroDoViewer kSenhaErrada = ErroDoViewer(transport::ErroDeTransporte(transport::erro::SenhaIncorreta{}));

// What a connection attempt gives: a connection (with or without a resume
// token) or an error.
struct Tentativa {
  std::optional<ErroDoViewer> erro;
  bool com_token = true;
};
// How a round ends; `antes` runs as it ends (the tab typing during the drop).
struct Rodada {
  bool caiu = true;
  std::optional<std::string> motivo;
  std::function<void()> antes;
};

struct Roteiro {
  std::deque<Tentativa> tentativas;
  std::deque<Rodada> rodadas;
  // Per attempt: whether it resumed, and at what time.
  std::vector<bool> com_retomada;
  std::vector<std::size_t> na_fila_ao_comecar;  // input per round
};

net::awaitable<std::expected<ConexaoEstabelecida, ErroDoViewer>> tentar(Roteiro& r, bool retomando) {
  auto ex = co_await net::this_coro::executor;
  r.com_retomada.push_back(retomando);
  EXPECT_FALSE(r.tentativas.empty()) << "uma tentativa a mais que o roteiro";
  if (r.tentativas.empty()) co_return std::unexpected(ErroDoViewer(erro_do_viewer::Outro{"fim do roteiro"}));
  Tentativa t = std::move(r.tentativas.front());
  r.tentativas.pop_front();
  if (t.erro) co_return std::unexpected(std::move(*t.erro));
  co_return conexao_falsa(ex, t.com_token);
}

net::awaitable<FimDaRodada> rodada(Roteiro& r, EntradasDaRodada e) {
  r.na_fila_ao_comecar.push_back(e.input_rx ? e.input_rx->na_fila() : 0);
  EXPECT_FALSE(r.rodadas.empty()) << "uma rodada a mais que o roteiro";
  Rodada x = r.rodadas.empty() ? Rodada{false, "fim do roteiro", {}} : std::move(r.rodadas.front());
  if (!r.rodadas.empty()) r.rodadas.pop_front();
  if (x.antes) x.antes();
  FimDaRodada f;
  f.video = EstatisticasDeVideo{};
  f.motivo_do_host = x.motivo;
  f.input_rx = std::move(e.input_rx);
  f.comandos_rx = std::move(e.comandos_rx);
  f.caiu = x.caiu;
  co_return f;
}

struct Resultado {
  std::expected<void, ErroDoViewer> fim;
  std::vector<EventoDaSessao> eventos;
  std::vector<Duracao> pausas;
};

// Runs the supervisor on the script; `tab` gets the tab's input sender.
Resultado supervisionar(Roteiro& roteiro, std::function<void(Remetente<proto::InputEvent>&)> tab = {}) {
  Resultado r{std::expected<void, ErroDoViewer>{}, {}, {}};
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    auto eventos = criar_canal<EventoDaSessao>(ex, LimiteDeCanal{1024});
    auto input = criar_canal<proto::InputEvent>(ex);
    auto comandos = criar_canal<ComandoDaSessao>(ex);
    if (tab) tab(input.first);
    AjustesDoSupervisor a;
    a.relogio = &relogio;
    a.estabelecer = [&](const PedidoDeConexao&, const std::optional<Retomada>& retomada, const AjustesDaConexao&) {
      return tentar(roteiro, retomada.has_value());
    };
    a.rodada = [&](ConexaoDaRodada&&, EntradasDaRodada&& e) { return rodada(roteiro, std::move(e)); };
    // Every argument named: g++ 12 destroys a temporary coroutine argument twice.
    std::string url = "ws://127.0.0.1:1", senha = "senha";
    std::optional<proto::SegredoPake> segredo;
    std::optional<std::filesystem::path> certificado;
    std::optional<proto::TextoSecreto> token;
    std::optional<std::filesystem::path> pasta = std::filesystem::temp_directory_path();
    FlagDeMudo mudo = std::make_shared<std::atomic<bool>>(false);
    r.fim = co_await supervisionar_sessao(std::move(url), kHost, std::move(senha), std::move(segredo),
                                          std::move(certificado), std::move(token), std::move(pasta),
                                          std::move(mudo), std::move(eventos.first), std::move(input.second),
                                          std::move(comandos.second), std::move(a));
    while (auto e = eventos.second.tentar_receber()) r.eventos.push_back(std::move(*e));
    r.pausas = relogio.pedidas;
  });
  return r;
}

std::vector<std::string> descritos(const Resultado& r) {
  std::vector<std::string> v;
  for (const auto& e : r.eventos) v.push_back(descrever(e));
  return v;
}

TEST(SupervisionarSessao, SenhaErradaNaPrimeiraVezDaUmaSituacaoESenhaIncorretaETermina) {
  Roteiro roteiro;
  roteiro.tentativas = {{kSenhaErrada}};
  auto r = supervisionar(roteiro);
  EXPECT_EQ(descritos(r), (std::vector<std::string>{"situação: conectando ao host", "senha incorreta"}));
  EXPECT_FALSE(r.fim);
  EXPECT_TRUE(r.pausas.empty());
  Roteiro outro;
  outro.tentativas = {{kSemResposta}};
  auto f = supervisionar(outro);
  EXPECT_EQ(descritos(f), (std::vector<std::string>{"situação: conectando ao host", "falha: " + kSemResposta.texto()}));
}

TEST(SupervisionarSessao, CincoFalhasSeguidasEsperam124881EAsTentativasVoltamAZero) {
  Roteiro roteiro;
  roteiro.tentativas = {{}, {kSemResposta}, {kSemResposta}, {kSemResposta}, {kSemResposta}, {kSemResposta}, {}, {}};
  roteiro.rodadas = {{true}, {true}, {false, "o host encerrou"}};
  auto r = supervisionar(roteiro);
  EXPECT_TRUE(r.fim);
  EXPECT_EQ(r.pausas, (std::vector<Duracao>{1s, 2s, 4s, 8s, 8s, 8s, 1s}));
  std::vector<std::string> linhas;
  for (const auto& d : descritos(r))
    if (d.find("reconectando") != std::string::npos) linhas.push_back(d);
  ASSERT_EQ(linhas.size(), 7u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(linhas[static_cast<std::size_t>(i)],
              "situação: conexão perdida; reconectando… (tentativa " + std::to_string(i + 1) + ")");
  EXPECT_EQ(linhas[6], "situação: conexão perdida; reconectando… (tentativa 1)");
  EXPECT_EQ(descritos(r).back(), "encerrada: o host encerrou") << "sem reconexão depois do motivo do host";
  // Every attempt after the first resumed the session.
  EXPECT_EQ(roteiro.com_retomada, (std::vector<bool>{false, true, true, true, true, true, true, true}));
}

TEST(SupervisionarSessao, SessaoEsquecidaPeloServidorPedeConexaoNovaSemPausa) {
  Roteiro roteiro;
  roteiro.tentativas = {{}, {erro_do_servidor("unknown_session")}, {}};
  roteiro.rodadas = {{true}, {false, "fim"}};
  auto r = supervisionar(roteiro);
  EXPECT_TRUE(r.fim);
  EXPECT_EQ(r.pausas, (std::vector<Duracao>{1s}));
  EXPECT_EQ(roteiro.com_retomada, (std::vector<bool>{false, true, false}));
  auto d = descritos(r);
  EXPECT_NE(std::find(d.begin(), d.end(), "situação: não deu para retomar; pedindo conexão de novo"), d.end());
}

TEST(SupervisionarSessao, SenhaErradaOuRecusaAoReconectarEncerramASessao) {
  for (const ErroDoViewer& erro : {kSenhaErrada, ErroDoViewer(erro_do_viewer::Recusada{})}) {
    Roteiro roteiro;
    roteiro.tentativas = {{}, {erro}};
    roteiro.rodadas = {{true}};
    auto r = supervisionar(roteiro);
    EXPECT_FALSE(r.fim) << erro.texto();
    EXPECT_EQ(descritos(r).back(), "encerrada: " + erro.texto());
    EXPECT_EQ(roteiro.com_retomada.size(), 2u) << "nenhuma tentativa depois";
  }
}

TEST(SupervisionarSessao, TeclasDigitadasDuranteAQuedaSaoDescartadasComUmaLinha) {
  testes::CapturaDeLog log("qor_viewer=info");
  Remetente<proto::InputEvent>* teclado = nullptr;
  Roteiro roteiro;
  roteiro.tentativas = {{}, {}, {}};
  const proto::InputEvent tecla{proto::InputEvent::Key{}};
  roteiro.rodadas = {{true, std::nullopt, [&] {
                        for (int i = 0; i < 3; ++i) teclado->tentar_enviar(tecla);
                      }},
                     {true},
                     {false, "fim"}};
  auto r = supervisionar(roteiro, [&](Remetente<proto::InputEvent>& tx) { teclado = &tx; });
  EXPECT_TRUE(r.fim);
  EXPECT_EQ(roteiro.na_fila_ao_comecar, (std::vector<std::size_t>{0, 0, 0}));
  EXPECT_EQ(log.com("entrada digitada durante a queda: descartada"), 1u);
  EXPECT_EQ(log.com("descartados=3"), 1u);
}

}  // namespace
}  // namespace qor::viewer
