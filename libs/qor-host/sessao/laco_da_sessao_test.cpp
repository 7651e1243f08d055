#include "qor-host/sessao/laco_da_sessao.hpp"

#include <fstream>

#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "qor-base/base64.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"
#include "qor-host/arquivos.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-host/testes/sessao_em_memoria.hpp"
#include "qor-transport/testes/relogio_falso.hpp"

namespace qor::host {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using control::Controle;
using transport::testes::RelogioFalso;
using Instante = transport::RelogioDeEspera::Instante;

std::vector<std::uint8_t> bytes_de(const Controle& c) {
  auto t = *c.codificar();
  return {t.begin(), t.end()};
}

// A report from the viewer's side every 30 s: signs of life that are not use.
net::awaitable<void> relatar_a_cada_30s(RelogioFalso& relogio, Remetente<transport::EventoDeRede> rede) {
  for (;;) {
    const bool venceu = co_await relogio.dormir(30s);
    if (!venceu) co_return;
    transport::EventoDeRede e{transport::evento_de_rede::Relatorio{1e6f, 0}};
    rede.tentar_enviar(std::move(e));
  }
}

// At `em` after the start, `acao` runs on the session's executor.
net::awaitable<void> no_instante(RelogioFalso& relogio, std::chrono::seconds em, std::function<void()> acao) {
  const bool venceu = co_await relogio.dormir(em);
  if (venceu) acao();
}

using Acoes = std::vector<std::pair<std::chrono::seconds, std::function<void(teste::SessaoEmMemoria&)>>>;

// What one run left, read before its parts go (they live on the run's loop).
struct Rodada {
  std::expected<void, ErroDoHost> fim;
  std::vector<teste::CanalEmMemoria::Enviada> enviadas;
  std::vector<EventoDaSessao> janela;
  std::vector<bool> chaves;                  // frames handed to the video sender
  std::vector<proto::Pedido> pedidos;        // to the helper or the fake local source
  bool captura_local = false;
  std::chrono::steady_clock::duration duracao{};

  std::vector<Controle> mensagens() const {
    std::vector<Controle> r;
    for (auto& e : enviadas) r.push_back(e.mensagem);
    return r;
  }
  std::vector<std::chrono::seconds> quando(std::function<bool(const Controle&)> qual) const {
    std::vector<std::chrono::seconds> r;
    for (auto& e : enviadas)
      if (qual(e.mensagem)) r.push_back(std::chrono::duration_cast<std::chrono::seconds>(e.em - Instante{}));
    return r;
  }
  std::vector<session::AcaoAuditada> auditadas() const {
    std::vector<session::AcaoAuditada> r;
    for (auto& e : janela)
      if (auto* a = std::get_if<EventoDaSessao::Auditoria>(&e.v)) r.push_back(a->acao);
    return r;
  }
};

// Runs the loop on the fake clock (which starts at 0 and jumps whenever
// nothing is ready), with the given actions along the way; the session ends
// by itself at the latest after 90 s without reports.
Rodada rodar(std::function<void(teste::SessaoEmMemoria&)> montar, Acoes acoes = {}, bool relatar = true) {
  Rodada r{std::expected<void, ErroDoHost>{}};
  teste::rodar_no_relogio_falso([&](const net::any_io_executor& ex, RelogioFalso& relogio) -> net::awaitable<void> {
    auto s = std::make_unique<teste::SessaoEmMemoria>(ex, relogio);
    montar(*s);
    std::vector<Tarefa> tarefas;
    if (relatar) tarefas.push_back(Tarefa::iniciar(ex, relatar_a_cada_30s(relogio, s->rede), "relatórios"));
    for (auto& [em, acao] : acoes) {
      std::function<void()> passo = [acao, x = s.get()] { acao(*x); };
      tarefas.push_back(Tarefa::iniciar(ex, no_instante(relogio, em, std::move(passo)), "ação do teste"));
    }
    auto meios = s->meios();
    r.fim = co_await laco_da_sessao_do_host(s->parametros, meios, s->ambiente);
    r.duracao = relogio.agora() - Instante{};
    r.enviadas = s->canal->enviadas;
    r.janela = s->da_janela();
    r.chaves = s->envio->chaves;
    for (auto* v : {&*s->video_do_ajudante, &s->video_local})
      if (*v)
        while (auto p = (*v)->pedidos.tentar_receber()) r.pedidos.push_back(std::move(*p));
    r.captura_local = s->captura_local_iniciada;
  });
  return r;
}

bool aviso_de_inatividade(const Controle& c) {
  auto* a = std::get_if<Controle::Aviso>(&c.v);
  return a && a->texto == kTextoDoAvisoDeInatividade;
}

bool encerrando(const Controle& c) { return std::holds_alternative<Controle::Encerrando>(c.v); }

TEST(LacoDaSessaoDoHost, InatividadeAvisaUmMinutoAntesEEncerraOsRelatoriosNaoContamComoUso) {
  struct Caso {
    std::chrono::seconds limite;
    std::optional<std::chrono::seconds> mexe_em;
    std::vector<std::chrono::seconds> avisos;
    std::chrono::seconds fim;
    std::string motivo;
  };
  const std::vector<Caso> casos{
      {180s, std::nullopt, {120s}, 180s, "sessão encerrada por inatividade (3 min sem teclado ou mouse)"},
      {180s, 150s, {120s, 270s}, 330s, "sessão encerrada por inatividade (3 min sem teclado ou mouse)"},
      {120s, std::nullopt, {}, 120s, "sessão encerrada por inatividade (2 min sem teclado ou mouse)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.limite.count());
    teste::LinhasDeLog log;
    Acoes acoes;
    if (caso.mexe_em)
      acoes.emplace_back(*caso.mexe_em, [](teste::SessaoEmMemoria& x) {
        x.canal->viewer.tentar_enviar(bytes_de(Controle{Controle::PedirKeyframe{}}));
      });
    auto r = rodar([&](teste::SessaoEmMemoria& x) { x.parametros.limite_de_inatividade = caso.limite; }, acoes);
    ASSERT_TRUE(r.fim.has_value()) << r.fim.error().texto();
    EXPECT_EQ(r.quando(aviso_de_inatividade), caso.avisos);
    ASSERT_EQ(r.quando(encerrando), std::vector{caso.fim});
    EXPECT_EQ(std::get<Controle::Encerrando>(r.mensagens().back().v).motivo, caso.motivo);
    EXPECT_EQ(log.com("INFO qor_host::sessao: sessão encerrada por inatividade").size(), 1u);
    EXPECT_TRUE(log.com("nenhum sinal do outro lado").empty());
  }
}

TEST(LacoDaSessaoDoHost, NoventaSegundosSemSinalDoOutroLadoEncerramSemDizerNadaAoViewer) {
  teste::LinhasDeLog log;
  auto r = rodar([](teste::SessaoEmMemoria&) {}, {}, false);
  ASSERT_TRUE(r.fim.has_value()) << r.fim.error().texto();
  EXPECT_EQ(r.duracao, 90s);
  EXPECT_EQ(log.com("WARN qor_host::sessao: encerrando: nenhum sinal do outro lado — a captura de tela e os ganchos "
                    "de entrada não podem ficar de pé para ninguém segundos=90")
                .size(),
            1u);
  // The opening messages only: no injection here, then the screen.
  ASSERT_EQ(r.mensagens().size(), 3u);
  EXPECT_EQ(r.mensagens()[0], (Controle{Controle::Aviso{std::string(kAvisoSemInjecao)}}));
  EXPECT_EQ(r.mensagens()[1], (Controle{Controle::Tela{1280, 720, 0, 0, "tela"}}));
  EXPECT_EQ(r.mensagens()[2], (Controle{Controle::TelasDisponiveis{}}));
  EXPECT_EQ(r.auditadas(), std::vector{session::AcaoAuditada{session::AcaoAuditada::Visualizou{}}});
}

// A frame into whichever source the session chose.
void um_quadro_no_video(teste::SessaoEmMemoria& x) {
  auto& v = x.video_local ? x.video_local : *x.video_do_ajudante;
  ASSERT_TRUE(v.has_value());
  v->quadros.tentar_enviar(QuadroDaCaptura{1ms, transport::BytesCompartilhados(std::vector<std::uint8_t>{1, 2, 3}), true});
}

TEST(LacoDaSessaoDoHost, OAjudanteSoServeQuandoRespondeATempoNoCodecAnunciado) {
  const std::string prazo = "o ajudante não respondeu à {} em 5s — provavelmente está atendendo outro cliente";
  struct Caso {
    std::string nome;
    std::optional<teste::RoteiroDoAjudante> ajudante;
    bool local;
    std::vector<std::string> linhas;
  };
  const std::vector<Caso> casos{
      {"sem ajudante", std::nullopt, true,
       {"INFO qor_host::sessao: sem ajudante; captura e injeção locais motivo=\"o ajudante privilegiado não está "
        "instalado nesta máquina\""}},
      {"mudo na apresentação", teste::RoteiroDoAjudante{.responde_a_apresentacao = false}, true,
       {"sem ajudante; captura e injeção locais motivo=\"o ajudante não respondeu à apresentação em 5s — provavelmente "
        "está atendendo outro cliente\""}},
      {"mudo no vídeo", teste::RoteiroDoAjudante{.responde_ao_video = false}, true,
       {"sem ajudante; captura e injeção locais motivo=\"o ajudante não respondeu à abertura do vídeo em 5s — "
        "provavelmente está atendendo outro cliente\""}},
      {"outro codec", teste::RoteiroDoAjudante{.codec = proto::CodecKind::Vp8}, true,
       {"ERROR qor_host::sessao: o ajudante codifica num codec diferente do anunciado; usando a captura local. O "
        "serviço provavelmente roda um binário antigo — reinicie o serviço do Qor Bridge. do_ajudante=\"Vp8\" "
        "daqui=\"H264\""}},
      {"sem SYSTEM", teste::RoteiroDoAjudante{.como_system = false}, false,
       {"WARN qor_host::sessao: o ajudante respondeu mas NÃO está como SYSTEM: a tela de bloqueio e o aviso do UAC vão "
        "continuar fora de alcance",
        "INFO qor_host::sessao: captura e injeção pelo ajudante como_system=false"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::LinhasDeLog log;
    auto r = rodar([&](teste::SessaoEmMemoria& x) { x.ajudante = caso.ajudante; }, {{20s, um_quadro_no_video}}, false);
    ASSERT_TRUE(r.fim.has_value()) << r.fim.error().texto();
    for (const auto& l : caso.linhas) EXPECT_EQ(log.com(l).size(), 1u) << l;
    EXPECT_EQ(r.captura_local, caso.local);
    EXPECT_EQ(r.chaves, std::vector{true});  // the frame reached the video sender
    // A silent step costs its 5 s, before the 90 s of silence start.
    EXPECT_EQ(r.duracao, 90s + (caso.nome.starts_with("mudo") ? 5s : 0s));
    const bool pelo_ajudante = !caso.local;
    // Through the helper, input opens there and starts by releasing everything.
    const std::vector<proto::Pedido> entrada{
        proto::Pedido{proto::Pedido::AbrirEntrada{1280, 720, 0, 0}},
        proto::Pedido{proto::Pedido::Injetar{proto::InputEvent{proto::InputEvent::ReleaseAll{}}}}};
    if (pelo_ajudante) {
      ASSERT_GE(r.pedidos.size(), 2u);
      EXPECT_EQ(std::vector(r.pedidos.begin(), r.pedidos.begin() + 2), entrada);
    }
  }
}

TEST(LacoDaSessaoDoHost, SomenteVisualizacaoAbreComSeuAvisoESemEntrada) {
  auto r = rodar(
      [](teste::SessaoEmMemoria& x) {
        x.ajudante = teste::RoteiroDoAjudante{};
        x.parametros.somente_visualizacao = true;
      },
      {}, false);
  ASSERT_TRUE(r.fim.has_value());
  ASSERT_FALSE(r.mensagens().empty());
  EXPECT_EQ(r.mensagens()[0], (Controle{Controle::Aviso{std::string(kAvisoSomenteVisualizacao)}}));
  for (const auto& p : r.pedidos) {
    EXPECT_FALSE(std::holds_alternative<proto::Pedido::AbrirEntrada>(p.v));
    EXPECT_FALSE(std::holds_alternative<proto::Pedido::Injetar>(p.v));
  }
}

TEST(LacoDaSessaoDoHost, UmaCapturaLocalQueNaoIniciaEncerraSemNadaAoViewer) {
  const ErroDoHost erro{ErroDoHost::Captura{capture::ErroCaptura(capture::erro::Falha{"sem tela"})}};
  auto r = rodar([&](teste::SessaoEmMemoria& x) { x.captura_local_falha = erro; }, {}, false);
  ASSERT_FALSE(r.fim.has_value());
  EXPECT_EQ(r.fim.error().texto(), erro.texto());
  EXPECT_TRUE(r.enviadas.empty());
  EXPECT_TRUE(r.auditadas().empty());
}

TEST(LacoDaSessaoDoHost, OFimDoEnvioDeQuadrosEncerraComErro) {
  teste::LinhasDeLog log;
  auto r = rodar([](teste::SessaoEmMemoria&) {},
                 {{5s, [](teste::SessaoEmMemoria& x) { x.video_local->quadros = Remetente<QuadroDaCaptura>(); }}}, false);
  ASSERT_FALSE(r.fim.has_value());
  EXPECT_EQ(r.fim.error().texto(), "a sessão foi encerrada pelo outro lado");
  EXPECT_EQ(r.duracao, 5s);
  EXPECT_EQ(log.com("ERROR qor_host::sessao: o envio de vídeo parou; encerrando a sessão").size(), 1u);
}

TEST(LacoDaSessaoDoHost, RelatorioDeRedeEmKbpsSaturadoERttConstante) {
  struct Caso {
    std::optional<float> banda;
    std::optional<std::uint32_t> kbps;
  };
  const std::vector<Caso> casos{{-5.0f, 0u},
                                {5e12f, 4294967295u},
                                {std::nullopt, std::nullopt},
                                {std::nanf(""), 0u},
                                {2'500'000.0f, 2500u}};
  for (const auto& c : casos) {
    auto r = relatorio_de_rede(transport::evento_de_rede::Relatorio{c.banda, 0.25f});
    EXPECT_EQ(r.banda_kbps, c.kbps);
    EXPECT_EQ(r.rtt, 30ms);
    EXPECT_EQ(r.perda, 0.25f);
  }
}

TEST(LacoDaSessaoDoHost, PasseDeNitidezLevaOTamanhoDoProprioPacote) {
  std::vector<std::uint8_t> pacote(16, 0);
  pacote[4] = 0x20;  // 800
  pacote[5] = 0x03;
  pacote[8] = 0x58;  // 600
  pacote[9] = 0x02;
  auto r = rodar([](teste::SessaoEmMemoria&) {},
                 {{1s, [pacote](teste::SessaoEmMemoria& x) { x.video_local->nitidez.tentar_enviar(pacote); }}}, false);
  ASSERT_TRUE(r.fim.has_value());
  const Controle esperado{Controle::Nitidez{800, 600, base64::codificar(pacote)}};
  EXPECT_EQ(r.mensagens().back(), esperado);
}

TEST(LacoDaSessaoDoHost, CancelarUmaTransferenciaQueNaoExisteSoAvisaAJanela) {
  const control::TransferId id{5};
  auto r = rodar([](teste::SessaoEmMemoria&) {},
                 {{1s, [id](teste::SessaoEmMemoria& x) {
                     x.transferencias->tentar_enviar(ComandoDeTransferencia{ComandoDeTransferencia::Cancelar{id}});
                   }}},
                 false);
  ASSERT_TRUE(r.fim.has_value());
  EXPECT_EQ(r.mensagens().size(), 3u);  // the opening ones only
  std::vector<EventoDaSessao> fins;
  for (auto& e : r.janela)
    if (std::holds_alternative<EventoDaSessao::Fim>(e.v)) fins.push_back(e);
  const std::vector<EventoDaSessao> esperados{EventoDaSessao{EventoDaSessao::Fim{id, "a transferência já havia terminado"}}};
  EXPECT_EQ(fins, esperados);
  EXPECT_EQ(r.auditadas().size(), 1u);  // visualizou
}

TEST(LacoDaSessaoDoHost, UmDownloadDaJanelaSaiBlocoABlocoEntreOsOutrosEventos) {
  files::testes::PastaTemporaria pasta;
  const auto arquivo = pasta.caminho() / "relatorio.bin";
  std::ofstream(arquivo) << std::string(70000, 'r');
  const control::TransferId id{kPrimeiroIdDeDownload};
  auto r = rodar([](teste::SessaoEmMemoria&) {},
                 {{1s,
                   [arquivo](teste::SessaoEmMemoria& x) {
                     x.transferencias->tentar_enviar(
                         ComandoDeTransferencia{ComandoDeTransferencia::Enviar{arquivo.string()}});
                   }},
                  {2s,
                   [id](teste::SessaoEmMemoria& x) {
                     x.canal->viewer.tentar_enviar(bytes_de(Controle{Controle::Arquivo{Mensagem{Mensagem::Aceite{id}}}}));
                     // Queued behind the acceptance: served between two blocks.
                     x.canal->viewer.tentar_enviar(bytes_de(Controle{Controle::PedirKeyframe{}}));
                   }}},
                 false);
  ASSERT_TRUE(r.fim.has_value()) << r.fim.error().texto();
  std::vector<std::string> tipos;
  for (const auto& m : r.mensagens())
    if (auto* a = std::get_if<Controle::Arquivo>(&m.v))
      tipos.push_back(std::visit([](const auto& v) { return std::string(json::Registro<std::decay_t<decltype(v)>>::nome); },
                                 a->mensagem.v));
  EXPECT_EQ(tipos, (std::vector<std::string>{"Oferta", "Bloco", "Bloco", "Bloco", "Bloco", "Bloco", "Fim"}));
  std::size_t progressos = 0;
  for (const auto& e : r.janela) progressos += std::holds_alternative<EventoDaSessao::Progresso>(e.v);
  EXPECT_EQ(progressos, 1u + 6u);  // the offer, then each message sent
  const session::AcaoAuditada enviado{
      session::AcaoAuditada::TransferiuArquivo{"relatorio.bin", 70000, session::Direcao::enviado}};
  EXPECT_EQ(r.auditadas(), (std::vector<session::AcaoAuditada>{session::AcaoAuditada{session::AcaoAuditada::Visualizou{}},
                                                               enviado}));
  EXPECT_EQ(r.pedidos, std::vector{proto::Pedido{proto::Pedido::PedirKeyframe{}}});
  // The viewer's last message at 2 s: 90 s of silence from there.
  EXPECT_EQ(r.duracao, 92s);
}

}  // namespace
}  // namespace qor::host
