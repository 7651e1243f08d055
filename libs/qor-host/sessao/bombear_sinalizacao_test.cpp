#include "qor-host/sessao/bombear_sinalizacao.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using proto::RelayPayload;

constexpr std::uint64_t kSessao = 7;

// A signalling handle whose relayed payloads land on `comandos` instead of a
// server.
transport::Sinalizacao sinalizacao_local(const asio::any_io_executor& ex, Receptor<proto::ClientMessage>& comandos) {
  auto [tx, rx] = criar_canal<proto::ClientMessage>(ex);
  comandos = std::move(rx);
  return transport::Sinalizacao(
      proto::ServerMessage::Welcome{},
      transport::Sinalizacao::Canal{std::move(tx), std::make_shared<transport::TokensDeRelay>(),
                                    std::make_shared<transport::TokensDeRetomada>(),
                                    std::make_shared<std::atomic<bool>>(false), false});
}

std::optional<RelayPayload> payload_de(const proto::ClientMessage& m) {
  auto* r = std::get_if<proto::ClientMessage::Relay>(&m.v);
  if (!r) return std::nullopt;
  auto p = proto::relay_de_valor(r->payload);
  EXPECT_TRUE(p);
  if (!p) return std::nullopt;
  return std::move(*p);
}

// The viewer's payloads on their way to the host's pump, as a server would
// relay them, except that the offer waits until one candidate has gone
// ahead of it: the host then always meets a candidate before any remote
// description. Ends when the viewer's handle is gone.
asio::awaitable<void> do_viewer_para_o_host(Receptor<proto::ClientMessage> comandos,
                                            Remetente<RelayPayload> ao_host, std::shared_ptr<std::atomic<int>> antes) {
  std::optional<RelayPayload> offer;
  bool candidato_passou = false;
  for (;;) {
    auto m = co_await comandos.receber();
    if (!m) break;
    auto p = payload_de(*m);
    if (!p) continue;
    if (std::holds_alternative<RelayPayload::Offer>(p->v) && !candidato_passou) {
      offer = std::move(*p);
      continue;
    }
    ao_host.tentar_enviar(std::move(*p));
    if (!candidato_passou) {
      candidato_passou = true;
      ++*antes;
      if (offer) ao_host.tentar_enviar(std::move(*offer));
    }
  }
}

// The host's answer and candidates, applied to the viewer one after the other.
asio::awaitable<void> do_host_para_o_viewer(Receptor<proto::ClientMessage> comandos,
                                            std::weak_ptr<transport::PeerWebRtc> viewer,
                                            std::shared_ptr<std::atomic<int>> answers) {
  for (;;) {
    auto m = co_await comandos.receber();
    if (!m) break;
    auto p = payload_de(*m);
    if (!p) continue;
    if (std::holds_alternative<RelayPayload::Answer>(p->v)) ++*answers;
    auto alvo = viewer.lock();
    if (!alvo) continue;
    auto r = co_await transport::tratar_sinal_webrtc(*alvo, *p);
    EXPECT_TRUE(r) << r.error().texto();
  }
}

std::size_t posicao(const std::vector<std::string>& linhas, std::string_view trecho) {
  for (std::size_t i = 0; i < linhas.size(); ++i)
    if (linhas[i].find(trecho) != std::string::npos) return i;
  return linhas.size();
}

TEST(BombearSinalizacaoDaSessao, AnswerDepoisDoCandidatoAntecipadoEOQueNaoCabeSoEhRegistrado) {
  teste::LinhasDeLog log("qor_transport=debug,qor_host=debug");
  asio::io_context io;
  auto guarda = asio::make_work_guard(io);
  std::vector<std::thread> fios;
  for (int i = 0; i < 2; ++i) fios.emplace_back([&io] { io.run(); });
  const asio::any_io_executor ex = io.get_executor();

  Receptor<proto::ClientMessage> do_viewer, do_host;
  auto viewer = transport::criar_peer(ex, sinalizacao_local(ex, do_viewer), {}, kSessao,
                                      transport::PapelDoPeer::Offerer, {"127.0.0.1"});
  auto host = transport::criar_peer(ex, sinalizacao_local(ex, do_host), {}, kSessao,
                                    transport::PapelDoPeer::Answerer, {"127.0.0.1"});
  ASSERT_TRUE(viewer && host);

  auto [ao_host, payloads] = criar_canal<RelayPayload>(ex);
  // What a host may meet before the offer: each is logged or dropped, and the
  // pump keeps reading.
  for (RelayPayload p : {RelayPayload{RelayPayload::Answer{"v=0"}}, RelayPayload{RelayPayload::QuicEndpoint{}},
                         RelayPayload{RelayPayload::QuicDesistiu{}}, RelayPayload{RelayPayload::PunchNow{1}}})
    ASSERT_EQ(ao_host.tentar_enviar(std::move(p)), ResultadoDoEnvio::Enviado);

  auto antes = std::make_shared<std::atomic<int>>(0);
  auto answers = std::make_shared<std::atomic<int>>(0);
  auto bomba = asio::co_spawn(ex, bombear_sinalizacao_da_sessao(*host, std::move(payloads)), asio::use_future);
  auto ida = asio::co_spawn(ex, do_viewer_para_o_host(std::move(do_viewer), std::move(ao_host), antes),
                            asio::use_future);
  auto volta = asio::co_spawn(ex, do_host_para_o_viewer(std::move(do_host), *viewer, answers), asio::use_future);

  std::shared_ptr<transport::PeerWebRtc> v = *viewer, h = *host;
  auto conexao = asio::co_spawn(
      ex,
      [v, h]() -> asio::awaitable<bool> {
        auto offer = co_await transport::enviar_offer(*v, false);
        EXPECT_TRUE(offer) << offer.error().texto();
        auto canal_viewer = co_await transport::aguardar_canal_de_controle(*v);
        auto canal_host = co_await transport::aguardar_canal_de_controle(*h);
        co_return offer && canal_viewer && canal_host;
      },
      asio::use_future);
  ASSERT_EQ(conexao.wait_for(60s), std::future_status::ready) << "o canal de controle não abriu a tempo";
  EXPECT_TRUE(conexao.get());
  EXPECT_EQ(answers->load(), 1);
  EXPECT_EQ(antes->load(), 1);
  {
    std::lock_guard g(h->candidatos_pendentes->mutex);
    EXPECT_TRUE(h->candidatos_pendentes->lista.empty());
  }

  // Dropping the viewer ends the relay towards the host, and with it the
  // pump's payload channel.
  v.reset();
  viewer->reset();
  ASSERT_EQ(ida.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(bomba.wait_for(30s), std::future_status::ready) << "a bomba não terminou com o canal fechado";
  h.reset();
  host->reset();
  ASSERT_EQ(volta.wait_for(30s), std::future_status::ready);
  guarda.reset();
  io.stop();
  for (auto& f : fios) f.join();

  const auto linhas = log.linhas();
  const auto falhas = log.com("WARN qor_host::sessao: falha ao processar sinalização");
  ASSERT_EQ(falhas.size(), 1u);
  EXPECT_NE(falhas[0].find("erro=\"operação inválida para este papel: esperado Offerer, atual Answerer\""),
            std::string::npos)
      << falhas[0];
  EXPECT_EQ(log.com("WARN qor_transport::peer: payload QUIC recebido numa sessão WebRTC; ignorando").size(), 2u);
  // quic_desistiu leaves no line: the two QUIC lines are the only ones.
  EXPECT_EQ(log.com("QUIC").size(), 2u);
  EXPECT_TRUE(log.com("payload de QUIC ignorado").empty());
  const auto em_espera = posicao(linhas, "DEBUG qor_transport::peer: aplicando candidatos ICE em espera");
  const auto answer = posicao(linhas, "DEBUG qor_transport::peer: answer enviada sessao=7");
  ASSERT_LT(answer, linhas.size());
  EXPECT_LT(em_espera, answer) << "o candidato antecipado não foi aplicado antes do answer";
  EXPECT_EQ(log.com("answer enviada").size(), 1u);
  EXPECT_EQ(log.com("DEBUG qor_host::sessao: sinalização desta sessão encerrada").size(), 1u);
}

}  // namespace
}  // namespace qor::host
