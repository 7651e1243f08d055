/*
 * Drives the control handler with encoded messages and looks at its three outputs: the returned
 * result, the events offered to the tab and the messages queued for the host. `Bancada` holds the
 * real state objects and both channels, and drains the channels without waiting, so no test runs
 * the io_context.
 */
#include "qor-viewer/sessao/controle_do_host.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "qor-base/base64.hpp"
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"

namespace qor::viewer {
namespace {

using control::Controle;
namespace ev = evento_da_sessao;

// The members are declared in the order they depend on each other: the channels use the executor
// of `io`, and `arquivos` is built from the path of `pasta`, which therefore has to exist before
// it and outlive it.
struct Bancada {
  Bancada() : arquivos(ArquivosDaSessao::novo(pasta.caminho())) {
    auto [fr, fx] = criar_canal<Controle>(io.get_executor());
    fila = std::move(fr);
    fila_rx.emplace(std::move(fx));
    auto [er, ex] = criar_canal<EventoDaSessao>(io.get_executor(), LimiteDeCanal{8, ~std::size_t{0}});
    eventos = std::move(er);
    eventos_rx.emplace(std::move(ex));
  }
  // Goes through the encoder and the raw bytes, so the decoder is exercised too. A failed encoding
  // is recorded with `EXPECT_TRUE` and an empty text is passed on, because `ASSERT_TRUE` can't be
  // used in a function that returns a value.
  ResultadoDoControle tratar(const Controle& c) {
    auto texto = c.codificar();
    EXPECT_TRUE(texto);
    const std::string t = texto ? *texto : std::string();
    return tratar_controle_do_host(std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()),
                                   {arquivos, clipboard, fila, eventos, nitidez});
  }
  // Takes out whatever is queued now, so each check sees the events offered since the previous
  // call.
  std::vector<EventoDaSessao> tirar_eventos() {
    std::vector<EventoDaSessao> v;
    while (auto e = eventos_rx->tentar_receber()) v.push_back(std::move(*e));
    return v;
  }
  std::vector<Controle> tirar_fila() {
    std::vector<Controle> v;
    while (auto e = fila_rx->tentar_receber()) v.push_back(std::move(*e));
    return v;
  }

  boost::asio::io_context io;
  files::testes::PastaTemporaria pasta;
  ArquivosDaSessao arquivos;
  session::ClipboardSync clipboard{session::ClipboardConfig{session::ModoClipboard::automatico,
                                                            session::ModoClipboard::automatico, 3145728}};
  capture::PasseDeNitidez nitidez{1};
  Remetente<Controle> fila;
  std::optional<Receptor<Controle>> fila_rx;
  RemetenteDeEventos eventos;
  std::optional<Receptor<EventoDaSessao>> eventos_rx;
};

// A 1280×720 picture, every pixel blue 10, green 20, red 30.
std::string pacote_1280x720() {
  std::vector<std::uint8_t> bgra(1280 * 720 * 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = 10;
    bgra[i + 1] = 20;
    bgra[i + 2] = 30;
    bgra[i + 3] = 255;
  }
  // Produces the pass with the same class, built with the same argument, that the fixture applies
  // it with.
  capture::PasseDeNitidez host(1);
  auto p = host.gerar(capture::Quadro::com_bytes(std::move(bgra), 1280, 720, 1280 * 4));
  EXPECT_TRUE(p);
  return p ? base64::codificar(*p) : std::string();
}

TEST(ControleDoHost, PasseDeNitidez) {
  Bancada b;
  const std::string pacote = pacote_1280x720();
  struct Caso {
    std::uint32_t largura, altura;
    std::string dados;
    const char* erro;  // none: handled
    bool mostra;
  };
  // The first case announces 6,220,800 bytes but the canvas yields 2,764,800, so it is handled
  // without a picture. The third replaces the last four characters with `@`, which is outside the
  // base64 alphabet, and keeps the length. The fourth is valid base64 that the pass refuses.
  const Caso casos[] = {
      {1920, 1080, pacote, nullptr, false},
      {1280, 720, pacote, nullptr, true},
      {1280, 720, pacote.substr(0, pacote.size() - 4) + "@@@@", "passe de nitidez com base64 inválido", false},
      {1280, 720, base64::codificar(std::vector<std::uint8_t>{1, 2, 3, 4}), "passe de nitidez recusado", false},
  };
  // The cases share one bench, so the second applies its pass to a canvas that the first has
  // already painted.
  for (const Caso& c : casos) {
    auto r = b.tratar(Controle{Controle::Nitidez{c.largura, c.altura, c.dados}});
    if (c.erro) {
      const auto* e = std::get_if<ErroDoViewer>(&r);
      ASSERT_NE(e, nullptr) << c.erro;
      ASSERT_TRUE(e->eh<erro_do_viewer::ControleInvalido>());
      EXPECT_EQ(e->como<erro_do_viewer::ControleInvalido>()->texto, c.erro);
    } else {
      EXPECT_TRUE(std::holds_alternative<resultado_do_controle::Tratada>(r)) << c.largura;
    }
    auto eventos = b.tirar_eventos();
    ASSERT_EQ(eventos.size(), c.mostra ? 1u : 0u) << c.largura;
    if (c.mostra) {
      const auto& img = std::get<ev::Imagem>(eventos[0]).imagem;
      ASSERT_EQ(img.rgba.size(), 1280u * 720 * 4);
      // The source pixel is blue 10, green 20, red 30; the event carries red first, with the
      // opaque alpha added.
      EXPECT_EQ((std::vector<std::uint8_t>(img.rgba.begin(), img.rgba.begin() + 4)),
                (std::vector<std::uint8_t>{30, 20, 10, 255}));
      EXPECT_EQ(img.largura, 1280u);
      EXPECT_GT(img.bytes, 0u);
    }
  }
}

// Covers the host's end of the session, a message meant for the other direction, and bytes that
// decode to no message.
TEST(ControleDoHost, FimDoHostEMensagensDoSentidoOposto) {
  Bancada b;
  // The info level lets through both the info line about the end and the warning about the ignored
  // message.
  testes::CapturaDeLog log("qor_viewer::sessao=info");
  auto fim = b.tratar(Controle{Controle::Encerrando{"o host saiu"}});
  ASSERT_TRUE(std::holds_alternative<resultado_do_controle::Encerrada>(fim));
  EXPECT_EQ(std::get<resultado_do_controle::Encerrada>(fim).motivo, "o host saiu");
  EXPECT_EQ(log.com("o host encerrou a sessão"), 1u);

  auto q = b.tratar(Controle{Controle::Qualidade{800}});
  EXPECT_TRUE(std::holds_alternative<resultado_do_controle::Tratada>(q));
  EXPECT_EQ(log.com("mensagem que só faz sentido no sentido oposto; ignorada"), 1u);
  EXPECT_TRUE(b.tirar_eventos().empty());
  EXPECT_TRUE(b.tirar_fila().empty());

  // Well-formed JSON whose `t` names no message, so the refusal comes from the decoder and not
  // from the syntax.
  const std::string lixo = "{\"t\":\"nada\"}";
  auto r = tratar_controle_do_host(std::span(reinterpret_cast<const std::uint8_t*>(lixo.data()), lixo.size()),
                                   {b.arquivos, b.clipboard, b.fila, b.eventos, b.nitidez});
  ASSERT_TRUE(std::holds_alternative<ErroDoViewer>(r));
  EXPECT_TRUE(std::get<ErroDoViewer>(r).eh<erro_do_viewer::ControleInvalido>());
}

TEST(ControleDoHost, ArquivoEClipboard) {
  Bancada b;
  // An offer is answered with an acceptance of the same id in the host's queue, and the tab hears
  // of it as progress under the offered name.
  b.tratar(Controle{Controle::Arquivo{control::Mensagem{control::Mensagem::Oferta{control::TransferId{1}, "f", 100, {}, {}}}}});
  auto fila = b.tirar_fila();
  ASSERT_EQ(fila.size(), 1u);
  EXPECT_EQ(fila[0], (Controle{Controle::Arquivo{control::Mensagem{control::Mensagem::Aceite{control::TransferId{1}}}}}));
  auto progresso = b.tirar_eventos();
  ASSERT_EQ(progresso.size(), 1u);
  EXPECT_EQ(std::get<ev::Progresso>(progresso[0]).nome, "f");

  const Controle clip{Controle::Clipboard{control::ClipboardMensagem{4, {control::ClipboardConteudo::Texto{"oi"}}}}};
  b.tratar(clip);
  b.tratar(clip);  // a repeat offers nothing
  auto eventos = b.tirar_eventos();
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(std::get<ev::ClipboardTexto>(eventos[0]).texto, "oi");

  // A request of a Ctrl+C that does not exist only warns.
  b.tratar(Controle{Controle::ClipboardArquivosPedido{9, 0}});
  EXPECT_TRUE(b.tirar_fila().empty());
}

}  // namespace
}  // namespace qor::viewer
