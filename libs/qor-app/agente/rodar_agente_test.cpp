// The agent's start, reconnection waits and helper task, with the
// signalling connection and the helper's server scripted and a fake clock.
#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include "qor-app/agente/rodar_agente.hpp"
#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/armazenamento/credencial.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/tela/inicio.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/captura_de_log.hpp"
#include "qor-app/testes/sessao_roteirizada.hpp"
#include "qor-app/testes/sinalizacao_roteirizada.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-transport/testes/relogio_falso.hpp"

namespace qor::app {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using transport::testes::RelogioFalso;

std::vector<std::chrono::seconds> em_segundos(const std::vector<RelogioFalso::Duracao>& v) {
  std::vector<std::chrono::seconds> s;
  for (auto d : v) s.push_back(std::chrono::duration_cast<std::chrono::seconds>(d));
  return s;
}

TEST(RodarAgente, EsperasEntreTentativasETokenRelidoACadaUma) {
  EXPECT_EQ(espera_de_reconexao(1), 1s);
  EXPECT_EQ(espera_de_reconexao(6), 30s);
  EXPECT_EQ(espera_de_reconexao(4294967295u), 30s);

  testes::AmbienteTemporario amb;
  testes::CapturaDeLog log;
  auto id = id_da_maquina();
  ASSERT_TRUE(id);
  ASSERT_TRUE(gravar_credencial_da_senha("abcdefghijkl", *id));
  testes::AmbienteTemporario::escrever(amb.maquina() / "sessao-em-curso", "1");

  struct Tentativa {
    std::string url;
    std::optional<std::string> token;
  };
  std::vector<Tentativa> tentativas;
  std::vector<RelogioFalso::Duracao> esperas;
  transport::testes::rodar_com_relogio_falso([&](asio::any_io_executor ex, RelogioFalso& relogio) -> asio::awaitable<void> {
    testes::Roteiro roteiro(ex);
    Sinal feito(ex);
    std::optional<testes::SinalizacaoRoteirizada> aberta;
    MeiosDoAgente meios;
    meios.hospedagem = {ex, roteiro.iniciar(), {}, {}};
    meios.relogio = &relogio;
    meios.abrir = [&](std::string url, proto::PeerId pedido, std::optional<proto::TextoSecreto> token,
                      std::optional<std::filesystem::path>) -> asio::awaitable<transport::ResultadoDaSinalizacao> {
      EXPECT_EQ(pedido, *id);
      tentativas.push_back({url, token ? std::optional(token->texto()) : std::nullopt});
      auto n = tentativas.size();
      // A login saved while the agent runs is used at the next attempt.
      if (n == 2) salvar_conta(proto::ContaSalva{proto::TextoSecreto("tok-conta"), "Ana", "Org", false});
      if (n == 9) feito.notificar();
      if (n != 8) co_return std::unexpected(transport::ErroDeTransporte(transport::erro::ConexaoSinalizacao{"recusada"}));
      // Connected, and the connection is gone at once.
      proto::ServerMessage::Welcome w;
      w.assigned_id = *id;
      aberta = testes::SinalizacaoRoteirizada::criar(ex, w);
      aberta->cair();
      co_return std::pair(aberta->sinalizacao, std::move(*aberta->receptor));
    };
    auto tarefa = Tarefa::iniciar(
        ex,
        [](MeiosDoAgente m) -> asio::awaitable<void> { (void)co_await rodar_agente(std::move(m)); }(std::move(meios)),
        "agente");
    co_await feito.esperar();
    esperas = relogio.pedidas;
  });

  ASSERT_EQ(tentativas.size(), 9u);
  // Seven failures, a connection that is lost at once, then 1 s again.
  ASSERT_GE(esperas.size(), 8u);
  esperas.resize(8);
  EXPECT_EQ(em_segundos(esperas), (std::vector<std::chrono::seconds>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 1s}));
  EXPECT_EQ(tentativas[0].url, kServidorPadrao);
  EXPECT_FALSE(tentativas[1].token);
  EXPECT_EQ(tentativas[2].token, "tok-conta");
  EXPECT_FALSE(std::filesystem::exists(amb.maquina() / "sessao-em-curso"));
  EXPECT_EQ(log.contar("agente não conseguiu conectar erro=" +
                       transport::ErroDeTransporte(transport::erro::ConexaoSinalizacao{"recusada"}).texto()),
            8u);
  EXPECT_EQ(log.contar("INFO qorbridge::agente: agente no ar (acesso não-assistido) id=\"" + id->formatado() +
                       "\" url=\"" + kServidorPadrao + "\""),
            1u);
  EXPECT_EQ(log.contar("INFO qorbridge::agente: auditoria do agente em disco arquivo=\"" +
                       (amb.dados() / "auditoria.jsonl").string() + "\""),
            1u);
  EXPECT_EQ(log.contar("INFO qorbridge::agente: agente conectado à sinalização id=\"" + id->formatado() + "\""), 1u);
  EXPECT_EQ(log.contar("WARN qorbridge::agente: conexão de sinalização caiu; reconectando"), 1u);
}

TEST(RodarAgente, AjudanteQueFalhaVoltaEm5s) {
  testes::CapturaDeLog log;
  int chamadas = 0;
  std::vector<RelogioFalso::Duracao> esperas;
  transport::testes::rodar_com_relogio_falso([&](asio::any_io_executor, RelogioFalso& relogio) -> asio::awaitable<void> {
    ServirAjudante servir = [&]() -> asio::awaitable<std::expected<void, std::string>> {
      if (++chamadas < 3) co_return std::unexpected(std::string("soquete ocupado"));
      co_return std::expected<void, std::string>{};
    };
    co_await manter_ajudante(servir, &relogio);
    esperas = relogio.pedidas;
  });
  EXPECT_EQ(chamadas, 3);
  EXPECT_EQ(em_segundos(esperas), (std::vector<std::chrono::seconds>{5s, 5s}));
  EXPECT_EQ(log.contar("ERROR qorbridge::agente: o ajudante não subiu; tentando de novo em 5s (sem ele a janela não "
                       "alcança a tela de bloqueio nem o UAC) erro=\"soquete ocupado\""),
            2u);
}

TEST(RodarAgente, SemCaminhoDeAuditoriaATrilhaFicaEmMemoria) {
  testes::AmbienteTemporario amb;
  testes::CapturaDeLog log;
  auto id = id_da_maquina();
  ASSERT_TRUE(id);
  ASSERT_TRUE(gravar_credencial_da_senha("abcdefghijkl", *id));
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  salvar_servidor("ws://127.0.0.1:9");
  bool abriu = false;
  transport::testes::rodar_com_relogio_falso([&](asio::any_io_executor ex, RelogioFalso& relogio) -> asio::awaitable<void> {
    Sinal feito(ex);
    MeiosDoAgente meios;
    meios.hospedagem.executor = ex;
    meios.relogio = &relogio;
    meios.abrir = [&](std::string url, proto::PeerId, std::optional<proto::TextoSecreto>,
                      std::optional<std::filesystem::path>) -> asio::awaitable<transport::ResultadoDaSinalizacao> {
      EXPECT_EQ(url, "ws://127.0.0.1:9");
      abriu = true;
      feito.notificar();
      co_return std::unexpected(transport::ErroDeTransporte(transport::erro::SinalizacaoEncerrada{}));
    };
    auto tarefa = Tarefa::iniciar(
        ex, [](MeiosDoAgente m) -> asio::awaitable<void> { (void)co_await rodar_agente(std::move(m)); }(std::move(meios)),
        "agente");
    co_await feito.esperar();
  });
  EXPECT_TRUE(abriu);
  EXPECT_EQ(log.contar("WARN qorbridge::agente: sem caminho de auditoria; a trilha do agente será só em memória"), 1u);
}

}  // namespace
}  // namespace qor::app
