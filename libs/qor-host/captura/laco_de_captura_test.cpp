#include "qor-host/captura/laco_de_captura.hpp"

#include <atomic>
#include <stdexcept>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "qor-base/canal.hpp"
#include "qor-host/captura/fonte_de_video.hpp"
#include "qor-host/testes/captura_roteirizada.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/pasta_temporaria.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;
using teste::CenaDaCaptura;
using teste::ColetorDeQuadros;
using teste::LinhasDeLog;
using teste::quadro_de_cor;
using teste::RespostaDaCaptura;

constexpr std::uint32_t kLado = 128;  // 2 × 2 sharpness tiles
constexpr auto kFiltro = "info,qor_host::captura=debug";

std::vector<capture::MonitorDaCaptura> um_monitor(std::uint32_t largura = kLado, std::uint32_t altura = kLado) {
  return {capture::MonitorDaCaptura{.nome = "A", .id = 1, .largura = largura, .altura = altura, .primario = true}};
}

// Tells the test each keyframe the loop asks of its encoder.
struct AvisoDeChaves {
  std::mutex m;
  std::condition_variable cv;
  int chaves = 0;
  bool esperar(int n) {
    std::unique_lock g(m);
    return cv.wait_for(g, 30s, [&] { return chaves >= n; });
  }
};

class CodificadorQueAvisa final : public video::Codificador {
 public:
  CodificadorQueAvisa(capture::Dimensoes d, std::shared_ptr<AvisoDeChaves> aviso)
      : interno_(d), aviso_(std::move(aviso)) {}
  proto::CodecKind codec() const override { return interno_.codec(); }
  capture::Dimensoes dimensoes() const override { return interno_.dimensoes(); }
  std::expected<std::vector<video::QuadroCodificado>, video::ErroVideo> codificar(const video::ImagemBgra& imagem,
                                                                                  bool chave) override {
    auto r = interno_.codificar(imagem, chave);
    if (chave) {
      std::lock_guard g(aviso_->m);
      ++aviso_->chaves;
      aviso_->cv.notify_all();
    }
    return r;
  }
  std::expected<void, video::ErroVideo> definir_bitrate(std::uint32_t kbps) override {
    return interno_.definir_bitrate(kbps);
  }
  bool recuperar_pela_referencia_longa() override { return interno_.recuperar_pela_referencia_longa(); }

 private:
  video::CodificadorFalso interno_;
  std::shared_ptr<AvisoDeChaves> aviso_;
};

// A local source over the scene, with the session's channels of geometry
// and sharpness passes.
struct Fonte {
  boost::asio::io_context io;
  Receptor<proto::GeometriaDaTela> geometrias;
  Receptor<std::vector<std::uint8_t>> passes;
  FonteDeVideo fonte;
  std::shared_ptr<AvisoDeChaves> chaves = std::make_shared<AvisoDeChaves>();

  Fonte(const CenaDaCaptura& cena, teste::Roteiro roteiro, std::uint32_t fps = 30, bool fechar_passes = false) {
    auto [g_tx, g_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = kGeometriasNoCanal});
    auto [p_tx, p_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = kPassesNoCanal});
    geometrias = std::move(g_rx);
    passes = std::move(p_rx);
    if (fechar_passes) passes.fechar();
    const auto d = cena.monitores.empty() ? capture::Dimensoes{} : capture::Dimensoes{cena.monitores[0].largura, cena.monitores[0].altura};
    auto f = iniciar_captura(io.get_executor(), std::make_unique<CodificadorQueAvisa>(d, chaves), fps, 4000,
                             std::move(g_tx), std::move(p_tx), std::nullopt, cena.ambiente(std::move(roteiro)));
    EXPECT_TRUE(f) << f.error().texto();
    if (f) fonte = std::move(*f);
  }
};

// Reads the frames until the loop ends by itself (its script ran out).
std::vector<QuadroDaCaptura> ate_o_fim(Fonte& f) {
  EXPECT_TRUE(f.fonte.quadros);
  if (!f.fonte.quadros) return {};
  ColetorDeQuadros coletor(std::move(*f.fonte.quadros));
  f.fonte.quadros.reset();
  EXPECT_TRUE(coletor.esperar_fim()) << "the capture loop did not end";
  f.fonte.parar();
  return coletor.quadros();
}

std::chrono::nanoseconds desde_a_origem(const CenaDaCaptura& c, Instante t) { return t - c.relogio->origem(); }

TEST(LacoDeCaptura, UmaPerdaDeAcessoDe10sAvisaUmaVezPausaACadaVoltaEOBatimentoViraAviso) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor();
  const auto origem = cena.relogio->origem();
  // Frames until 6 s, access lost until 16 s, frames again, lost again from
  // 17 s, the end at 18 s.
  Fonte f(cena, [origem](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
    const auto t = agora - origem;
    if (t >= 18s) return std::nullopt;
    if ((t >= 6s && t < 16s) || t >= 17s)
      return std::unexpected(capture::ErroCaptura(capture::erro::AcessoPerdido{"tela segura"}));
    return quadro_de_cor(static_cast<std::uint8_t>(n), kLado, kLado, agora);
  });
  ate_o_fim(f);

  EXPECT_EQ(log.com("WARN qor_host::captura: captura sem acesso ao desktop; mantendo a sessão e tentando retomar "
                    "motivo=\"tela segura\"")
                .size(),
            2u)
      << "once per loss";
  std::size_t pausas_da_primeira = 0;
  {
    std::lock_guard g(cena.registro->m);
    for (auto p : cena.registro->pausas)
      if (desde_a_origem(cena, p) < 16s) ++pausas_da_primeira;
  }
  EXPECT_GE(pausas_da_primeira, 18u);
  EXPECT_LE(pausas_da_primeira, 21u);
  const auto batimento = log.com("captura sem quadro novo há muito tempo — possível duplicação travada");
  ASSERT_EQ(batimento.size(), 1u);
  EXPECT_NE(batimento[0].find(" WARN qor_host::captura: "), std::string::npos) << batimento[0];
  EXPECT_NE(batimento[0].find("sem_quadro_ha_s=9."), std::string::npos) << batimento[0];
  EXPECT_TRUE(log.com("heartbeat da captura").empty());
}

TEST(LacoDeCaptura, RecusaEFalhaDaCapturaEncerramOVideoSemRetentar) {
  struct Caso {
    capture::ErroCaptura erro;
    std::string linha;
  };
  const std::vector<Caso> casos = {
      {capture::erro::RecusadaPorPermissao{"sem direito"},
       "ERROR qor_host::captura: captura RECUSADA por permissão; encerrando o vídeo (não adianta retentar — é preciso "
       "conceder a permissão nesta máquina) motivo=\"sem direito\""},
      {capture::erro::QuadroInvalido{"torto"},
       "ERROR qor_host::captura: captura falhou; encerrando o vídeo erro=quadro inválido: torto"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.linha);
    LinhasDeLog log(kFiltro);
    CenaDaCaptura cena;
    cena.monitores = um_monitor();
    auto chamadas = std::make_shared<std::atomic<std::uint64_t>>(0);
    Fonte f(cena, [&caso, chamadas](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
      ++*chamadas;
      if (n < 3) return quadro_de_cor(static_cast<std::uint8_t>(n), kLado, kLado, agora);
      if (n == 3) return std::unexpected(caso.erro);
      return std::nullopt;
    });
    ate_o_fim(f);
    EXPECT_EQ(log.com(caso.linha).size(), 1u);
    EXPECT_EQ(chamadas->load(), 4u) << "asked again after the end";
  }
}

TEST(LacoDeCaptura, ODuploInstanteDeCapturaDaCarimbos1usApartadosEAReenviadaSegueOTempoReal) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor();
  cena.espera = 40ms;  // beyond the 33 ms pacing at 30 fps
  const auto origem = cena.relogio->origem();
  // On the test's thread into a channel with room for every frame: the
  // stamps of all of them are the point, so none may be discarded.
  boost::asio::io_context io;
  auto [tx, rx] = criar_canal_entre_threads<ComandoDeCaptura>();
  auto [q_tx, q_rx] = criar_canal<QuadroDaCaptura>(io.get_executor(), {.mensagens = 1000});
  auto [g_tx, g_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = kGeometriasNoCanal});
  auto [p_tx, p_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = kPassesNoCanal});
  laco_de_captura(video::Pipeline::novo(std::make_unique<video::CodificadorFalso>(capture::Dimensoes{kLado, kLado}), {}),
                  std::move(rx), std::nullopt, std::move(q_tx), std::move(g_tx), std::move(p_tx), 30, 4000,
                  proto::CodecKind::H264,
                  cena.ambiente([origem](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
                    if (n == 0) return quadro_de_cor(1, kLado, kLado, origem + 40ms);
                    if (n == 1) return quadro_de_cor(2, kLado, kLado, origem + 40ms);
                    if (agora - origem > 1s) return std::nullopt;
                    return std::unexpected(capture::ErroCaptura(capture::erro::SemQuadroNovo{}));
                  }));
  std::vector<QuadroDaCaptura> quadros;
  while (auto q = q_rx.tentar_receber()) quadros.push_back(std::move(*q));
  ASSERT_GE(quadros.size(), 3u) << "two captures and at least one refresh";
  EXPECT_EQ(quadros[0].carimbo, 40ms);
  EXPECT_EQ(quadros[1].carimbo, 40ms + 1us);
  // The refresh of the still picture is stamped from the previous hand-over:
  // the clock moved 40 ms a pass, so the stamp moved by whole passes.
  const auto passo = quadros[2].carimbo - quadros[1].carimbo;
  EXPECT_GE(passo, 100ms);
  EXPECT_EQ(passo % 40ms, 0ns);
  EXPECT_EQ(log.com("WARN qor_host::captura: carimbo fora de ordem: quadro comprimido a 1 µs do" + std::string(42, ' ') +
                    "anterior (se isto sobe, o vídeo sai em rajada) travas_de_ordem=1")
                .size(),
            1u);
}

std::uint32_t blocos_do_pacote(const std::vector<std::uint8_t>& p) {
  if (p.size() < 16) return 0;
  return std::uint32_t(p[12]) | std::uint32_t(p[13]) << 8 | std::uint32_t(p[14]) << 16 | std::uint32_t(p[15]) << 24;
}

TEST(LacoDeCaptura, CadaPeriodoParadoMandaUmPasseCompleto) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor();
  const auto origem = cena.relogio->origem();
  // Still from the start, a change at 2 s (one tile), still again until 4 s.
  Fonte f(cena, [origem](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
    const auto t = agora - origem;
    if (t > 4s) return std::nullopt;
    if (n == 0) return quadro_de_cor(10, kLado, kLado, agora);
    if (t >= 2s && t < 2s + 20ms) {
      auto q = quadro_de_cor(10, kLado, kLado, agora);
      std::vector<std::uint8_t> bytes(q.pixels.begin(), q.pixels.end());
      bytes[0] = 200;
      return capture::Quadro::com_bytes(std::move(bytes), kLado, kLado, kLado * 4, agora);
    }
    return std::unexpected(capture::ErroCaptura(capture::erro::SemQuadroNovo{}));
  });
  ate_o_fim(f);
  EXPECT_EQ(log.com("INFO qor_host::captura: passe de nitidez enviado: a tela parada vira exata bytes=").size(), 2u);
  std::vector<std::vector<std::uint8_t>> passes;
  while (auto p = f.passes.tentar_receber()) passes.push_back(std::move(*p));
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(blocos_do_pacote(passes[0]), 4u);
  EXPECT_EQ(blocos_do_pacote(passes[1]), 4u) << "a change resets what was made exact";
}

TEST(LacoDeCaptura, UmCanalDePassesCheioFazOProximoPasseCompleto) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor();
  const auto origem = cena.relogio->origem();
  boost::asio::io_context io;
  auto [p_tx, p_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = kPassesNoCanal});
  ASSERT_EQ(p_tx.tentar_enviar({1}), ResultadoDoEnvio::Enviado);
  ASSERT_EQ(p_tx.tentar_enviar({2}), ResultadoDoEnvio::Enviado);
  auto passes = std::make_shared<Receptor<std::vector<std::uint8_t>>>(std::move(p_rx));
  // The session reads the two stale packets at 1.5 s, long after the first
  // attempt found the channel full.
  auto roteiro = [origem, passes](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
    const auto t = agora - origem;
    if (t > 3s) return std::nullopt;
    if (n == 0) return quadro_de_cor(10, kLado, kLado, agora);
    if (t >= 1500ms && t < 1500ms + 20ms) {
      EXPECT_TRUE(passes->tentar_receber());
      EXPECT_TRUE(passes->tentar_receber());
    }
    return std::unexpected(capture::ErroCaptura(capture::erro::SemQuadroNovo{}));
  };
  auto [g_tx, g_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = kGeometriasNoCanal});
  auto fonte = iniciar_captura(io.get_executor(), std::make_unique<video::CodificadorFalso>(capture::Dimensoes{kLado, kLado}),
                               30, 4000, std::move(g_tx), std::move(p_tx), std::nullopt, cena.ambiente(roteiro));
  ASSERT_TRUE(fonte);
  ColetorDeQuadros coletor(std::move(*fonte->quadros));
  fonte->quadros.reset();
  ASSERT_TRUE(coletor.esperar_fim());
  fonte->parar();
  auto p = passes->tentar_receber();
  ASSERT_TRUE(p) << "no pass after room came";
  EXPECT_EQ(blocos_do_pacote(*p), 4u);
  EXPECT_FALSE(passes->tentar_receber());
  EXPECT_EQ(log.com("passe de nitidez enviado").size(), 1u);
}

TEST(LacoDeCaptura, UmCanalDePassesFechadoLogaUmaVezENuncaSeRetenta) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor();
  const auto origem = cena.relogio->origem();
  Fonte f(
      cena,
      [origem](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
        const auto t = agora - origem;
        if (t > 4s) return std::nullopt;
        if (n == 0 || (t >= 2s && t < 2s + 20ms)) return quadro_de_cor(static_cast<std::uint8_t>(t / 1s), kLado, kLado, agora);
        return std::unexpected(capture::ErroCaptura(capture::erro::SemQuadroNovo{}));
      },
      30, true);
  ate_o_fim(f);
  EXPECT_EQ(log.com("DEBUG qor_host::captura: sem caminho para o passe de nitidez nesta sessão").size(), 1u);
  EXPECT_TRUE(log.com("passe de nitidez enviado").empty());
}

// The loop run on the test's thread with its commands already queued and
// their sender gone.
std::uint64_t com_comandos(const CenaDaCaptura& cena, std::vector<ComandoDeCaptura> comandos) {
  auto [tx, rx] = criar_canal_entre_threads<ComandoDeCaptura>();
  for (auto& c : comandos) tx.tentar_enviar(std::move(c));
  tx = Remetente<ComandoDeCaptura>();
  boost::asio::io_context io;
  auto [q_tx, q_rx] = criar_canal<QuadroDaCaptura>(io.get_executor(), {.mensagens = kQuadrosNoCanal});
  auto [g_tx, g_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = kGeometriasNoCanal});
  auto [p_tx, p_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = kPassesNoCanal});
  const auto d = capture::Dimensoes{cena.monitores[0].largura, cena.monitores[0].altura};
  auto chamadas = std::make_shared<std::atomic<std::uint64_t>>(0);
  laco_de_captura(video::Pipeline::novo(std::make_unique<video::CodificadorFalso>(d), {}), std::move(rx),
                  std::nullopt, std::move(q_tx), std::move(g_tx), std::move(p_tx), 30, 4000, proto::CodecKind::H264,
                  cena.ambiente([chamadas](std::uint64_t, Instante) -> std::optional<RespostaDaCaptura> {
                    ++*chamadas;
                    return std::nullopt;
                  }));
  return chamadas->load();
}

TEST(LacoDeCaptura, OsComandosNaFilaSaoAplicadosEmOrdemAntesDoFimSemNovaCaptura) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor(1280, 720);
  const auto chamadas = com_comandos(cena, {{ComandoDeCaptura::MaxFps{10}},
                                            {ComandoDeCaptura::MaxBitrate{2000}},
                                            {ComandoDeCaptura::MaxFps{0}}});
  EXPECT_EQ(chamadas, 0u);
  std::vector<std::string> aplicados;
  for (auto& l : log.linhas())
    if (l.find("teto de") != std::string::npos) aplicados.push_back(l.substr(l.find("teto de")));
  EXPECT_EQ(aplicados, (std::vector<std::string>{
                           "teto de quadros aplicado fps=10",
                           "teto de bitrate: o menor entre o preset e o que a tela pede pedido_kbps=2000 "
                           "pela_tela_kbps=8294 max_kbps=2000 largura=1280 altura=720",
                           "teto de quadros aplicado fps=0",
                       }));
}

TEST(LacoDeCaptura, OTetoDeBitrateEOMenorEntreOPedidoEOQueATelaPede) {
  struct Caso {
    std::uint32_t largura, altura, pela_tela, max;
  };
  for (auto c : {Caso{1280, 720, 8294, 2000}, Caso{640, 360, 2073, 2000}, Caso{320, 200, 576, 576}}) {
    SCOPED_TRACE(c.largura);
    LinhasDeLog log(kFiltro);
    CenaDaCaptura cena;
    cena.monitores = um_monitor(c.largura, c.altura);
    com_comandos(cena, {{ComandoDeCaptura::MaxBitrate{2000}}});
    EXPECT_EQ(log.com(fmt::format("pedido_kbps=2000 pela_tela_kbps={} max_kbps={} ", c.pela_tela, c.max)).size(), 1u);
  }
}

TEST(LacoDeCaptura, UmaEscalaForcadaRecriaNaMetadeNaPrimeiraVoltaDepoisDe3s) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor(1920, 1080);
  cena.variaveis["QOR_ESCALA_FORCA"] = " 2 ";
  const auto origem = cena.relogio->origem();
  Fonte f(cena, [origem](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
    if (agora - origem > 3500ms) return std::nullopt;
    return quadro_de_cor(static_cast<std::uint8_t>(n), 1920, 1080, agora);
  });
  auto quadros = ate_o_fim(f);
  EXPECT_EQ(log.com("INFO qor_host::captura: resolução adaptativa: escala FORÇADA por QOR_ESCALA_FORCA escala=2").size(),
            1u);
  std::lock_guard g(cena.registro->m);
  ASSERT_EQ(cena.registro->codificadores_abertos.size(), 1u);
  EXPECT_EQ(cena.registro->codificadores_abertos[0], (proto::GeometriaDaTela{960, 540, 0, 0, ""}));
  // The session starts at its ceiling (5000 here), above what 960 × 540 needs.
  EXPECT_EQ(cena.registro->bitrates_de_abertura[0], 4665u);
  const auto ajuste = log.com("INFO qor_host::captura: resolução adaptativa ajustada escala=2 de=\"1920x1080\" para=\"960x540\"");
  ASSERT_EQ(ajuste.size(), 1u);
}

TEST(LacoDeCaptura, ComNinguemLendoOsDeltasCaemEOKeyframeEsperaAteAlguemTirarUmItem) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor();
  cena.espera = 40ms;
  // Declared before the source: the log calls into them until it stops.
  std::mutex m;
  std::condition_variable cv;
  std::string batimento;
  // The heartbeat at 15 s of the clock (375 passes) tells the counters. Watched
  // before the source starts: the fake clock gets there within milliseconds.
  log.ao_escrever([&](std::string_view l) {
    if (l.find("heartbeat da captura") == std::string_view::npos) return;
    std::lock_guard g(m);
    if (batimento.empty()) batimento = l;
    cv.notify_all();
  });
  auto chamadas = std::make_shared<std::atomic<std::uint64_t>>(0);
  Fonte f(cena, [chamadas](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
    ++*chamadas;
    return quadro_de_cor(static_cast<std::uint8_t>(n), kLado, kLado, agora);
  });
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, 30s, [&] { return !batimento.empty(); })) << "the loop stopped passing";
  }
  const auto enviados = batimento.find("quadros_enviados=");
  const auto descartados = batimento.find("quadros_descartados=");
  ASSERT_NE(enviados, std::string::npos);
  ASSERT_NE(descartados, std::string::npos);
  const auto n_enviados = std::stoull(batimento.substr(enviados + 17));
  const auto n_descartados = std::stoull(batimento.substr(descartados + 20));
  EXPECT_GT(n_descartados, 300u);
  EXPECT_EQ(n_enviados, n_descartados + 2) << "the two in the channel, the rest dropped and counted";
  EXPECT_FALSE(log.com("DEBUG qor_host::captura: delta descartado: a rede não acompanha").empty());

  // A keyframe waits for room: it is encoded, then the loop stops passing
  // until an item is taken.
  f.fonte.pedir_keyframe();
  ASSERT_TRUE(f.chaves->esperar(2));
  auto primeiro = f.fonte.quadros->receber_bloqueando();
  ASSERT_TRUE(primeiro);
  EXPECT_TRUE(primeiro->chave) << "the first frame of the stream";
  auto segundo = f.fonte.quadros->receber_bloqueando();
  ASSERT_TRUE(segundo);
  EXPECT_FALSE(segundo->chave);
  auto terceiro = f.fonte.quadros->receber_bloqueando();
  ASSERT_TRUE(terceiro);
  EXPECT_TRUE(terceiro->chave) << "the keyframe that waited";

  // Another keyframe blocks again; parar releases it at once.
  f.fonte.pedir_keyframe();
  ASSERT_TRUE(f.chaves->esperar(3));
  const auto antes = std::chrono::steady_clock::now();
  f.fonte.parar();
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 5s);
  f.fonte.parar();
  f.fonte.pedir_keyframe();
  f.fonte.trocar_tela(1);
}

}  // namespace
}  // namespace qor::host

namespace qor::host {
namespace {

TEST(LacoDeCaptura, AGravacaoTrocaAExtensaoSoDeUmCaminhoComNomeDeArquivo) {
  teste::PastaTemporaria pasta;
  ASSERT_TRUE(pasta.criada());
  struct Caso {
    std::string valor;
    std::string linha;
  };
  const std::vector<Caso> casos = {
      {(pasta / "s.mp4").string(), "INFO qor_host::captura: gravação da sessão iniciada (somente vídeo) arquivo=\"" +
                                       (pasta / "s.h264").string() + "\" codec=\"h264\" largura=128 altura=128 fps=30"},
      {"", "WARN qor_host::captura: não foi possível iniciar a gravação; a sessão segue sem gravar erro="},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    LinhasDeLog log(kFiltro);
    CenaDaCaptura cena;
    cena.monitores = um_monitor();
    cena.variaveis["QOR_GRAVAR_H264"] = c.valor;
    Fonte f(cena, [](std::uint64_t n, Instante agora) -> std::optional<RespostaDaCaptura> {
      if (n > 2) return std::nullopt;
      return quadro_de_cor(static_cast<std::uint8_t>(n), kLado, kLado, agora);
    });
    const auto quadros = ate_o_fim(f);
    EXPECT_EQ(log.com(c.linha).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(".h264")) << "an empty path became a file in the working folder";
  }
  EXPECT_GT(std::filesystem::file_size(pasta / "s.h264"), 0u) << "the frames were recorded";
}

}  // namespace
}  // namespace qor::host

namespace qor::host {
namespace {

TEST(LacoDeCaptura, UmaExcecaoQueEscapaDaThreadEhLogadaAoParar) {
  LinhasDeLog log(kFiltro);
  CenaDaCaptura cena;
  cena.monitores = um_monitor();
  auto ambiente = cena.ambiente([](std::uint64_t, Instante) -> std::optional<RespostaDaCaptura> { return std::nullopt; });
  ambiente.abrir_captura = []() -> std::expected<std::unique_ptr<capture::Capturador>, capture::ErroCaptura> {
    throw std::runtime_error("defeito");
  };
  boost::asio::io_context io;
  auto [g_tx, g_rx] = criar_canal<proto::GeometriaDaTela>(io.get_executor(), {.mensagens = kGeometriasNoCanal});
  auto [p_tx, p_rx] = criar_canal<std::vector<std::uint8_t>>(io.get_executor(), {.mensagens = kPassesNoCanal});
  auto fonte = iniciar_captura(io.get_executor(), std::make_unique<video::CodificadorFalso>(capture::Dimensoes{kLado, kLado}),
                               30, 4000, std::move(g_tx), std::move(p_tx), std::nullopt, std::move(ambiente));
  ASSERT_TRUE(fonte);
  fonte->parar();
  EXPECT_EQ(log.com("ERROR qor_host::captura: a thread de captura entrou em pânico").size(), 1u);
  fonte->parar();
  EXPECT_EQ(log.com("a thread de captura entrou em pânico").size(), 1u);
}

}  // namespace
}  // namespace qor::host
