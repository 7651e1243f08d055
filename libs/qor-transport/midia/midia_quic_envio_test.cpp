#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-transport/midia/midia_quic_envio.hpp"
#include "qor-transport/midia/midia_quic_formato.hpp"
#include "qor-transport/testes/midia_quic_conexao_falsa.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using teste::ConexaoFalsa;

BytesCompartilhados bytes(std::size_t n, std::uint8_t v = 7) {
  return BytesCompartilhados(std::vector<std::uint8_t>(n, v));
}

struct Linhas : qor::testes::CapturaDeLog {
  Linhas() : CapturaDeLog("qor_transport=debug") {}
};

struct Host {
  asio::io_context io;
  std::shared_ptr<ConexaoFalsa> host, viewer;
  std::shared_ptr<EstatisticasDaFila> est = std::make_shared<EstatisticasDaFila>();
  std::shared_ptr<EnvioDeVideoQuic> video;
  Host() {
    std::tie(host, viewer) = ConexaoFalsa::par(io.get_executor());
    video = *EnvioDeVideoQuic::criar(host, true, est);
  }
  std::expected<void, ErroDeTransporte> enviar(BytesCompartilhados q, bool chave, std::chrono::nanoseconds t = 0ns) {
    auto f = asio::co_spawn(io, video->enviar_quadro(std::move(q), chave, t), asio::use_future);
    io.run();
    io.restart();
    return f.get();
  }
  CabecalhoDeMidia ultimo_datagrama() const { return *ler_cabecalho(host->datagramas_enviados.back()); }
};

TEST(EnvioDeVideoQuic, chave_vai_por_stream_com_prioridade_do_controle) {
  Host h;
  ASSERT_TRUE(h.enviar(bytes(100), true, 1s));
  ASSERT_EQ(h.host->streams_enviados.size(), 1u);
  EXPECT_TRUE(h.host->datagramas_enviados.empty());
  auto& s = h.host->streams_enviados[0];
  EXPECT_EQ(s.size(), 117u);
  EXPECT_EQ(*ler_cabecalho(s), (CabecalhoDeMidia{0, 90000, 0, 1, FLAG_CHAVE | FLAG_H264, 100}));
  EXPECT_EQ(h.host->prioridades, std::vector<int>{0});
  EXPECT_EQ(h.est->quadros_oferecidos, 0u);
}

TEST(EnvioDeVideoQuic, delta_sem_datagramas_do_outro_lado_vai_por_stream) {
  Host h;
  h.host->max_datagrama_.reset();
  ASSERT_TRUE(h.enviar(bytes(100), false));
  EXPECT_EQ(h.host->streams_enviados.size(), 1u);
  EXPECT_EQ(ler_cabecalho(h.host->streams_enviados[0])->flags, FLAG_H264);
}

TEST(EnvioDeVideoQuic, delta_admitido_inteiro_vai_em_datagramas_com_paridade) {
  Host h;
  ASSERT_TRUE(h.enviar(bytes(3000), false));
  ASSERT_EQ(h.host->datagramas_enviados.size(), 4u);
  EXPECT_EQ(h.ultimo_datagrama(), (CabecalhoDeMidia{0, 0, 3, 3, FLAG_H264 | FLAG_PARIDADE, 3000}));
  EXPECT_EQ(h.est->quadros_oferecidos, 1u);
  EXPECT_EQ(h.est->quadros_enfileirados, 1u);
  EXPECT_EQ(h.est->bytes_enfileirados, 3000u + 4 * 17 + 1183);
}

TEST(EnvioDeVideoQuic, fila_sem_espaco_descarta_o_quadro_inteiro_e_devolve_o_numero) {
  Host h;
  Linhas linhas;
  h.host->espaco_livre_ = 1000;
  ASSERT_TRUE(h.enviar(bytes(1400), false));  // costs 1400 + 3*17 + 1183
  EXPECT_TRUE(h.host->datagramas_enviados.empty());
  EXPECT_EQ(h.est->quadros_recusados, 1u);
  EXPECT_EQ(h.video->quadros_sem_espaco(), 1u);
  EXPECT_EQ(linhas.com("quadro inteiro descartado: não cabia na fila de datagramas"), 1u);
  EXPECT_EQ(linhas.com("precisa_bytes=2634 espaco_bytes=1000"), 1u);
  h.host->espaco_livre_ = 262144;
  ASSERT_TRUE(h.enviar(bytes(10), false));
  EXPECT_EQ(h.ultimo_datagrama().frame_id, 0u);
}

TEST(EnvioDeVideoQuic, delta_maior_que_a_fila_inteira_vai_por_stream) {
  Host h;
  Linhas linhas;
  h.host->espaco_livre_ = 1000;
  ASSERT_TRUE(h.enviar(bytes(300000), false));
  EXPECT_EQ(h.host->streams_enviados.size(), 1u);
  EXPECT_EQ(h.video->por_stream(), 1u);
  EXPECT_EQ(linhas.com("quadro maior que a fila de datagramas; indo por stream confiável"), 1u);
}

TEST(EnvioDeVideoQuic, avisos_contados_saem_no_1o_2o_3o_e_a_cada_100) {
  Host h;
  Linhas linhas;
  h.host->espaco_livre_ = 0;
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(h.enviar(bytes(10), false));
  EXPECT_EQ(linhas.com("quadro inteiro descartado"), 5u);
  EXPECT_EQ(linhas.com("quadros_sem_espaco=200 "), 1u);
}

TEST(EnvioDeVideoQuic, quadro_vazio_falha_sem_tomar_numero) {
  Host h;
  auto r = h.enviar({}, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "erro do QUIC: quadro de vídeo vazio");
  ASSERT_TRUE(h.enviar(bytes(5), false));
  EXPECT_EQ(h.ultimo_datagrama().frame_id, 0u);
}

TEST(EnvioDeVideoQuic, falha_de_envio_do_datagrama_vira_erro_do_quic) {
  Host h;
  h.host->fechar();
  auto r = h.enviar(bytes(5), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "erro do QUIC: send_datagram vídeo: conexão fechada");
  r = h.enviar(bytes(5), true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "erro do QUIC: abrir uni-stream: conexão fechada");
}

TEST(EnvioDeVideoQuic, datagrama_pequeno_demais_falha_na_criacao) {
  asio::io_context io;
  auto [a, b] = ConexaoFalsa::par(io.get_executor());
  a->max_datagrama_ = 17;
  EXPECT_FALSE(EnvioDeVideoQuic::criar(a, false, nullptr));
  EXPECT_FALSE(EnvioDeAudioQuic::criar(a));
  a->max_datagrama_ = 18;
  EXPECT_TRUE(EnvioDeVideoQuic::criar(a, false, nullptr));
  a->max_datagrama_.reset();
  EXPECT_TRUE(EnvioDeAudioQuic::criar(a));
}

TEST(EnvioDeVideoQuic, reenviar_manda_os_mesmos_bytes_e_pula_o_que_nao_tem) {
  Host h;
  ASSERT_TRUE(h.enviar(bytes(3000), false));
  auto antes = h.host->datagramas_enviados;
  std::vector<std::uint16_t> pedido{2, 9, 3, 0};
  EXPECT_EQ(h.video->reenviar(0, pedido), 3u);
  ASSERT_EQ(h.host->datagramas_enviados.size(), 7u);
  EXPECT_EQ(h.host->datagramas_enviados[4].data(), antes[2].data());  // shared, not copied
  EXPECT_EQ(h.host->datagramas_enviados[5].data(), antes[3].data());  // the parity
  EXPECT_EQ(h.video->reenviar(1, pedido), 0u);
  EXPECT_EQ(h.video->reenviar(0, {}), 0u);
  EXPECT_EQ(h.video->pedidos(), 3u);
  EXPECT_EQ(h.video->fragmentos_reenviados(), 3u);
  EXPECT_EQ(h.est->quadros_oferecidos, 1u);
}

TEST(EnvioDeVideoQuic, reenviar_atende_so_os_primeiros_256_indices) {
  Host h;
  h.host->max_datagrama_ = 100;
  ASSERT_TRUE(h.enviar(bytes(300 * 83), false));
  std::vector<std::uint16_t> pedido(300);
  for (std::uint16_t i = 0; i < 300; ++i) pedido[i] = i;
  EXPECT_EQ(h.video->reenviar(0, pedido), 256u);
}

TEST(HistoricoDeReenvio, esquece_o_que_passa_de_2s_ou_de_8MiB) {
  HistoricoDeReenvio hist;
  auto t = std::chrono::steady_clock::now();
  const std::uint16_t zero[] = {0};
  auto tem = [&](std::uint32_t frame_id) { return hist.procurar(frame_id, zero).size() == 1; };
  hist.inserir({bytes(100), 1, 0, {}}, t);
  hist.inserir({bytes(100), 2, 0, {}}, t + 2s);
  EXPECT_TRUE(tem(1));  // exactly 2 s old stays
  hist.inserir({bytes(100), 3, 0, {}}, t + 2001ms);
  EXPECT_FALSE(tem(1));
  EXPECT_TRUE(tem(2));
  hist.inserir({bytes(0x800000 - 150), 4, 0, {}}, t + 2001ms);
  EXPECT_FALSE(tem(2));
  EXPECT_TRUE(tem(3));
  EXPECT_EQ(hist.bytes(), 0x800000u - 50);
}

TEST(EnvioDeAudioQuic, um_datagrama_com_carimbo_de_48khz) {
  asio::io_context io;
  auto [a, b] = ConexaoFalsa::par(io.get_executor());
  auto audio = *EnvioDeAudioQuic::criar(a);
  ASSERT_TRUE(audio->enviar_audio(bytes(160), 20ms));
  ASSERT_TRUE(audio->enviar_audio(bytes(160), 40ms));
  ASSERT_EQ(a->datagramas_enviados.size(), 2u);
  EXPECT_EQ(*ler_cabecalho(a->datagramas_enviados[1]), (CabecalhoDeMidia{1, 1920, 0, 1, FLAG_AUDIO, 160}));
  auto r = audio->enviar_audio(bytes(1200 - 16), 0ns);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().texto().starts_with("erro do QUIC: send_datagram áudio:"));
  EXPECT_EQ(audio->enviar_audio({}, 0ns).error().texto(), "erro do QUIC: frame de áudio vazio");
}

TEST(QuadroEnviado, so_os_300_primeiros_quadros_do_processo_sao_registrados) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Linhas linhas;
        Host a;
        Host b;
        for (int i = 0; i < 200; ++i) {
          (void)a.enviar(bytes(10), false);
          (void)b.enviar(bytes(10), true);
        }
        std::exit(linhas.com("quadro ENVIADO") == 300 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(VideoSemprePorStream, com_a_chave_ligada_todo_delta_vai_por_stream) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A process of its own: the switch is read once per process.
  EXPECT_EXIT(
      {
        setenv("QOR_VIDEO_STREAM", "1", 1);
        Host h;
        bool ok = h.enviar(bytes(100), false).has_value();
        std::exit(ok && h.host->streams_enviados.size() == 1 && h.host->datagramas_enviados.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qor::transport
