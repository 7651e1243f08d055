// The control channel between two real endpoints over loopback.
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-base/testes/exigir.hpp"
#include "qor-transport/quic/canal_quic_autenticado.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-transport/quic/quadro_de_controle.hpp"
#include "qor-transport/testes/par_quic_loopback.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using asio::experimental::awaitable_operators::operator&&;
using asio::experimental::awaitable_operators::operator||;
using namespace std::chrono_literals;
using testes::conectar_par;
using testes::ParQuic;
using testes::rodar;

const proto::PeerId kViewer = *proto::PeerId::novo(123456789);
const proto::PeerId kHost = *proto::PeerId::novo(987654321);

struct Lado {
  std::unique_ptr<CanalDeControle> canal;
  std::optional<ErroDeTransporte> erro;
};

auth::FonteDoSegredo senha(std::string_view s) {
  return auth::FonteDoSegredo::senha(proto::SessionPassword::from_user_input(s));
}

// One side: the viewer opens the stream, the host accepts it.
asio::awaitable<Lado> autenticar_lado(ConexaoQuic& conexao, const std::string& fp_proprio, PapelDoPeer papel,
                                      const auth::FonteDoSegredo& fonte, const std::string* fp_trocado) {
  // No co_await inside ?: — g++ 12 mishandles it.
  std::expected<StreamBidi, ErroDeTransporte> stream = std::unexpected(erro::SessaoEncerrada{});
  if (papel == PapelDoPeer::Offerer)
    stream = co_await conexao.abrir_bidi();
  else
    stream = co_await conexao.aceitar_bidi();
  if (!stream) co_return Lado{nullptr, stream.error()};
  auto ctx = identidades_do_canal_quic(conexao, fp_proprio, papel, 42, kViewer, kHost);
  if (!ctx) co_return Lado{nullptr, ctx.error()};
  // A man in the middle presents his own certificate to this side.
  if (fp_trocado) (papel == PapelDoPeer::Offerer ? ctx->fp_host : ctx->fp_viewer) = *fp_trocado;
  auth::FonteDoSegredo copia = fonte.v.index() == 0
                                   ? auth::FonteDoSegredo::senha(std::get<0>(fonte.v).senha)
                                   : auth::FonteDoSegredo::sem_senha();
  auto r = co_await autenticar_canal_quic(std::move(*stream), papel, std::move(copia), std::move(*ctx));
  if (!r) co_return Lado{nullptr, r.error()};
  co_return Lado{std::move(*r), std::nullopt};
}

struct Autenticados {
  ParQuic par;
  Lado viewer;
  Lado host;
};

asio::awaitable<Autenticados> autenticar(asio::any_io_executor ex, const auth::FonteDoSegredo& do_viewer,
                                         const auth::FonteDoSegredo& do_host, const std::string* fp_trocado = nullptr) {
  Autenticados a;
  a.par = co_await conectar_par(ex);
  auto v = autenticar_lado(*a.par.do_viewer, a.par.viewer.fingerprint, PapelDoPeer::Offerer, do_viewer, fp_trocado);
  auto h = autenticar_lado(*a.par.do_host, a.par.host.fingerprint, PapelDoPeer::Answerer, do_host, nullptr);
  auto [rv, rh] = co_await (std::move(v) && std::move(h));
  a.viewer = std::move(rv);
  a.host = std::move(rh);
  co_return a;
}

TEST(CanalQuicAutenticado, senha_certa_autentica_e_as_mensagens_passam_nos_dois_sentidos) {
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto fonte = senha("abc234");
    auto a = co_await autenticar(ex, fonte, fonte);
    EXPECT_TRUE(a.viewer.canal && a.host.canal) << (a.viewer.erro ? a.viewer.erro->texto() : "") << " / "
                                                << (a.host.erro ? a.host.erro->texto() : "");
    QOR_CO_EXIGIR(a.viewer.canal && a.host.canal);
    EXPECT_EQ(a.viewer.canal->depuracao(), "CanalQuicAutenticado");

    std::vector<std::uint8_t> maior(kTetoDaMensagem, 0x11);
    maior.back() = 0x22;
    for (const auto& m : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 2, 3}, maior}) {
      auto r1_ = co_await a.viewer.canal->enviar(m);
      EXPECT_TRUE(r1_);
      auto r = co_await a.host.canal->receber();
      EXPECT_TRUE(r && *r == m);
      auto r2_ = co_await a.host.canal->enviar(m);
      EXPECT_TRUE(r2_);
      r = co_await a.viewer.canal->receber();
      EXPECT_TRUE(r && *r == m);
    }
    auto demais = co_await a.viewer.canal->enviar(std::vector<std::uint8_t>(kTetoDaMensagem + 1));
    EXPECT_FALSE(demais);
    if (!demais) {
      EXPECT_EQ(demais.error().texto(), "erro do QUIC: mensagem de 8388609 bytes acima do teto 8388608");
    }
    EXPECT_EQ(a.viewer.canal->bytes_pendentes(), 0u);
  });
}

TEST(CanalQuicAutenticado, bytes_pendentes_contam_o_quadro_ate_o_stream_aceitar) {
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto fonte = auth::FonteDoSegredo::sem_senha();
    auto a = co_await autenticar(ex, fonte, fonte);
    QOR_CO_EXIGIR(a.viewer.canal && a.host.canal);
    bool enviou = false;
    bool acabou = false;
    // Cancelled when the send ends: the wait below is for that event (the
    // loop's own deadline bounds it).
    asio::steady_timer fim_do_envio(ex, asio::steady_timer::time_point::max());
    auto envio = [&]() -> asio::awaitable<void> {
      std::vector<std::uint8_t> m(kTetoDaMensagem, 1);
      auto r = co_await a.viewer.canal->enviar(std::move(m));
      enviou = r.has_value();
      acabou = true;
      fim_do_envio.cancel();
    };
    asio::co_spawn(ex, envio(), asio::detached);
    // Let the send begin: the stream takes at most 4 MiB before the peer acknowledges.
    co_await asio::post(ex, asio::use_awaitable);
    auto no_meio = a.viewer.canal->bytes_pendentes();
    EXPECT_GT(no_meio, 0u);
    EXPECT_LE(no_meio, kTetoDaMensagem + 4);
    auto m = co_await a.host.canal->receber();
    EXPECT_TRUE(m && m->size() == kTetoDaMensagem);
    if (!acabou) {
      boost::system::error_code ec;
      co_await fim_do_envio.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    EXPECT_TRUE(enviou);
    EXPECT_EQ(a.viewer.canal->bytes_pendentes(), 0u);
  });
}

TEST(CanalQuicAutenticado, senha_errada_ou_fingerprint_trocado_termina_os_dois_lados_com_senha_incorreta) {
  struct Caso {
    const char* nome;
    const char* senha_do_viewer;
    bool trocar_fingerprint;
  };
  for (auto caso : {Caso{"senha errada", "xyz789", false}, Caso{"fingerprint trocado", "abc234", true}}) {
    SCOPED_TRACE(caso.nome);
    rodar([caso](asio::any_io_executor ex) -> asio::awaitable<void> {
      auto do_viewer = senha(caso.senha_do_viewer);
      auto do_host = senha("abc234");
      std::string intruso = config_servidor_quic()->fingerprint;
      auto a = co_await autenticar(ex, do_viewer, do_host, caso.trocar_fingerprint ? &intruso : nullptr);
      EXPECT_FALSE(a.viewer.canal);
      EXPECT_FALSE(a.host.canal);
      EXPECT_TRUE(a.viewer.erro && a.viewer.erro->eh<erro::SenhaIncorreta>());
      EXPECT_TRUE(a.host.erro && a.host.erro->eh<erro::SenhaIncorreta>());
    });
  }
}

class EnviosSimultaneos : public ::testing::TestWithParam<int> {};

TEST_P(EnviosSimultaneos, nunca_misturam_quadros) {
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto fonte = auth::FonteDoSegredo::sem_senha();
    auto a = co_await autenticar(ex, fonte, fonte);
    QOR_CO_EXIGIR(a.viewer.canal && a.host.canal);
    auto* canal = a.viewer.canal.get();
    auto enviar_varios = [canal](std::uint8_t marca) -> asio::awaitable<bool> {
      bool ok = true;
      for (int i = 0; i < 4; ++i) {
        std::vector<std::uint8_t> m(700'000 + marca * 1000, marca);
        auto envio = canal->enviar(std::move(m));
        auto feito = co_await std::move(envio);
        ok = ok && feito.has_value();
      }
      co_return ok;
    };
    auto e1 = enviar_varios(1), e2 = enviar_varios(2), e3 = enviar_varios(3);
    auto recebe = [&]() -> asio::awaitable<int> {
      int inteiras = 0;
      for (int i = 0; i < 12; ++i) {
        auto m = co_await a.host.canal->receber();
        if (!m || m->empty()) co_return inteiras;
        auto marca = m->front();
        bool uniforme = std::all_of(m->begin(), m->end(), [&](auto b) { return b == marca; });
        if (uniforme && m->size() == 700'000u + marca * 1000u) ++inteiras;
      }
      co_return inteiras;
    };
    auto r = recebe();
    auto [ok1, ok2, ok3, inteiras] =
        co_await (std::move(e1) && std::move(e2) && std::move(e3) && std::move(r));
    EXPECT_TRUE(ok1 && ok2 && ok3);
    EXPECT_EQ(inteiras, 12);
    EXPECT_EQ(canal->bytes_pendentes(), 0u);
  }, std::chrono::seconds(30), GetParam());
}

// One thread, and a pool of four where the senders run truly at once.
INSTANTIATE_TEST_SUITE_P(Threads, EnviosSimultaneos, ::testing::Values(1, 4));

TEST(CanalQuicAutenticado, receber_cancelado_nao_perde_mensagem_e_o_fim_do_stream_vem_depois_das_mensagens) {
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto fonte = auth::FonteDoSegredo::sem_senha();
    auto a = co_await autenticar(ex, fonte, fonte);
    QOR_CO_EXIGIR(a.viewer.canal && a.host.canal);
    constexpr int kTotal = 300;
    auto enviar = [&]() -> asio::awaitable<void> {
      for (int i = 0; i < kTotal; ++i) {
        std::vector<std::uint8_t> m{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
        co_await a.viewer.canal->enviar(std::move(m));
        if (i % 7 == 0) {
          asio::steady_timer t(ex, 200us);
          co_await t.async_wait(asio::use_awaitable);
        }
      }
      // The viewer drops its channel: the host sees the end after the messages.
      a.viewer.canal.reset();
    };
    asio::co_spawn(ex, enviar(), asio::detached);
    std::vector<int> recebidas;
    int canceladas = 0;
    for (;;) {
      asio::steady_timer t(ex, 100us);
      auto r = co_await (a.host.canal->receber() || t.async_wait(asio::use_awaitable));
      if (r.index() == 1) {
        ++canceladas;
        continue;
      }
      auto m = std::get<0>(std::move(r));
      if (!m) break;
      recebidas.push_back((*m)[0] | ((*m)[1] << 8));
    }
    EXPECT_GT(canceladas, 0);
    std::vector<int> esperadas(kTotal);
    std::iota(esperadas.begin(), esperadas.end(), 0);
    EXPECT_EQ(recebidas, esperadas);
  });
}

TEST(CanalQuicAutenticado, outro_lado_calado_no_handshake_esgota_o_prazo_sem_rejeicao) {
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto par = co_await conectar_par(ex);
    auto stream = co_await par.do_viewer->abrir_bidi();
    auto ctx = identidades_do_canal_quic(*par.do_viewer, par.viewer.fingerprint, PapelDoPeer::Offerer, 1, kViewer,
                                         kHost);
    TransporteQuicDeHandshake transporte(std::move(*stream));
    auto inicio = std::chrono::steady_clock::now();
    auto r = co_await autenticar_canal(transporte, PapelDoPeer::Offerer, auth::FonteDoSegredo::sem_senha(), *ctx, 300ms);
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, 300ms);
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().texto(), "handshake inválido: outro lado não respondeu a tempo");
    }
    // Only the viewer's first message reached the host: no rejection.
    auto do_host = co_await par.do_host->aceitar_bidi();
    std::size_t quadros = 0;
    for (;;) {
      auto prazo = std::chrono::steady_clock::now() + 50ms;
      auto quadro = co_await ler_frame(do_host->recepcao, prazo);
      if (!quadro) break;
      ++quadros;
    }
    EXPECT_EQ(quadros, 1u);
  });
}

TEST(CanalQuicAutenticado, leitor_encerra_com_aviso_num_quadro_acima_do_teto) {
  qor::testes::CapturaDeLog captura("warn");
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto par = co_await conectar_par(ex);
    auto stream = co_await par.do_viewer->abrir_bidi();
    std::vector<std::uint8_t> bruto{0x00, 0x80, 0x00, 0x01, 0xaa};  // announces 8388609
    std::vector<std::uint8_t> antes{0x00, 0x00, 0x00, 0x01, 0x07};
    co_await stream->envio.escrever_tudo(antes);
    co_await stream->envio.escrever_tudo(bruto);
    auto do_host = co_await par.do_host->aceitar_bidi();
    auto [tx, rx] = criar_canal<std::vector<std::uint8_t>>(ex);
    co_await ler_canal_de_controle(std::move(do_host->recepcao), std::move(tx));
    auto primeira = co_await rx.receber();
    EXPECT_TRUE(primeira && *primeira == std::vector<std::uint8_t>{0x07});
    auto r3_ = co_await rx.receber();
    EXPECT_FALSE(r3_);
  });
  auto linhas = captura.linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find("WARN qor_transport::quic: canal de controle: falha de LEITURA (não foi o par que fechou) "
                           "erro=erro do QUIC: frame anunciado de 8388609 bytes acima do teto 8388608"),
            std::string::npos)
      << linhas[0];
}

TEST(CanalQuicAutenticado, leitor_termina_sem_aviso_quando_o_par_encerra_com_codigo_0) {
  qor::testes::CapturaDeLog captura("debug");
  rodar([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto par = co_await conectar_par(ex);
    auto stream = co_await par.do_viewer->abrir_bidi();
    EXPECT_TRUE(stream);
    if (!stream) throw std::runtime_error("stream do viewer não abriu");
    std::vector<std::uint8_t> quadro{0x00, 0x00, 0x00, 0x01, 0x07};
    auto escrito = co_await stream->envio.escrever_tudo(quadro);
    EXPECT_TRUE(escrito);
    auto do_host = co_await par.do_host->aceitar_bidi();
    EXPECT_TRUE(do_host);
    if (!do_host) throw std::runtime_error("stream do host não abriu");
    auto canal = criar_canal<std::vector<std::uint8_t>>(ex);  // no structured bindings in a coroutine (g++ 12)
    auto& rx = canal.second;
    auto leitor = Tarefa::iniciar(ex, ler_canal_de_controle(std::move(do_host->recepcao), std::move(canal.first)),
                                  "leitor");
    auto primeira = co_await rx.receber();
    EXPECT_TRUE(primeira && *primeira == std::vector<std::uint8_t>{0x07});
    par.do_viewer->fechar(0, "fim");
    auto fim = co_await rx.receber();
    EXPECT_FALSE(fim) << "the reader ends with the connection";
  });
  auto linhas = captura.linhas("canal de controle");
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find("DEBUG qor_transport::quic: canal de controle: a conexão foi encerrada normalmente"),
            std::string::npos)
      << linhas[0];
}

}  // namespace
}  // namespace qor::transport
