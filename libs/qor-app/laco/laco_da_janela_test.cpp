#include "qor-base/testes/exigir.hpp"
#include "qor-app/laco/laco_da_janela.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <boost/asio/ip/tcp.hpp>

#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/janela/atencao.hpp"
#include "qor-app/laco/testes/janela_de_teste.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-app/testes/captura_de_log.hpp"
#include "qor-signal/servidor_embutido.hpp"
#include "qor-x11/testes/xvfb.hpp"
#include "qor-app/laco/testes/bancada_do_laco.hpp"
#include "qor-app/laco/testes/proxy_tcp.hpp"

namespace qor::app {
namespace {

using testes_do_laco::BancadaDoLaco;
using Eventos = std::vector<std::string>;
namespace janela = evento_da_janela;
namespace cmd = comando_da_janela;
namespace asio = boost::asio;

constexpr std::uint32_t kVisitante = 123456789;
constexpr std::string_view kReticencias = "…";

struct Visitante {
  std::optional<transport::Sinalizacao> sinal;
  transport::ReceptorDeSinalizacao eventos;
};

asio::awaitable<std::optional<Visitante>> visitar(std::string url, std::uint32_t id) {
  std::optional<proto::PeerId> desejado = *proto::PeerId::novo(id);
  auto r = co_await transport::abrir_sinalizacao(desejado, url, std::nullopt, std::nullopt);
  if (!r) {
    ADD_FAILURE() << "o visitante não conectou: " << r.error().texto();
    co_return std::nullopt;
  }
  Visitante v{std::move(r->first), std::move(r->second)};
  co_return v;
}

// The host's answer to the visitor's request.
asio::awaitable<std::optional<bool>> resposta(Visitante& v) {
  for (;;) {
    auto e = co_await v.eventos.receber_ate(std::chrono::steady_clock::now() + testes_do_laco::kPrazoReal);
    if (!e) co_return std::nullopt;
    if (auto* r = std::get_if<transport::evento::ConnectionResponse>(&*e)) co_return r->accepted;
  }
}

asio::awaitable<std::optional<bool>> pedir_e_ouvir(Visitante& v, proto::PeerId janela) {
  EXPECT_TRUE(v.sinal->pedir_conexao(janela, {}));
  co_return co_await resposta(v);
}

std::string url_do_status(const std::string& descricao) {
  std::string_view s = descricao;
  s.remove_prefix(std::string_view("Status:conectando a ").size());
  if (s.ends_with(kReticencias)) s.remove_suffix(kReticencias.size());
  return std::string(s);
}

struct JanelaNoAr {
  std::string url;
  proto::PeerId id;
};

// RedeLocal on a free port: the local URL and the window's ID.
asio::awaitable<std::optional<JanelaNoAr>> subir_rede_local(BancadaDoLaco& b, std::uint16_t porta = 0) {
  b.enviar(cmd::RedeLocal{porta});
  Eventos antes = co_await b.colher_ate("Status:conectando a ");
  if (antes.empty()) co_return std::nullopt;
  std::string url = url_do_status(antes.back());
  auto registrado = co_await b.ate("Registrado");
  if (!registrado) co_return std::nullopt;
  JanelaNoAr j{url, std::get<janela::Registrado>(*registrado).id};
  co_return j;
}

struct SessaoNoAr {
  JanelaNoAr janela;
  Visitante visitante;
};

// The window on the local network, and a visitor's session it accepted
// without asking (the fixed-password credential must be set).
asio::awaitable<std::optional<SessaoNoAr>> sessao_aceita(BancadaDoLaco& b) {
  auto j = co_await subir_rede_local(b);
  if (!j) co_return std::nullopt;
  auto v = co_await visitar(j->url, kVisitante);
  if (!v) co_return std::nullopt;
  auto aceito = co_await pedir_e_ouvir(*v, j->id);
  EXPECT_EQ(aceito, std::optional(true));
  co_await b.colher_ate("Status:alguém conectou");
  SessaoNoAr s{*j, std::move(*v)};
  co_return s;
}

// A loopback port nobody listens on for as long as it lives: bound, never
// listening, so a connection to it is refused and no other test's server
// can be given it meanwhile.
class PortaSemServidor {
 public:
  PortaSemServidor() : socket_(io_) {
    socket_.open(asio::ip::tcp::v4());
    socket_.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  }
  std::string url() const { return fmt::format("ws://127.0.0.1:{}", socket_.local_endpoint().port()); }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

std::uint16_t porta_da_url(const std::string& url) {
  return static_cast<std::uint16_t>(std::stoul(url.substr(url.rfind(':') + 1)));
}

// A visitor's session taken by the window, whose signalling goes through a
// proxy the test can cut (the visitor reaches the server directly).
asio::awaitable<std::optional<Visitante>> sessao_pelo_proxy(BancadaDoLaco& b,
                                                          std::optional<testes_do_laco::ProxyTcp>& proxy) {
  auto servidor = co_await signal::escutar_embutido(0);
  if (!servidor) {
    ADD_FAILURE() << servidor.error().texto();
    co_return std::nullopt;
  }
  proxy.emplace(b.io, servidor->porta);
  b.enviar(cmd::Conectar{fmt::format("ws://127.0.0.1:{}", proxy->porta())});
  auto registrado = co_await b.ate("Registrado");
  if (!registrado) co_return std::nullopt;
  proto::PeerId id = std::get<janela::Registrado>(*registrado).id;
  auto v = co_await visitar(fmt::format("ws://127.0.0.1:{}", servidor->porta), kVisitante);
  if (!v) co_return std::nullopt;
  co_await pedir_e_ouvir(*v, id);
  co_await b.colher_ate("Status:alguém conectou");
  co_return v;
}

CredencialCarregada credencial_de_senha() {
  std::array<std::uint8_t, 32> bytes{};
  bytes[0] = 7;
  return CredencialCarregada{proto::SegredoPake(std::span<const std::uint8_t, 32>(bytes)),
                             proto::OrigemDaCredencial::Senha};
}

ResultadoDaSessao senha_errada() {
  return std::unexpected(host::ErroDoHost{host::ErroDoHost::Transporte{transport::erro::SenhaIncorreta{}}});
}

TEST(LacoDaJanela, RedeLocalRegistraUmRedesenhoPorEventoEVoltaComOMesmoId) {
  BancadaDoLaco b;
  b.rodar([&]() -> asio::awaitable<void> {
    // A port of its own: a probed one may be given to another test's server
    // before this one binds it. The second start asks for the same one.
    b.enviar(cmd::RedeLocal{0});
    Eventos primeiros = co_await b.colher_ate("Registrado");
    QOR_CO_EXIGIR(primeiros.size() == 3u && primeiros[1].starts_with("Status:conectando a "));
    const std::string url = url_do_status(primeiros[1]);
    const std::uint16_t porta = porta_da_url(url);
    EXPECT_EQ(primeiros, (Eventos{"RedeLocalNoAr", "Status:conectando a " + url + "…", "Registrado"}));
    co_await b.colher_ate("ExigeConta");
    EXPECT_EQ(b.redesenhos->load(), static_cast<int>(b.vistos.size()));
    auto id = id_da_maquina();

    b.enviar(cmd::Desconectar{});
    Eventos fim = co_await b.colher_ate("Desconectado");
    EXPECT_EQ(fim, Eventos{"Desconectado"});
    auto de_novo = co_await subir_rede_local(b, porta);
    EXPECT_TRUE(de_novo);
    if (de_novo) {
      EXPECT_EQ(de_novo->url, url);
      EXPECT_EQ(std::optional(de_novo->id), id);
    }
    co_await b.colher_ate("ExigeConta");
    EXPECT_EQ(b.redesenhos->load(), static_cast<int>(b.vistos.size()));
  });
}

TEST(LacoDaJanela, ServidorInalcancavelEsperaEmDobroAte30sEAvisaSoDaPrimeiraVez) {
  BancadaDoLaco b;
  const PortaSemServidor sem_servidor, outra_sem_servidor;
  const std::string url = sem_servidor.url();
  b.rodar([&]() -> asio::awaitable<void> {
    b.enviar(cmd::Conectar{url});
    std::vector<long> esperas;
    for (int i = 0; i < 7; ++i) {
      Eventos tentativa = co_await b.colher_ate("Status:sem conexão com o servidor; tentando de novo em ");
      EXPECT_EQ(tentativa.size(), 3u);
      if (tentativa.size() == 3) {
        EXPECT_EQ(tentativa[0], "Status:conectando a " + url + "…");
        EXPECT_TRUE(tentativa[1].starts_with(i == 0 ? "Falha:falha ao conectar: " : "Status:falha ao conectar: "))
            << tentativa[1];
      }
      auto d = co_await b.relogio.avancar_ate_a_proxima(std::chrono::steady_clock::now() + testes_do_laco::kPrazoReal);
      esperas.push_back(d ? std::chrono::duration_cast<std::chrono::seconds>(*d).count() : -1);
      if (i < 6) {
        EXPECT_EQ(tentativa.back(),
                  fmt::format("Status:sem conexão com o servidor; tentando de novo em {}s…", esperas.back()));
      }
    }
    EXPECT_EQ(esperas, (std::vector<long>{1, 2, 4, 8, 16, 30, 30}));

    // A new URL during a wait connects at once and starts over at 1 s.
    co_await b.colher_ate("Status:sem conexão");
    const std::string outra = outra_sem_servidor.url();
    b.enviar(cmd::Conectar{outra});
    Eventos nova = co_await b.colher_ate("Status:sem conexão");
    EXPECT_EQ(nova.size(), 3u);
    if (nova.size() == 3) {
      EXPECT_EQ(nova[0], "Status:conectando a " + outra + "…");
      EXPECT_TRUE(nova[1].starts_with("Falha:falha ao conectar: ")) << nova[1];
      EXPECT_EQ(nova[2], "Status:sem conexão com o servidor; tentando de novo em 1s…");
    }

    b.enviar(cmd::Desconectar{});
    co_await b.colher_ate("Desconectado");
    b.enviar(cmd::EntrarNaConta{"a@b.c", proto::TextoSecreto("x")});
    b.enviar(cmd::AnunciarPresenca{});
    b.enviar(cmd::RedeLocal{0});  // a port of its own: a probed one may be taken meanwhile
    Eventos ocioso = co_await b.colher_ate("RedeLocalNoAr");
    EXPECT_EQ(ocioso, (Eventos{"Falha:sem conexão com o servidor para entrar na conta", "RedeLocalNoAr"}));
  });
}

TEST(LacoDaJanela, PedidosBloqueadoESemPerguntarComASenhaFixa) {
  BancadaDoLaco b;
  AjustesDoHost ajustes;
  ajustes.bloqueados = {*proto::PeerId::novo(kVisitante)};
  b.ajustes->substituir(ajustes);
  b.rodar([&]() -> asio::awaitable<void> {
    auto j = co_await subir_rede_local(b);
    QOR_CO_EXIGIR(j);
    auto v = co_await visitar(j->url, kVisitante);
    QOR_CO_EXIGIR(v);
    auto recusado = co_await pedir_e_ouvir(*v, j->id);
    EXPECT_EQ(recusado, std::optional(false));
    auto aviso = co_await b.ate("Falha:");
    EXPECT_EQ(testes_do_laco::descrever(*aviso), "Falha:123 456 789 tentou conectar e está na sua lista de bloqueados");
    EXPECT_TRUE(b.hospedagem.sessoes.empty());

    b.ajustes->substituir(AjustesDoHost{});
    b.credencial->substituir(credencial_de_senha());
    auto aceito = co_await pedir_e_ouvir(*v, j->id);
    EXPECT_EQ(aceito, std::optional(true));
    Eventos inicio = co_await b.colher_ate("Status:alguém conectou");
    EXPECT_EQ(inicio.back(), "Status:alguém conectou (123 456 789)");
    EXPECT_EQ(inicio.end()[-2], "SessaoHospedadaIniciada:123 456 789");
    EXPECT_TRUE(std::filesystem::exists(b.ambiente.maquina() / "sessao-em-curso"));
    EXPECT_EQ(b.hospedagem.sessoes.size(), 1u);

    // Five wrong-password ends from one origin lock it.
    for (int i = 0; i < 5; ++i) {
      if (i > 0) {
        auto de_novo = co_await pedir_e_ouvir(*v, j->id);
        EXPECT_EQ(de_novo, std::optional(true)) << i;
        co_await b.colher_ate("Status:alguém conectou");
      }
      b.hospedagem.terminar(senha_errada());
      Eventos fim = co_await b.colher_ate("Status:sessão encerrada");
      if (i == 4) {
        EXPECT_EQ(fim, (Eventos{"Falha:127.0.0.1 errou a senha vezes demais e ficou bloqueado por 30 s",
                                "SessaoHospedadaEncerrada", "Status:sessão encerrada"}));
      } else {
        EXPECT_EQ(fim, (Eventos{"SessaoHospedadaEncerrada", "Status:sessão encerrada"})) << i;
      }
      EXPECT_FALSE(std::filesystem::exists(b.ambiente.maquina() / "sessao-em-curso"));
    }
    auto trancado = co_await pedir_e_ouvir(*v, j->id);
    EXPECT_EQ(trancado, std::optional(false));
    EXPECT_EQ(b.hospedagem.sessoes.size(), 5u);
  });
}

TEST(LacoDaJanela, PedidoPerguntadoChamaAtencaoRecusaOSegundoEExpiraEm60s) {
  auto xvfb = x11::teste::Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  auto conexao = x11::Conexao::abrir(xvfb->nome());
  ASSERT_TRUE(conexao);
  x11::Id w = testes_do_laco::criar_janela_de_teste(*conexao);
  BancadaDoLaco b;
  b.alca->store(w);
  b.servicos.atencao = std::make_shared<AtencaoDaJanela>(xvfb->nome());
  b.rodar([&]() -> asio::awaitable<void> {
    auto j = co_await subir_rede_local(b);
    QOR_CO_EXIGIR(j);
    auto v = co_await visitar(j->url, kVisitante);
    QOR_CO_EXIGIR(v);
    EXPECT_TRUE(v->sinal->pedir_conexao(j->id, {}));
    auto pedido = co_await b.ate("PedidoDeAcesso");
    QOR_CO_EXIGIR(pedido);
    EXPECT_EQ(testes_do_laco::descrever(*pedido), "PedidoDeAcesso:60:123 456 789");
    EXPECT_TRUE(testes_do_laco::janela_urgente(*conexao, w));

    auto outro = co_await visitar(j->url, 987654321);
    QOR_CO_EXIGIR(outro);
    auto ocupado = co_await pedir_e_ouvir(*outro, j->id);
    EXPECT_EQ(ocupado, std::optional(false));

    auto prazo = co_await b.relogio.avancar_ate_a_proxima(std::chrono::steady_clock::now() + testes_do_laco::kPrazoReal);
    EXPECT_EQ(prazo, std::optional<transport::RelogioDeEspera::Duracao>(std::chrono::seconds(60)));
    Eventos fim = co_await b.colher_ate("Status:pedido de");
    EXPECT_EQ(fim, (Eventos{"PedidoRetirado", "Status:pedido de 123 456 789 expirou sem resposta"}));
    auto expirou = co_await resposta(*v);
    EXPECT_EQ(expirou, std::optional(false));
    EXPECT_FALSE(testes_do_laco::janela_urgente(*conexao, w));
    // A late yes is ignored.
    b.enviar(cmd::ResponderPedido{std::get<janela::PedidoDeAcesso>(*pedido).pedido, true});
    b.enviar(cmd::EncerrarSessaoHospedada{});
    b.enviar(cmd::Desconectar{});
    Eventos depois = co_await b.colher_ate("Desconectado");
    EXPECT_EQ(depois, Eventos{"Desconectado"});
    EXPECT_TRUE(b.hospedagem.sessoes.empty());
  });
}

TEST(LacoDaJanela, DesconectarComSessaoAEncerraETiraOMarcador) {
  BancadaDoLaco b;
  b.credencial->substituir(credencial_de_senha());
  b.rodar([&]() -> asio::awaitable<void> {
    auto no_ar = co_await sessao_aceita(b);
    QOR_CO_EXIGIR(no_ar);
    EXPECT_TRUE(sessao_em_curso());
    b.enviar(cmd::Desconectar{});
    Eventos fim = co_await b.colher_ate("Desconectado");
    EXPECT_EQ(fim, (Eventos{"SessaoHospedadaEncerrada", "Desconectado"}));
    EXPECT_FALSE(std::filesystem::exists(b.ambiente.maquina() / "sessao-em-curso"));
  });
  // The abort reaches the session's own strand after the loop has moved on.
  ASSERT_EQ(b.hospedagem.sessoes.size(), 1u);
  EXPECT_TRUE(b.hospedagem.sessoes[0]->cancelada);
}

TEST(LacoDaJanela, FecharOsComandosTerminaOLacoSemEncerrarASessaoNaTela) {
  BancadaDoLaco b;
  b.credencial->substituir(credencial_de_senha());
  b.rodar([&]() -> asio::awaitable<void> {
    auto no_ar = co_await sessao_aceita(b);
    QOR_CO_EXIGIR(no_ar);
  });
  EXPECT_TRUE(b.laco_terminou);
  while (auto e = b.eventos.tentar_receber())
    EXPECT_FALSE(std::holds_alternative<janela::SessaoHospedadaEncerrada>(*e)) << testes_do_laco::descrever(*e);
  ASSERT_EQ(b.hospedagem.sessoes.size(), 1u);
  EXPECT_TRUE(b.hospedagem.sessoes[0]->cancelada);
}

TEST(LacoDaJanela, QuedaDaSinalizacaoMantemOMarcadorEORetornoApresentaOPasse) {
  testes::CapturaDeLog log;
  BancadaDoLaco b;
  b.credencial->substituir(credencial_de_senha());
  std::optional<testes_do_laco::ProxyTcp> proxy;
  b.rodar([&]() -> asio::awaitable<void> {
    auto v = co_await sessao_pelo_proxy(b, proxy);
    QOR_CO_EXIGIR(v);

    proxy->cortar();
    Eventos queda = co_await b.colher_ate("Status:sem conexão");
    EXPECT_EQ(queda, (Eventos{"Status:" + std::string(traduzir("a conexão com o servidor caiu; a sessão em curso continua")),
                              "Desconectado", "Status:sem conexão com o servidor; tentando de novo em 1s…"}));
    EXPECT_TRUE(std::filesystem::exists(b.ambiente.maquina() / "sessao-em-curso"));

    // Until the server has seen the old connection go, it may refuse the ID.
    bool voltou = false;
    for (int i = 0; i < 20 && !voltou; ++i) {
      co_await b.relogio.avancar_ate_a_proxima(std::chrono::steady_clock::now() + testes_do_laco::kPrazoReal);
      auto e = co_await b.ate("Status:");
      QOR_CO_EXIGIR(e);
      std::string d = testes_do_laco::descrever(*e);
      while (!d.starts_with("Status:sem conexão") && !d.starts_with("Status:a conexão com o servidor voltou")) {
        e = co_await b.ate("Status:");
        QOR_CO_EXIGIR(e);
        d = testes_do_laco::descrever(*e);
      }
      if (d.starts_with("Status:a conexão com o servidor voltou")) {
        EXPECT_EQ(d, "Status:a conexão com o servidor voltou; a sessão nunca parou");
        voltou = true;
      }
    }
    EXPECT_TRUE(voltou);
    EXPECT_EQ(log.contar("apresentando o passe de retomada"), 1u);
    EXPECT_TRUE(std::filesystem::exists(b.ambiente.maquina() / "sessao-em-curso"));
    EXPECT_EQ(b.hospedagem.sessoes.size(), 1u);
    if (!b.hospedagem.sessoes.empty()) {
      EXPECT_FALSE(b.hospedagem.sessoes[0]->cancelada);
    }
  });
}

TEST(LacoDaJanela, SessaoSuspensaSoCedeAUmPedidoAdmitido) {
  BancadaDoLaco b;
  b.credencial->substituir(credencial_de_senha());
  constexpr std::uint32_t kBloqueado = 987654321;
  constexpr std::uint32_t kNovo = 555555555;
  b.rodar([&]() -> asio::awaitable<void> {
    auto no_ar = co_await sessao_aceita(b);
    QOR_CO_EXIGIR(no_ar);

    // The viewer's signalling goes: the server holds the session for it.
    no_ar->visitante.sinal->encerrar();
    auto suspensa = co_await b.ate("Status:");
    QOR_CO_EXIGIR(suspensa);
    EXPECT_TRUE(testes_do_laco::descrever(*suspensa)
                    .starts_with("Status:" + std::string(traduzir("o outro lado perdeu a sinalização; a sessão segue")) +
                                 " ("))
        << testes_do_laco::descrever(*suspensa);

    AjustesDoHost ajustes;
    ajustes.bloqueados = {*proto::PeerId::novo(kBloqueado)};
    b.ajustes->substituir(ajustes);
    auto bloqueado = co_await visitar(no_ar->janela.url, kBloqueado);
    QOR_CO_EXIGIR(bloqueado);
    auto recusado = co_await pedir_e_ouvir(*bloqueado, no_ar->janela.id);
    EXPECT_EQ(recusado, std::optional(false));
    Eventos aviso = co_await b.colher_ate("Falha:");
    EXPECT_EQ(aviso, Eventos{"Falha:987 654 321 tentou conectar e está na sua lista de bloqueados"});

    auto novo = co_await visitar(no_ar->janela.url, kNovo);
    QOR_CO_EXIGIR(novo);
    auto aceito = co_await pedir_e_ouvir(*novo, no_ar->janela.id);
    EXPECT_EQ(aceito, std::optional(true));
    Eventos troca = co_await b.colher_ate("Status:alguém conectou");
    EXPECT_EQ(troca, (Eventos{"SessaoHospedadaEncerrada", "SessaoHospedadaIniciada:555 555 555",
                              "Status:alguém conectou (555 555 555)"}));
    EXPECT_TRUE(std::filesystem::exists(b.ambiente.maquina() / "sessao-em-curso"));
  });
  ASSERT_EQ(b.hospedagem.sessoes.size(), 2u);
  EXPECT_TRUE(b.hospedagem.sessoes[0]->cancelada);
}

TEST(LacoDaJanela, OViewerQueVoltaRefazASessaoComOMesmoNumero) {
  BancadaDoLaco b;
  b.credencial->substituir(credencial_de_senha());
  b.rodar([&]() -> asio::awaitable<void> {
    auto no_ar = co_await sessao_aceita(b);
    QOR_CO_EXIGIR(no_ar);
    QOR_CO_EXIGIR(!b.hospedagem.sessoes.empty());
    proto::SessionId sessao{b.hospedagem.sessoes[0]->sessao};
    auto token = no_ar->visitante.sinal->token_de_retomada(sessao);
    if (!token) {
      ADD_FAILURE() << "o servidor não deu token de retomada ao viewer";
      co_return;
    }
    no_ar->visitante.sinal->encerrar();
    co_await b.colher_ate("Status:" + std::string(traduzir("o outro lado perdeu a sinalização; a sessão segue")));

    auto volta = co_await visitar(no_ar->janela.url, kVisitante);
    QOR_CO_EXIGIR(volta);
    EXPECT_TRUE(volta->sinal->retomar(sessao, *token));
    Eventos refeita = co_await b.colher_ate("Status:conexão retomada");
    EXPECT_EQ(refeita, (Eventos{"Status:o outro lado voltou; refazendo a conexão", "SessaoHospedadaIniciada:123 456 789",
                                "Status:conexão retomada"}));
    EXPECT_TRUE(std::filesystem::exists(b.ambiente.maquina() / "sessao-em-curso"));
  });
  ASSERT_EQ(b.hospedagem.sessoes.size(), 2u);
  EXPECT_TRUE(b.hospedagem.sessoes[0]->cancelada);
  EXPECT_EQ(b.hospedagem.sessoes[1]->sessao, b.hospedagem.sessoes[0]->sessao);
}

TEST(LacoDaJanela, PasseParaUmaSessaoQueOServidorEsqueceuNaoEncerraASessaoQueAindaRoda) {
  testes::CapturaDeLog log;
  BancadaDoLaco b;
  b.credencial->substituir(credencial_de_senha());
  std::optional<testes_do_laco::ProxyTcp> proxy;
  b.rodar([&]() -> asio::awaitable<void> {
    auto v = co_await sessao_pelo_proxy(b, proxy);
    QOR_CO_EXIGIR(v);
    QOR_CO_EXIGIR(!b.hospedagem.sessoes.empty());
    proto::SessionId sessao{b.hospedagem.sessoes[0]->sessao};

    proxy->cortar();
    co_await b.colher_ate("Status:sem conexão");
    // While the host is away the viewer ends the session at the server.
    EXPECT_TRUE(v->sinal->desconectar(sessao));
    auto fechada = co_await v->eventos.receber_ate(std::chrono::steady_clock::now() + testes_do_laco::kPrazoReal);
    (void)fechada;

    bool respondeu = false;
    for (int i = 0; i < 20 && !respondeu; ++i) {
      co_await b.relogio.avancar_ate_a_proxima(std::chrono::steady_clock::now() + testes_do_laco::kPrazoReal);
      for (;;) {
        auto e = co_await b.ate("Status:");
        QOR_CO_EXIGIR(e);
        std::string d = testes_do_laco::descrever(*e);
        if (d.starts_with("Status:sem conexão")) break;
        if (d == "Status:a sessão anterior não pôde ser retomada") {
          respondeu = true;
          break;
        }
      }
    }
    EXPECT_TRUE(respondeu);
    EXPECT_EQ(log.contar("a sessão a retomar não existe mais"), 1u);
    // The session still runs here: it ends for the screens when its task does.
    for (const auto& visto : b.vistos) EXPECT_NE(visto, "SessaoHospedadaEncerrada");
    b.hospedagem.terminar(ResultadoDaSessao{});
    Eventos fim = co_await b.colher_ate("Status:sessão encerrada");
    EXPECT_EQ(fim, (Eventos{"SessaoHospedadaEncerrada", "Status:sessão encerrada"}));
    EXPECT_FALSE(std::filesystem::exists(b.ambiente.maquina() / "sessao-em-curso"));
  });
}

struct AbaDeTeste {
  Receptor<viewer::EventoDaSessao> eventos;
  Remetente<proto::InputEvent> entrada;
  Remetente<viewer::ComandoDaSessao> comandos;
};

cmd::AbrirSessao abrir(asio::any_io_executor ex, std::uint32_t alvo, std::vector<AbaDeTeste>& abas) {
  auto eventos = criar_canal<viewer::EventoDaSessao>(ex, LimiteDeCanal{8});
  auto entrada = criar_canal<proto::InputEvent>(ex, LimiteDeCanal{256});
  auto comandos = criar_canal<viewer::ComandoDaSessao>(ex, LimiteDeCanal{32});
  abas.push_back(AbaDeTeste{std::move(eventos.second), std::move(entrada.first), std::move(comandos.first)});
  return cmd::AbrirSessao{"ws://127.0.0.1:1", proto::TextoSecreto("senha"), std::move(eventos.first),
                          std::move(entrada.second), std::move(comandos.second),
                          std::make_shared<std::atomic<bool>>(false), *proto::PeerId::novo(alvo), std::nullopt};
}

// Reports a supervisor's end, a cancellation included.
struct AoSair {
  Remetente<std::uint32_t> fins;
  std::uint32_t alvo;
  ~AoSair() { fins.tentar_enviar(alvo); }
};

TEST(LacoDaJanela, AbrirSessaoDeNovoParaOMesmoAlvoTrocaOSupervisorEConta) {
  BancadaDoLaco b;
  ASSERT_TRUE(gravar_chave("chave-de-uso"));
  salvar_conta(proto::ContaSalva{proto::TextoSecreto("token-da-conta"), "Ana", "Org", false});
  auto [inicio_tx, inicios] = criar_canal<std::uint32_t>(b.io.get_executor());
  auto [fim_tx, fins] = criar_canal<std::uint32_t>(b.io.get_executor());
  std::vector<std::string> chaves;
  b.servicos.supervisionar = [&, inicio_tx = inicio_tx, fim_tx = fim_tx](DadosDaAba d) mutable -> asio::awaitable<void> {
    AoSair ao_sair{fim_tx, d.aba.peer.valor()};
    chaves.push_back(d.chave ? d.chave->texto() : "");
    inicio_tx.tentar_enviar(d.aba.peer.valor());
    co_await d.aba.comandos.receber();
  };
  std::vector<AbaDeTeste> abas;
  const auto base = viewers_ativos.load();
  b.rodar([&]() -> asio::awaitable<void> {
    auto prazo = [] { return std::chrono::steady_clock::now() + testes_do_laco::kPrazoReal; };
    b.enviar(abrir(b.io.get_executor(), kVisitante, abas));
    auto primeiro = co_await inicios.receber_ate(prazo());
    EXPECT_EQ(primeiro, std::optional(kVisitante));
    EXPECT_EQ(viewers_ativos.load() - base, 1u);

    b.enviar(abrir(b.io.get_executor(), kVisitante, abas));
    auto segundo = co_await inicios.receber_ate(prazo());
    auto fim = co_await fins.receber_ate(prazo());
    EXPECT_EQ(segundo, std::optional(kVisitante));
    EXPECT_EQ(fim, std::optional(kVisitante));
    EXPECT_EQ(viewers_ativos.load() - base, 1u);

    b.enviar(abrir(b.io.get_executor(), 987654321, abas));
    auto terceiro = co_await inicios.receber_ate(prazo());
    EXPECT_EQ(terceiro, std::optional(987654321u));
    EXPECT_EQ(viewers_ativos.load() - base, 2u);
    EXPECT_EQ(chaves, (std::vector<std::string>(3, "token-da-conta")));
  });
}

}  // namespace
}  // namespace qor::app
