#include "qor-base/testes/exigir.hpp"
#include "qor-viewer/sessao/laco_da_sessao.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "qor-files/receptor.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"
#include "qor-transport/testes/relogio_falso.hpp"
#include "qor-viewer/testes/bancada_da_rodada.hpp"

namespace qor::viewer {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using control::Controle;
using control::Mensagem;
using files::testes::PastaTemporaria;
using teste::Bancada;
using teste::eventos_da_aba;
using transport::EstadoDaConexao;
using transport::testes::RelogioFalso;
using transport::testes::rodar_com_relogio_falso;
namespace ev = evento_da_sessao;
namespace cmd = comando_da_sessao;

TEST(RitmoDosBlocos, MetadeEnquantoHaBlocosNaFilaEUmAMaisAteOitoQuandoEsvazia) {
  struct Caso {
    const char* nome;
    std::uint64_t na_fila;
    std::vector<std::size_t> buscados;  // per tick
    std::vector<std::size_t> por_tique;  // after each tick
  };
  const Caso casos[] = {
      {"sempre na fila", 3, {0, 0, 0}, {1, 1, 1}},
      {"sempre vazia", 0, {2, 3, 4, 5, 6, 7, 8, 8}, {3, 4, 5, 6, 7, 8, 8, 8}},
  };
  for (const auto& c : casos) {
    RitmoDosBlocos r;
    std::vector<std::size_t> buscados, por_tique;
    for (std::size_t i = 0; i < c.buscados.size(); ++i) {
      buscados.push_back(r.tique(c.na_fila));
      por_tique.push_back(r.por_tique());
    }
    EXPECT_EQ(buscados, c.buscados) << c.nome;
    EXPECT_EQ(por_tique, c.por_tique) << c.nome;
  }
  RitmoDosBlocos r;
  EXPECT_EQ(r.por_tique(), 2u);
  EXPECT_EQ(r.tique(1), 0u);
  EXPECT_EQ(r.por_tique(), 1u) << "a metade de 2 é 1";
}

TEST(TextoDeTamanho, UnidadeMaiorEmQueOValorPassaDeUm) {
  const std::pair<std::uint64_t, const char*> casos[] = {
      {0, "0 B"},         {1023, "1023 B"},     {1024, "1 KB"},     {1536, "2 KB"},
      {1572864, "1.5 MB"}, {8388609, "8.0 MB"}, {1073741824, "1.0 GB"},
  };
  for (const auto& [n, texto] : casos) EXPECT_EQ(texto_de_tamanho(n), texto) << n;
}

// The text of a chat line whose message encodes to exactly `bytes`.
std::string chat_de(std::size_t bytes) {
  const auto base = Controle{Controle::Chat{""}}.codificar()->size();
  return std::string(bytes - base, 'a');
}

net::awaitable<std::optional<Controle::Chat>> proximo_chat(Bancada& b) {
  for (;;) {
    auto c = co_await b.do_viewer();
    if (!c) co_return std::nullopt;
    if (auto* chat = std::get_if<Controle::Chat>(&c->v)) co_return *chat;
  }
}

// Ends the round as the host does and returns its end.
net::awaitable<std::optional<FimDaRodada>> encerrar(Bancada& b, std::string motivo) {
  Controle fim{Controle::Encerrando{std::move(motivo)}};
  bool enviado = co_await b.para_o_viewer(fim);
  EXPECT_TRUE(enviado);
  co_return co_await b.fim.receber();
}

TEST(LacoDaSessao, MensagemDeOitoMegasPassaEUmByteAMaisViraAvisoSemDerrubarASessao) {
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.iniciar();
    b.quadro_chave();
    for (std::size_t n : {kTetoDaMensagemDeControle, kTetoDaMensagemDeControle + 1, std::size_t{40}})
      b.comandos.tentar_enviar(cmd::Chat{chat_de(n)});
    auto primeiro = co_await proximo_chat(b);
    auto segundo = co_await proximo_chat(b);
    EXPECT_TRUE(primeiro && Controle{*primeiro}.codificar()->size() == kTetoDaMensagemDeControle);
    EXPECT_TRUE(segundo && Controle{*segundo}.codificar()->size() == 40u) << "o de 8.388.609 bytes não pode passar";
    auto fim = co_await encerrar(b, "fim do teste");
    EXPECT_TRUE(fim);
    std::vector<std::string> avisos;
    for (auto& a : eventos_da_aba<ev::Aviso>(b.aba)) avisos.push_back(a.texto);
    EXPECT_EQ(avisos, std::vector<std::string>{
                          "área de transferência grande demais para o canal (8.0 MB); use a transferência de arquivo"});
  });
}

// The host's end of file sends: a real receiver per offer, answers sent back.
struct RecepcaoNoHost {
  explicit RecepcaoNoHost(std::filesystem::path p) : pasta(std::move(p)) {}
  // Some answers to send back, for one message of the viewer's.
  std::vector<Mensagem> receber(const Mensagem& m) {
    const auto id = files::id_de(m).valor;
    if (auto* o = std::get_if<Mensagem::Oferta>(&m.v)) {
      ofertas.push_back(o->id.valor);
      receptores.emplace(id, files::Receptor::novo(pasta, 1 << 30, false, files::PoliticaDeNomeExistente::Renomear));
    }
    if (std::holds_alternative<Mensagem::Cancelamento>(m.v)) {
      cancelados.push_back(id);
      receptores.erase(id);
      return {};
    }
    auto it = receptores.find(id);
    if (it == receptores.end()) return {};
    auto r = it->second.ao_receber(m);
    EXPECT_TRUE(r) << r.error().texto();
    if (!r || !*r) return {};
    if (std::holds_alternative<Mensagem::Concluida>((*r)->v)) {
      auto g = it->second.gravar();
      EXPECT_TRUE(g);
      ++concluidos;
    }
    return {**r};
  }
  std::filesystem::path pasta;
  std::map<std::uint64_t, files::Receptor> receptores;
  std::vector<std::uint64_t> ofertas;
  std::vector<std::uint64_t> cancelados;
  int concluidos = 0;
};

// What the host saw, in order: the kind of each message ("qualidade 800",
// "oferta", "bloco", "fim", "chat"...), until `concluidos` sends ended.
net::awaitable<std::vector<std::string>> servir_arquivos(Bancada& b, RecepcaoNoHost& host, int concluidos) {
  std::vector<std::string> visto;
  while (host.concluidos < concluidos) {
    auto c = co_await b.do_viewer();
    if (!c) break;
    if (auto* q = std::get_if<Controle::Qualidade>(&c->v)) visto.push_back("qualidade " + std::to_string(q->max_kbps));
    if (std::holds_alternative<Controle::Chat>(c->v)) visto.push_back("chat");
    auto* a = std::get_if<Controle::Arquivo>(&c->v);
    if (!a) continue;
    const auto& m = a->mensagem;
    visto.push_back(std::holds_alternative<Mensagem::Oferta>(m.v)          ? "oferta"
                    : std::holds_alternative<Mensagem::Bloco>(m.v)         ? "bloco"
                    : std::holds_alternative<Mensagem::Cancelamento>(m.v)  ? "cancelamento"
                                                                           : "fim");
    for (const auto& r : host.receber(m)) {
      Controle resposta{Controle::Arquivo{r}};
      bool enviado = co_await b.para_o_viewer(resposta);
      EXPECT_TRUE(enviado);
    }
  }
  co_return visto;
}

// The next message of the viewer's other than a keyframe request.
net::awaitable<std::optional<Controle>> sem_keyframes(Bancada& b) {
  for (;;) {
    auto c = co_await b.do_viewer();
    if (!c || !std::holds_alternative<Controle::PedirKeyframe>(c->v)) co_return c;
  }
}

void escrever(const std::filesystem::path& p, std::size_t bytes) {
  std::ofstream f(p, std::ios::binary);
  f << std::string(bytes, 'x');
}

// Blocks per pacing tick, read off the progress the tab was shown.
std::vector<std::size_t> lotes(Receptor<EventoDaSessao>& aba, std::size_t blocos) {
  std::vector<std::size_t> v;
  float antes = 0;
  for (auto& p : eventos_da_aba<ev::Progresso>(aba)) {
    v.push_back(static_cast<std::size_t>(std::lround((p.fracao - antes) * static_cast<float>(blocos))));
    antes = p.fracao;
  }
  return v;
}

TEST(LacoDaSessao, UmCanalRapidoChegaAOitoBlocosPorTiqueEUmLentoMantemOsLotesPequenos) {
  constexpr std::size_t kBlocos = 60;
  struct Caso {
    const char* nome;
    std::chrono::milliseconds por_envio;
    std::size_t teto;  // of the largest batch
  };
  for (const Caso& c : {Caso{"rápido", 0ms, 8}, Caso{"lento", 15ms, 3}}) {
    PastaTemporaria pasta;
    escrever(pasta / "grande.bin", kBlocos * control::kTamanhoDoBloco);
    std::filesystem::create_directory(pasta / "host");
    rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
      Bancada b(ex, {.atraso = {&relogio, c.por_envio}, .relogio = &relogio, .downloads = pasta.caminho()});
      b.iniciar();
      b.quadro_chave();
      b.comandos.tentar_enviar(cmd::EnviarArquivo{pasta / "grande.bin"});
      RecepcaoNoHost host(pasta / "host");
      auto visto = co_await servir_arquivos(b, host, 1);
      // The restore follows the host's confirmation.
      auto depois = co_await sem_keyframes(b);
      auto fim = co_await encerrar(b, "fim do teste");
      EXPECT_TRUE(fim);

      EXPECT_GE(visto.size(), 3u) << c.nome;
      if (visto.size() < 3) co_return;
      EXPECT_EQ(visto[0], "qualidade 800") << c.nome;
      EXPECT_EQ(visto[1], "oferta") << c.nome;
      EXPECT_EQ(std::count(visto.begin(), visto.end(), "qualidade 800"), 1) << c.nome;
      EXPECT_EQ(std::count(visto.begin(), visto.end(), "bloco"), static_cast<long>(kBlocos)) << c.nome;
      EXPECT_TRUE(depois && *depois == Controle{Controle::Qualidade{kQualidadeInicial}}) << c.nome;
      auto l = lotes(b.aba, kBlocos);
      EXPECT_GE(l.size(), 3u) << c.nome;
      if (l.size() < 3) co_return;
      const auto maior = *std::max_element(l.begin(), l.end());
      if (c.teto == 8) {
        EXPECT_EQ(maior, 8u) << c.nome;
        EXPECT_EQ((std::vector<std::size_t>(l.begin(), l.begin() + 3)), (std::vector<std::size_t>{2, 3, 4}));
      } else {
        EXPECT_LE(maior, c.teto) << c.nome;
      }
    });
  }
}

TEST(LacoDaSessao, OfertaComAQualidadeAindaReduzidaNaoPedeOitocentosDeNovoEORestauroEsperaEsteEnvio) {
  PastaTemporaria pasta;
  escrever(pasta / "a.bin", 20 * control::kTamanhoDoBloco);
  escrever(pasta / "b.bin", 3 * control::kTamanhoDoBloco);
  std::filesystem::create_directory(pasta / "host");
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio, .downloads = pasta.caminho()});
    b.iniciar();
    b.quadro_chave();
    // A Ctrl+C cancels the first send, which leaves the quality reduced
    // until the next restore; the second offer comes within that second.
    b.comandos.tentar_enviar(cmd::EnviarArquivo{pasta / "a.bin"});
    b.comandos.tentar_enviar(cmd::CopiarArquivos{{pasta / "b.bin"}});
    b.comandos.tentar_enviar(cmd::EnviarArquivo{pasta / "b.bin"});
    b.comandos.tentar_enviar(cmd::Qualidade{5000});
    RecepcaoNoHost host(pasta / "host");
    auto visto = co_await servir_arquivos(b, host, 1);
    auto depois = co_await sem_keyframes(b);
    auto fim = co_await encerrar(b, "fim do teste");
    EXPECT_TRUE(fim);
    EXPECT_EQ(std::count(visto.begin(), visto.end(), "qualidade 800"), 1);
    EXPECT_EQ(std::count(visto.begin(), visto.end(), "qualidade 5000"), 1) << "o pedido da pessoa sai na hora";
    EXPECT_EQ(std::count(visto.begin(), visto.end(), "cancelamento"), 1);
    EXPECT_EQ(host.ofertas.size(), 2u);
    EXPECT_TRUE(depois && *depois == Controle{Controle::Qualidade{5000}}) << "o restauro repete a escolha da pessoa";
  });
}

TEST(LacoDaSessao, EnvioQueTerminaSemRespostaDoHostTemAQualidadeRestauradaNoTiqueSeguinte) {
  PastaTemporaria pasta;
  escrever(pasta / "a.bin", 4 * control::kTamanhoDoBloco);
  escrever(pasta / "b.bin", 10);
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio, .downloads = pasta.caminho()});
    const auto inicio = relogio.agora();
    b.iniciar();
    b.quadro_chave();
    co_await relogio.dormir(1500ms);
    // The host never answers; a Ctrl+C ends the send.
    b.comandos.tentar_enviar(cmd::EnviarArquivo{pasta / "a.bin"});
    b.comandos.tentar_enviar(cmd::CopiarArquivos{{pasta / "b.bin"}});
    std::optional<Controle> restauro;
    for (;;) {
      restauro = co_await sem_keyframes(b);
      if (!restauro || std::holds_alternative<Controle::ClipboardArquivosOferta>(restauro->v)) break;
    }
    restauro = co_await sem_keyframes(b);
    const auto quando = relogio.agora() - inicio;
    auto fim = co_await encerrar(b, "fim do teste");
    EXPECT_TRUE(fim);
    EXPECT_TRUE(restauro && *restauro == Controle{Controle::Qualidade{kQualidadeInicial}});
    EXPECT_EQ(quando, 2s) << "no primeiro tique de 1 s depois do fim do envio";
  });
}

TEST(LacoDaSessao, EncerrandoDoHostTerminaComOMotivoAvisaOServidorEDevolveOsReceptores) {
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.iniciar();
    b.quadro_chave();
    auto fim = co_await encerrar(b, "o host saiu");
    EXPECT_TRUE(fim);
    QOR_CO_EXIGIR(fim);
    EXPECT_EQ(fim->motivo_do_host, std::optional<std::string>("o host saiu"));
    EXPECT_FALSE(fim->caiu);
    EXPECT_TRUE(fim->input_rx && fim->comandos_rx);
    EXPECT_TRUE(std::holds_alternative<EstatisticasDeVideo>(fim->video));
    EXPECT_TRUE(b.transporte->fechado);
    EXPECT_EQ(b.transporte->reconexoes, 0);
    auto saida = b.sinalizacao.tentar_receber();
    EXPECT_TRUE(saida && std::holds_alternative<proto::ClientMessage::Disconnect>(saida->v));
    // Lent, not consumed: what the tab sends after the round is still there.
    b.input.tentar_enviar(proto::InputEvent{proto::InputEvent::ReleaseAll{}});
    EXPECT_TRUE(fim->input_rx && fim->input_rx->tentar_receber());
  });
}

TEST(LacoDaSessao, RodadaCanceladaSaiEmOrdemSemContarComoQueda) {
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.transporte->video_sobrevive = true;
    b.iniciar();
    b.quadro_chave();
    co_await relogio.dormir(1s);
    const auto antes = relogio.agora();
    b.cancelar();
    auto fim = co_await b.fim.receber();
    EXPECT_TRUE(fim);
    QOR_CO_EXIGIR(fim);
    EXPECT_EQ(relogio.agora(), antes) << "sem esperar pelo vídeo";
    EXPECT_FALSE(fim->caiu);
    EXPECT_TRUE(fim->input_rx && fim->comandos_rx);
    EXPECT_TRUE(b.transporte->fechado);
    auto saida = b.sinalizacao.tentar_receber();
    EXPECT_TRUE(saida && std::holds_alternative<proto::ClientMessage::Disconnect>(saida->v));
  });
}

TEST(LacoDaSessao, VideoQueSobreviveAoFechamentoSeguraASaidaNoMaximoCincoSegundos) {
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.transporte->video_sobrevive = true;
    b.iniciar();
    b.quadro_chave();
    co_await relogio.dormir(1s);
    const auto antes = relogio.agora();
    auto fim = co_await encerrar(b, "fim do teste");
    EXPECT_TRUE(fim);
    QOR_CO_EXIGIR(fim);
    EXPECT_EQ(relogio.agora() - antes, kEsperaDoVideoNaSaida);
    EXPECT_TRUE(std::holds_alternative<EstatisticasDeVideo>(fim->video));
    EXPECT_EQ(fim->motivo_do_host, std::optional<std::string>("fim do teste"));
  });
}

control::ClipboardConteudo arquivo_no_clipboard(std::size_t bytes) {
  return {control::ClipboardConteudo::Arquivos{{control::ArquivoClipboard{"a.bin", std::vector<std::uint8_t>(bytes, 200)}}}};
}

TEST(LacoDaSessao, ClipboardGrandeDemaisAvisaUmaVezPorTamanhoENovamenteDepoisDeUmEnvio) {
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.iniciar();
    b.quadro_chave();
    // Under the 3 MiB content limit, over the channel's 8 MiB once encoded.
    const auto grande = arquivo_no_clipboard(2'500'000), outro = arquivo_no_clipboard(2'600'000);
    for (const auto& c : {grande, grande, outro})
      b.comandos.tentar_enviar(cmd::Clipboard{c});
    b.comandos.tentar_enviar(cmd::Clipboard{{control::ClipboardConteudo::Texto{"pequeno"}}});
    b.comandos.tentar_enviar(cmd::Clipboard{grande});
    b.comandos.tentar_enviar(cmd::Chat{"marca"});
    std::size_t clipboards = 0;
    for (;;) {
      auto c = co_await b.do_viewer();
      if (!c || std::holds_alternative<Controle::Chat>(c->v)) break;
      clipboards += std::holds_alternative<Controle::Clipboard>(c->v);
    }
    auto fim = co_await encerrar(b, "fim do teste");
    EXPECT_TRUE(fim);
    EXPECT_EQ(clipboards, 1u) << "só o texto cabe no canal";
    std::vector<std::string> avisos;
    for (auto& a : eventos_da_aba<ev::Aviso>(b.aba)) avisos.push_back(a.texto);
    EXPECT_EQ(avisos.size(), 3u);
    for (const auto& a : avisos)
      EXPECT_TRUE(a.starts_with("área de transferência grande demais (") &&
                  a.ends_with("); use a transferência de arquivo"))
          << a;
    if (avisos.size() == 3u) {
      EXPECT_NE(avisos[0], avisos[1]);
      EXPECT_EQ(avisos[0], avisos[2]);
    }
  });
}

TEST(LacoDaSessao, QuedaDoTransporteReconectaSoSeAAbaAindaOuve) {
  struct Caso {
    const char* nome;
    bool fechar_input;
    bool fechar_emissor;  // the publisher goes away instead of saying Closed
    bool caiu;
  };
  for (const Caso& c : {Caso{"fechada", false, false, true}, Caso{"sem emissor", false, true, true},
                        Caso{"aba fechou a entrada", true, false, false}}) {
    rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
      Bancada b(ex, {.relogio = &relogio});
      b.iniciar();
      b.quadro_chave();
      if (c.fechar_input) {
        b.input = {};
        // The round notices the end before the drop.
        b.comandos.tentar_enviar(cmd::Chat{"marca"});
        auto chat = co_await proximo_chat(b);
        EXPECT_TRUE(chat);
      }
      if (c.fechar_emissor)
        b.transporte->emissor = criar_vigia(ex, EstadoDaConexao::Connected).first;
      else
        b.transporte->emissor.definir(EstadoDaConexao::Closed);
      auto fim = co_await b.fim.receber();
      EXPECT_TRUE(fim) << c.nome;
      QOR_CO_EXIGIR(fim);
      EXPECT_EQ(fim->caiu, c.caiu) << c.nome;
      EXPECT_EQ(fim->input_rx.has_value(), !c.fechar_input) << c.nome;
      EXPECT_FALSE(fim->motivo_do_host) << c.nome;
      EXPECT_EQ(b.transporte->reconexoes, 0) << c.nome;
    });
  }
}

// A closing transport ends the frames first as often as not; what the round
// reports is still what the control channel or the state says.
TEST(LacoDaSessao, VideoQueAcabaAntesDoMotivoEsperaPeloCanalOuPeloEstado) {
  enum class Depois { EstadoFechado, CanalFechado, HostEncerrou, Nada };
  struct Caso {
    const char* nome;
    Depois depois;
    bool caiu;
    std::optional<std::string> motivo;
  };
  for (const Caso& c : {Caso{"estado Closed", Depois::EstadoFechado, true, std::nullopt},
                        Caso{"canal fechado", Depois::CanalFechado, true, std::nullopt},
                        Caso{"o host encerrou", Depois::HostEncerrou, false, "o host saiu"},
                        Caso{"nada mais", Depois::Nada, false, std::nullopt}}) {
    rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
      Bancada b(ex, {.relogio = &relogio});
      b.iniciar();
      b.quadro_chave();
      const auto antes = relogio.agora();
      b.transporte->video.reset();
      // The clock moves only once the round has taken the video's end.
      co_await relogio.dormir(100ms);
      if (c.depois == Depois::EstadoFechado) b.transporte->emissor.definir(EstadoDaConexao::Closed);
      if (c.depois == Depois::CanalFechado) b.host.reset();
      if (c.depois == Depois::HostEncerrou) {
        Controle fim{Controle::Encerrando{"o host saiu"}};
        bool enviado = co_await b.para_o_viewer(fim);
        EXPECT_TRUE(enviado) << c.nome;
      }
      auto fim = co_await b.fim.receber();
      EXPECT_TRUE(fim) << c.nome;
      QOR_CO_EXIGIR(fim);
      EXPECT_EQ(fim->caiu, c.caiu) << c.nome;
      EXPECT_EQ(fim->motivo_do_host, c.motivo) << c.nome;
      EXPECT_TRUE(std::holds_alternative<EstatisticasDeVideo>(fim->video)) << c.nome;
      if (c.depois == Depois::Nada) {
        EXPECT_EQ(relogio.agora() - antes, kEsperaPeloMotivoDoFim) << c.nome;
      }
    });
  }
}

TEST(LacoDaSessao, DesconectadoVoltandoEmMenosDeCincoSegundosNaoReconectaEDepoisDeCincoTentaEDesiste) {
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.iniciar();
    b.quadro_chave();
    b.transporte->emissor.definir(EstadoDaConexao::Disconnected);
    // Keyframe requests stop with the first picture; a chat marks time passing.
    co_await relogio.dormir(4s);
    b.transporte->emissor.definir(EstadoDaConexao::Connected);
    b.comandos.tentar_enviar(cmd::Chat{"ainda aqui"});
    auto chat = co_await proximo_chat(b);
    EXPECT_TRUE(chat && chat->texto == "ainda aqui");
    EXPECT_EQ(b.transporte->reconexoes, 0);

    const auto antes = relogio.agora();
    b.transporte->emissor.definir(EstadoDaConexao::Disconnected);
    auto fim = co_await b.fim.receber();
    EXPECT_TRUE(fim);
    QOR_CO_EXIGIR(fim);
    EXPECT_EQ(b.transporte->reconexoes, 1);
    EXPECT_GE(relogio.agora() - antes, 5s);
    const auto* erro = std::get_if<ErroDoViewer>(&fim->video);
    EXPECT_TRUE(erro && erro->texto() ==
                            "não foi possível estabelecer canal direto (ICE falhou); configure um servidor TURN");
    EXPECT_FALSE(fim->caiu);
  });
}

TEST(LacoDaSessao, SemImagemOPrazoEncerraComSemVideoEAteLaPedeKeyframesACada600Ms) {
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.entradas.prazo_da_primeira_imagem = 3100ms;
    const auto inicio = relogio.agora();
    b.iniciar();
    auto fim = co_await b.fim.receber();
    EXPECT_TRUE(fim);
    QOR_CO_EXIGIR(fim);
    EXPECT_EQ(relogio.agora() - inicio, 3100ms);
    const auto* erro = std::get_if<ErroDoViewer>(&fim->video);
    EXPECT_TRUE(erro && erro->eh<erro_do_viewer::SemVideo>());
    std::size_t pedidos = 0;
    for (;;) {
      auto c = co_await b.do_viewer();
      if (!c) break;
      pedidos += std::holds_alternative<Controle::PedirKeyframe>(c->v);
    }
    // One at the start and one per 600 ms: 0.6 … 3.0 s.
    EXPECT_EQ(pedidos, 6u);
  });
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.entradas.prazo_da_primeira_imagem = 3s;
    b.iniciar();
    b.quadro_chave();
    co_await relogio.dormir(10s);
    auto imagens = eventos_da_aba<ev::Imagem>(b.aba);
    EXPECT_EQ(imagens.size(), 1u);
    auto fim = co_await encerrar(b, "fim do teste");
    EXPECT_TRUE(fim && fim->motivo_do_host) << "depois da primeira imagem o prazo não vale mais";
  });
}

TEST(LacoDaSessao, CadaEntradaViraUmaMensagemEComandosFechadosNaoParamARodada) {
  rodar_com_relogio_falso([&](net::any_io_executor ex, RelogioFalso& relogio) -> net::awaitable<void> {
    Bancada b(ex, {.relogio = &relogio});
    b.transporte->rtt = 42ms;
    b.iniciar();
    b.quadro_chave();
    b.comandos = {};
    co_await relogio.dormir(2s);
    const proto::InputEvent tecla{proto::InputEvent::MouseMove{10, 20}};
    b.input.tentar_enviar(tecla);
    std::size_t entradas = 0;
    for (;;) {
      auto c = co_await b.do_viewer();
      if (!c) break;
      if (auto* e = std::get_if<Controle::Entrada>(&c->v)) {
        EXPECT_EQ(e->evento, tecla);
        ++entradas;
        break;
      }
    }
    auto fim = co_await encerrar(b, "fim do teste");
    EXPECT_TRUE(fim && fim->input_rx && !fim->comandos_rx);
    EXPECT_EQ(entradas, 1u);
    auto telemetria = eventos_da_aba<ev::Telemetria>(b.aba);
    EXPECT_FALSE(telemetria.empty());
    if (!telemetria.empty()) {
      EXPECT_EQ(telemetria.front().transporte, "QUIC");
      EXPECT_EQ(telemetria.front().rtt_ms, std::optional<std::uint32_t>(42));
    }
  });
}

}  // namespace
}  // namespace qor::viewer
