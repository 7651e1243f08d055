#include "qor-transport/webrtc/peer_webrtc.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-transport/webrtc/peer_apoio_test.hpp"
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

namespace qor::transport {
namespace {

using teste::id;
using teste::kSessao;
using teste::montar_par;
using teste::segredo;
using teste::SinalizacaoDupla;

namespace asio = boost::asio;
using namespace std::chrono_literals;
using boost::asio::experimental::awaitable_operators::operator&&;
using boost::asio::experimental::awaitable_operators::operator||;

template <class R>
void espera_erro(const R& r, std::string_view texto) {
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), texto);
}

TEST(PeerWebRtc, ViewerEHostAutenticamPeloCanalDeControleETrocamMensagensDe1MiBEDe8MiB) {
  teste::Laco laco;
  SinalizacaoDupla dupla(laco.executor());
  auto [viewer, host] = montar_par(laco, dupla);
  laco.executar([&, viewer = viewer, host = host]() -> asio::awaitable<void> {
    auto antes = ler_descricoes(*viewer, id(111111111), id(222222222));
    espera_erro(antes, "handshake inválido: sem descrição local");

    EXPECT_TRUE(co_await enviar_offer(*viewer, false));
    auto pendente_viewer = co_await aguardar_canal_de_controle(*viewer);
    auto pendente_host = co_await aguardar_canal_de_controle(*host);
    EXPECT_TRUE(pendente_viewer && pendente_host);
    if (!pendente_viewer || !pendente_host) co_return;
    EXPECT_EQ(dupla.candidatos_antecipados->load(), 2);

    // The viewer's record handed its one channel over.
    auto de_novo = co_await aguardar_canal_de_controle(*viewer);
    espera_erro(de_novo, "sessão encerrada");

    auto ctx_viewer = ler_descricoes(*viewer, id(111111111), id(222222222));
    auto ctx_host = ler_descricoes(*host, id(111111111), id(222222222));
    EXPECT_TRUE(ctx_viewer && ctx_host);
    if (!ctx_viewer || !ctx_host) co_return;
    EXPECT_EQ(ctx_viewer->fp_viewer, ctx_host->fp_viewer);
    EXPECT_EQ(ctx_viewer->fp_host, ctx_host->fp_host);
    EXPECT_TRUE(ctx_viewer->fp_viewer.starts_with("sha-256 "));

    auto [canal_viewer, canal_host] =
        co_await (std::move(*pendente_viewer).autenticar(PapelDoPeer::Offerer, segredo(5), *ctx_viewer) &&
                  std::move(*pendente_host).autenticar(PapelDoPeer::Answerer, segredo(5), *ctx_host));
    EXPECT_TRUE(canal_viewer && canal_host);
    if (!canal_viewer || !canal_host) co_return;
    EXPECT_EQ((*canal_viewer)->depuracao(), "AuthenticatedChannel");
    EXPECT_EQ(viewer->estado.valor(), EstadoDaConexao::Connected);

    std::vector<std::uint8_t> grande(1 << 20);
    for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<std::uint8_t>(i * 31);
    EXPECT_TRUE(co_await (*canal_viewer)->enviar(grande));
    EXPECT_TRUE(co_await (*canal_viewer)->enviar({}));
    auto recebida = co_await (*canal_host)->receber();
    EXPECT_EQ(recebida, grande);
    auto vazia = co_await (*canal_host)->receber();
    EXPECT_EQ(vazia, std::vector<std::uint8_t>{});
    EXPECT_TRUE(co_await (*canal_host)->enviar(std::move(*recebida)));
    EXPECT_EQ(co_await (*canal_viewer)->receber(), grande);

    // The largest message a caller may send passes whole.
    std::vector<std::uint8_t> teto(kMaxMensagemDeControle, 0x5a);
    teto.back() = 0xa5;
    EXPECT_TRUE(co_await (*canal_viewer)->enviar(teto));
    EXPECT_EQ(co_await (*canal_host)->receber(), teto);

    std::vector<std::uint8_t> demais(kMaxMensagemDeControle + 1);
    auto recusada = co_await (*canal_viewer)->enviar(std::move(demais));
    espera_erro(recusada, "erro do WebRTC: mensagem de 8388609 bytes acima do teto 8388608");
  });
}

TEST(PeerWebRtc, OEstadoDaPilhaEhPublicadoPelaTabela) {
  const std::pair<EstadoDaPilha, EstadoDaConexao> tabela[] = {
      {EstadoDaPilha::Unspecified, EstadoDaConexao::Closed},   {EstadoDaPilha::New, EstadoDaConexao::Connecting},
      {EstadoDaPilha::Connecting, EstadoDaConexao::Connecting}, {EstadoDaPilha::Connected, EstadoDaConexao::Connected},
      {EstadoDaPilha::Disconnected, EstadoDaConexao::Disconnected}, {EstadoDaPilha::Failed, EstadoDaConexao::Failed},
      {EstadoDaPilha::Closed, EstadoDaConexao::Closed},
  };
  for (auto [pilha, publicado] : tabela) EXPECT_EQ(estado_da_conexao(pilha), publicado) << static_cast<int>(pilha);
}

TEST(PeerWebRtc, SenhasDiferentesFalhamDosDoisLados) {
  teste::Laco laco;
  SinalizacaoDupla dupla(laco.executor());
  auto [viewer, host] = montar_par(laco, dupla);
  laco.executar([&, viewer = viewer, host = host]() -> asio::awaitable<void> {
    EXPECT_TRUE(co_await enviar_offer(*viewer, false));
    auto pv = co_await aguardar_canal_de_controle(*viewer);
    auto ph = co_await aguardar_canal_de_controle(*host);
    EXPECT_TRUE(pv && ph);
    if (!pv || !ph) co_return;
    auto cv = ler_descricoes(*viewer, id(111111111), id(222222222));
    auto ch = ler_descricoes(*host, id(111111111), id(222222222));
    auto [rv, rh] = co_await (std::move(*pv).autenticar(PapelDoPeer::Offerer, segredo(2), *cv) &&
                              std::move(*ph).autenticar(PapelDoPeer::Answerer, segredo(1), *ch));
    espera_erro(rv, "senha incorreta ou canal adulterado");
    espera_erro(rh, "senha incorreta ou canal adulterado");
  });
}

TEST(PeerWebRtc, OperacoesForaDoPapelSaoRecusadas) {
  teste::Laco laco;
  SinalizacaoDupla dupla(laco.executor());
  auto [viewer, host] = montar_par(laco, dupla);
  qor::testes::CapturaDeLog captura("qor_transport=debug");
  laco.executar([&, viewer = viewer, host = host]() -> asio::awaitable<void> {
    auto r = co_await enviar_offer(*host, false);
    espera_erro(r, "operação inválida para este papel: esperado Offerer, atual Answerer");
    auto reinicio = co_await enviar_offer(*viewer, true);
    espera_erro(reinicio, "erro do WebRTC: esta pilha WebRTC não reinicia o ICE; a conexão precisa ser refeita");
    // Named: g++ 12 mishandles a temporary argument of an awaited coroutine.
    const proto::RelayPayload answer{proto::RelayPayload::Answer{"v=0"}};
    auto answer_ao_host = co_await tratar_sinal_webrtc(*host, answer);
    espera_erro(answer_ao_host, "operação inválida para este papel: esperado Offerer, atual Answerer");
    aplicar_candidatos_pendentes(*host);
  });
  for (const auto& l : captura.linhas()) {
    EXPECT_EQ(l.find("offer enviada"), std::string::npos) << l;
    EXPECT_EQ(l.find("aplicando candidatos"), std::string::npos) << l;
  }
}


TEST(PeerWebRtc, OHostSoTomaOCanalQorControlEAntesDaAutenticacaoSoAceitaMensagensPequenas) {
  teste::Laco laco;
  SinalizacaoDupla dupla(laco.executor());
  auto [viewer, host] = montar_par(laco, dupla);
  for (const char* outro : {"Qor-control", "qor-contro", "qor-control "})
    ASSERT_TRUE(viewer->conexao_webrtc->criar_canal_de_dados(outro));
  qor::testes::CapturaDeLog captura("qor_transport=info");
  laco.executar([&, viewer = viewer, host = host]() -> asio::awaitable<void> {
    EXPECT_TRUE(co_await enviar_offer(*viewer, false));
    auto pv = co_await aguardar_canal_de_controle(*viewer);
    auto ph = co_await aguardar_canal_de_controle(*host);
    EXPECT_TRUE(pv && ph);
    if (!pv || !ph) co_return;
    EXPECT_EQ(ph->canal_de_dados->rotulo(), "qor-control");
    // The other labels never reach the host's hand-over.
    asio::steady_timer t(co_await asio::this_coro::executor, 300ms);
    auto outro = co_await (aguardar_canal_de_controle(*host) || t.async_wait(asio::use_awaitable));
    EXPECT_EQ(outro.index(), 1u);

    // A message above 64 KiB before the key exchange is dropped whole; the
    // small one after it is the first the host reads.
    std::vector<std::uint8_t> grande(100000, 1);
    for (const auto& f : fragmentar_controle(grande)) EXPECT_TRUE(pv->canal_de_dados->enviar(f));
    const std::vector<std::uint8_t> oi{'o', 'i'};
    for (const auto& f : fragmentar_controle(oi)) EXPECT_TRUE(pv->canal_de_dados->enviar(f));
    auto primeira = co_await ph->mensagens.receber_ate(std::chrono::steady_clock::now() + 10s);
    EXPECT_EQ(primeira, oi);
  });
  int abertos = 0, descartes = 0;
  for (const auto& l : captura.linhas()) {
    abertos += l.find("INFO qor_transport::peer: canal de controle aberto sessao=7") != std::string::npos;
    descartes += l.find("WARN qor_transport::peer: mensagem de controle descartada sessao=7 "
                        "motivo=\"mensagem de controle acima de 65536 bytes\"") != std::string::npos;
  }
  EXPECT_EQ(abertos, 2);
  EXPECT_EQ(descartes, 1);
}

}  // namespace
}  // namespace qor::transport
