// The agent's session loop against a scripted signalling handle, scripted
// sessions and a clock moved by hand.
#include <chrono>
#include <filesystem>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-app/agente/laco_de_sessoes.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/auxiliares.hpp"
#include "qor-app/testes/captura_de_log.hpp"
#include "qor-app/testes/relogio_parado.hpp"
#include "qor-app/testes/sessao_roteirizada.hpp"
#include "qor-app/testes/sinalizacao_roteirizada.hpp"

namespace qor::app {
namespace {

namespace asio = boost::asio;
namespace ev = transport::evento;
using namespace std::chrono_literals;

proto::SegredoPake segredo() {
  std::array<std::uint8_t, 32> b{};
  b.fill(3);
  return proto::SegredoPake(std::span<const std::uint8_t, 32>(b));
}

host::ErroDoHost senha_errada() {
  return host::ErroDoHost{host::ErroDoHost::Transporte{transport::erro::SenhaIncorreta{}}};
}

struct Agente {
  testes::AmbienteTemporario amb;
  asio::io_context io;
  testes::Roteiro roteiro{io.get_executor()};
  testes::RelogioParado relogio;
  MeiosDoAgente meios;
  EstadoDoAgente estado{std::make_shared<CredencialDoHost>(
                            CredencialCarregada{segredo(), proto::OrigemDaCredencial::Senha}),
                        std::make_shared<AjustesCompartilhados>(AjustesDoHost{}),
                        std::make_shared<host::TrilhaCompartilhada>(session::TrilhaAuditoria::em_memoria(10))};
  std::optional<testes::SinalizacaoRoteirizada> sinal;
  bool laco_rodando = false;
  testes::CapturaDeLog log;

  Agente() {
    meios.hospedagem = {io.get_executor(), roteiro.iniciar(),
                        [] { return proto::GeometriaDaTela{1280, 720, 0, 0, "tela"}; }, {}};
    meios.relogio = &relogio;
  }

  void poll() {
    io.restart();
    io.poll();
  }

  // A new signalling connection and a run of the loop on it.
  void conectar(proto::ServerMessage::Welcome w = {}) {
    w.assigned_id = testes::id(555666777);
    sinal = testes::SinalizacaoRoteirizada::criar(io.get_executor(), w);
    laco_rodando = true;
    asio::co_spawn(io, rodar(sinal->sinalizacao, std::move(*sinal->receptor)), asio::detached);
    poll();
  }
  asio::awaitable<void> rodar(transport::Sinalizacao s, transport::ReceptorDeSinalizacao r) {
    co_await laco_de_sessoes_do_agente(meios, estado, std::move(s), std::move(r));
    laco_rodando = false;
  }
  void cair() {
    sinal->cair();
    poll();
    ASSERT_FALSE(laco_rodando);
  }

  void enviar(transport::EventoDeSinalizacao e) {
    sinal->enviar(std::move(e));
    poll();
  }
  void pedir(std::uint64_t sessao, std::string endereco = "203.0.113.9",
             std::vector<proto::CodecKind> codecs = {proto::CodecKind::H264},
             std::optional<proto::Politicas> politicas = std::nullopt) {
    enviar(ev::ConnectionRequest{proto::SessionId{sessao}, testes::id(123456789), proto::EnderecoIp::from_str(endereco),
                                 {proto::TransportKind::Quic}, std::move(codecs), politicas, false});
  }
  // The answers to requests and the resumes sent since the last call.
  std::vector<std::pair<std::uint64_t, bool>> respostas() {
    std::vector<std::pair<std::uint64_t, bool>> r;
    for (auto& m : sinal->enviados())
      if (auto* resp = std::get_if<proto::ClientMessage::Respond>(&m.v)) r.emplace_back(resp->session.valor, resp->accepted);
    return r;
  }
  std::vector<proto::ClientMessage::Resume> retomadas() {
    std::vector<proto::ClientMessage::Resume> r;
    for (auto& m : sinal->enviados())
      if (auto* res = std::get_if<proto::ClientMessage::Resume>(&m.v)) r.push_back(*res);
    return r;
  }
  void terminar_sessao(ResultadoDaSessao r = {}) {
    roteiro.ultima().terminar(std::move(r));
    poll();
  }
};

using Respostas = std::vector<std::pair<std::uint64_t, bool>>;

TEST(LacoDoAgente, CincoSenhasErradasTrancamAOrigemEUmFimNormalALibera) {
  Agente a;
  a.conectar();
  for (std::uint64_t s = 1; s <= 5; ++s) {
    a.pedir(s);
    ASSERT_EQ(a.respostas(), (Respostas{{s, true}}));
    EXPECT_TRUE(sessao_em_curso());
    a.terminar_sessao(std::unexpected(senha_errada()));
    EXPECT_FALSE(sessao_em_curso());
    EXPECT_FALSE(a.estado.sessao);
  }
  EXPECT_EQ(a.log.contar("WARN qorbridge::agente: origem trancada por senha errada origem=\"203.0.113.9\" restante_s=30"),
            1u);
  EXPECT_EQ(a.log.contar("sessão encerrada com erro erro=erro de transporte: senha incorreta ou canal adulterado"), 5u);

  // Locked for 30 s, whichever session asks; another origin is not.
  a.relogio.instante += 29s;
  a.pedir(6);
  EXPECT_EQ(a.respostas(), (Respostas{{6, false}}));
  EXPECT_EQ(a.log.contar("origem trancada; recusando o pedido origem=\"203.0.113.9\" restante_s=1"), 1u);
  a.pedir(7, "203.0.113.10");
  EXPECT_EQ(a.respostas(), (Respostas{{7, true}}));
  a.terminar_sessao();

  // The block outlives a reconnection.
  a.cair();
  a.conectar();
  a.pedir(8);
  EXPECT_EQ(a.respostas(), (Respostas{{8, false}}));

  a.relogio.instante += 1s;
  a.pedir(9);
  EXPECT_EQ(a.respostas(), (Respostas{{9, true}}));
  a.terminar_sessao();
  EXPECT_EQ(a.log.contar("INFO qorbridge::agente: sessão encerrada"), 2u);
  EXPECT_EQ(a.estado.bloqueio.verificar("203.0.113.9", a.relogio.instante), (session::EstadoDaOrigem{session::Liberada{5}}));

  // A panic touches neither the origin nor the purge.
  a.pedir(10);
  a.roteiro.ultima().quebrar();
  a.poll();
  EXPECT_EQ(a.log.contar("ERROR qorbridge::agente: a sessão entrou em pânico erro=\"o roteiro mandou quebrar\""), 1u);
  EXPECT_FALSE(sessao_em_curso());
}

TEST(LacoDoAgente, PasseDeRetomadaAtravessaAQuedaDaSinalizacao) {
  Agente a;
  a.conectar();
  a.pedir(7);
  ASSERT_EQ(a.respostas(), (Respostas{{7, true}}));
  a.sinal->dar_token_de_retomada(7, "tok-7");

  a.cair();
  EXPECT_EQ(a.log.contar("INFO qorbridge::agente: a sinalização caiu; a sessão de mídia continua no ar session=7"), 1u);
  ASSERT_TRUE(a.estado.passe);
  EXPECT_TRUE(sessao_em_curso());

  a.conectar();
  EXPECT_EQ(a.log.contar("apresentando o passe de retomada session=7"), 1u);
  auto r = a.retomadas();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].session.valor, 7u);
  EXPECT_EQ(r[0].token.texto(), "tok-7");
  a.enviar(ev::Resumed{proto::SessionId{7}, testes::id(123456789)});
  EXPECT_EQ(a.log.contar("a sinalização voltou e a mídia nunca caiu; nada a refazer session=7"), 1u);
  EXPECT_FALSE(a.estado.passe);
  EXPECT_EQ(a.roteiro.iniciadas.size(), 1u);

  // The server forgot the session: the pass goes, and nothing is presented
  // the next time.
  a.sinal->dar_token_de_retomada(7, "tok-7b");
  a.cair();
  a.conectar();
  EXPECT_EQ(a.log.contar("apresentando o passe de retomada"), 2u);
  a.enviar(ev::Error{proto::ErrorCode::UnknownSession, "sessão 7"});
  EXPECT_EQ(a.log.contar("INFO qorbridge::agente: a sessão a retomar não existe mais detail=\"sessão 7\""), 1u);
  a.enviar(ev::Error{proto::ErrorCode::UnknownSession, "de novo"});
  EXPECT_EQ(a.log.contar("WARN qorbridge::agente: o servidor recusou algo code=\"unknown_session\" detail=\"de novo\""), 1u);
  a.cair();  // this connection's server issued no token
  a.conectar();
  EXPECT_EQ(a.log.contar("apresentando o passe de retomada"), 2u);
  EXPECT_TRUE(a.retomadas().empty());
}

TEST(LacoDoAgente, ReinicioDepoisDaReconexaoGuardaOQueOPedidoTrouxe) {
  Agente a;
  a.conectar();
  a.pedir(7, "203.0.113.9", {proto::CodecKind::Vp8, proto::CodecKind::H264}, proto::Politicas{.somente_visualizacao = true});
  ASSERT_EQ(a.roteiro.iniciadas.size(), 1u);
  a.enviar(ev::SessionSuspended{proto::SessionId{7}, 60});
  EXPECT_EQ(a.log.contar("o outro lado caiu; aguardando a retomada session=7 segundos=60"), 1u);
  a.cair();
  a.conectar();  // no token: nothing to present

  // The viewer came back on the new connection: the media is rebuilt.
  a.enviar(ev::PeerResumed{proto::SessionId{8}, testes::id(987654321)});
  EXPECT_EQ(a.log.contar("retomada de uma sessão que não é a nossa; ignorando session=8"), 1u);
  a.enviar(ev::PeerResumed{proto::SessionId{7}, testes::id(987654321)});
  ASSERT_EQ(a.roteiro.iniciadas.size(), 2u);
  EXPECT_FALSE(a.roteiro.iniciadas[0]->fim.receptor_vivo());  // the old task was aborted
  const auto& p = a.roteiro.ultima().parametros;
  EXPECT_EQ(p.codecs, (std::vector<proto::CodecKind>{proto::CodecKind::Vp8, proto::CodecKind::H264}));
  EXPECT_TRUE(p.somente_visualizacao);
  EXPECT_TRUE(p.tentar_quic == false);  // the welcome had no rendezvous
  EXPECT_EQ(p.viewer, testes::id(987654321));
  EXPECT_EQ(a.log.contar("INFO qorbridge::agente: sessão retomada pelo agente outro=987654321"), 1u);
  EXPECT_FALSE(a.estado.suspensa);

  // Relay payloads reach the session of their number only.
  a.enviar(ev::Relay{proto::SessionId{7}, proto::RelayPayload{proto::RelayPayload::Offer{"v=0"}}});
  a.enviar(ev::Relay{proto::SessionId{9}, proto::RelayPayload{proto::RelayPayload::Offer{"v=0"}}});
  EXPECT_EQ(a.roteiro.ultima().relay.na_fila(), 1u);

  // The task ended before the server confirmed the resume: restarted.
  a.terminar_sessao();
  ASSERT_FALSE(a.estado.sessao);
  a.enviar(ev::Resumed{proto::SessionId{7}, testes::id(987654321)});
  EXPECT_EQ(a.roteiro.iniciadas.size(), 3u);
  EXPECT_TRUE(sessao_em_curso());
}

TEST(LacoDoAgente, SessaoFechadaTiraAMarcaESuspensaCedeSoAUmPedidoAceitavel) {
  Agente a;
  a.conectar();
  a.pedir(7);
  ASSERT_TRUE(sessao_em_curso());
  a.enviar(ev::SessionClosed{proto::SessionId{8}});
  EXPECT_TRUE(a.estado.sessao);
  a.pedir(9);
  EXPECT_EQ(a.log.contar("WARN qorbridge::agente: pedido recusado: já existe uma sessão ativa nesta máquina"), 1u);
  a.enviar(ev::SessionClosed{proto::SessionId{7}});
  EXPECT_FALSE(a.estado.sessao);
  EXPECT_FALSE(sessao_em_curso());
  EXPECT_FALSE(a.roteiro.ultima().fim.receptor_vivo());
  a.poll();
  EXPECT_EQ(a.log.contar("sessão encerrada"), 0u);  // an aborted task reports nothing

  // Suspended: a blocked requester does not take its place; another does.
  a.pedir(10);
  a.enviar(ev::SessionSuspended{proto::SessionId{10}, 60});
  auto ajustes = a.estado.ajustes->copia();
  ajustes.bloqueados = {testes::id(123456789)};
  a.estado.ajustes->substituir(ajustes);
  (void)a.respostas();
  a.pedir(11);
  EXPECT_EQ(a.respostas(), (Respostas{{11, false}}));
  EXPECT_EQ(a.estado.sessao->sessao, 10u);
  ajustes.bloqueados.clear();
  a.estado.ajustes->substituir(ajustes);
  a.pedir(12);
  EXPECT_EQ(a.log.contar("a sessão anterior estava suspensa e deu lugar ao pedido novo sessao_encerrada=10"), 1u);
  EXPECT_EQ(a.respostas(), (Respostas{{12, true}}));
  EXPECT_EQ(a.estado.sessao->sessao, 12u);
  EXPECT_TRUE(sessao_em_curso());
}

TEST(LacoDoAgente, MotivoDeRecusa) {
  struct Caso {
    bool bloqueado;
    std::optional<proto::Politicas> politicas;
    std::optional<std::string> motivo;
  };
  const Caso casos[] = {
      {true, proto::Politicas{.exigir_aprovacao = true}, "peer bloqueado nesta máquina"},
      {false, proto::Politicas{.exigir_aprovacao = true}, "a organização exige aprovação e não há ninguém nesta máquina"},
      {false, proto::Politicas{.somente_visualizacao = true}, std::nullopt},
      {false, std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    std::vector<proto::PeerId> bloqueados;
    if (c.bloqueado) bloqueados.push_back(testes::id(123456789));
    EXPECT_EQ(motivo_de_recusa(bloqueados, c.politicas, testes::id(123456789)), c.motivo);
  }
}

}  // namespace
}  // namespace qor::app
