// The qor-viewer command as a process: exit codes, where each text goes,
// the browser mode with a stand-in for xdg-open, and a real browser.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include "qor-viewer/cli.hpp"
#include "qor-viewer/navegador.hpp"
#include "qor-viewer/testes/cliente_http.hpp"
#include "qor-viewer/testes/processo.hpp"

namespace qor::viewer {
namespace {

using namespace std::chrono_literals;
using teste::Entrada;
using teste::Processo;

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "qor-viewer-XXXXXX").string();
    const char* criada = ::mkdtemp(modelo.data());
    EXPECT_NE(criada, nullptr) << "mkdtemp falhou";
    if (criada) caminho_ = criada;
  }
  ~PastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

std::optional<Processo> iniciar(teste::OpcoesDoProcesso opcoes) {
  // Nothing of the test's own environment decides these runs.
  for (auto v : {"QOR_SENHA", "QOR_CONTA_SENHA", "QOR_CHAVE", "QOR_SIGNAL", "QOR_CONFIAR_CERT", "QOR_LOG"})
    opcoes.ambiente.insert(opcoes.ambiente.begin(), {v, std::nullopt});
  return Processo::iniciar(teste::binario("qor-viewer"), std::move(opcoes));
}

TEST(Comando, CodigoDeSaidaESaidasDeCadaFimSemServir) {
  struct Caso {
    std::vector<std::string> argumentos;
    Entrada entrada;
    std::string texto_da_entrada;
    int codigo;
    std::string saida;             // exact
    std::vector<std::string> erro;  // each must appear
    std::vector<std::string> ausentes_do_erro;
  };
  const std::string headless = ErroDeModo{ErroDeModo::Tipo::HeadlessIndisponivel}.texto();
  const std::string sem_conteudo = "a entrada padrão não tinha nenhuma linha com conteúdo";
  const Caso casos[] = {
      {{"-V"}, Entrada::Vazia, "", 0, "qor-viewer 0.1.17\n", {}, {}},
      {{"--version"}, Entrada::Vazia, "", 0, "qor-viewer 0.1.17\n", {}, {}},
      {{"--headless"}, Entrada::Vazia, "", 1, "", {headless}, {"WARN"}},
      {{"--headless", "--navegador"}, Entrada::Vazia, "", 2, "", {"--headless e --navegador"}, {}},
      {{"--espera", "x"}, Entrada::Vazia, "", 2, "", {"valor inválido para --espera <SEGUNDOS>"}, {}},
      {{"--senha-stdin"}, Entrada::Fechada, "", 1, "", {sem_conteudo}, {}},
      {{"--senha-stdin"}, Entrada::Vazia, "", 1, "", {sem_conteudo}, {}},
      {{"--senha-stdin"}, Entrada::Texto, " \n\t\r\n", 1, "", {sem_conteudo}, {}},
      {{"--conta-senha-stdin", "--headless"}, Entrada::Vazia, "", 1, "", {sem_conteudo}, {headless}},
      // The warning and a bad source show whatever the mode.
      {{"--headless", "--senha", "s3gr3d0"},
       Entrada::Vazia,
       "",
       1,
       "",
       {"WARN qor_viewer::cli: --senha passa o segredo pela linha de comando", headless},
       {"s3gr3d0"}},
      {{"--headless", "--senha-stdin"}, Entrada::Texto, "  s3gr3d0 \r\n", 1, "", {headless}, {"WARN", "s3gr3d0"}},
      {{"--headless", "--senha-arquivo", "/nao/existe/senha"},
       Entrada::Vazia,
       "",
       1,
       "",
       {"não foi possível ler o segredo de /nao/existe/senha: No such file or directory"},
       {headless}},
  };
  for (const auto& c : casos) {
    std::string nome;
    for (const auto& a : c.argumentos) nome += a + " ";
    SCOPED_TRACE(nome);
    auto p = iniciar({.argumentos = c.argumentos, .entrada = c.entrada, .texto_da_entrada = c.texto_da_entrada});
    ASSERT_TRUE(p.has_value());
    auto codigo = p->esperar_fim(30s);
    ASSERT_TRUE(codigo.has_value()) << "o processo não terminou: " << p->erro();
    EXPECT_EQ(*codigo, c.codigo) << p->erro();
    EXPECT_EQ(p->saida(), c.saida);
    for (const auto& t : c.erro) EXPECT_NE(p->erro().find(t), std::string::npos) << t << "\n" << p->erro();
    for (const auto& t : c.ausentes_do_erro) EXPECT_EQ(p->erro().find(t), std::string::npos) << t << "\n" << p->erro();
  }
}

TEST(Comando, AAjudaNaoMostraOsSegredosDoAmbiente) {
  for (std::string opcao : {"--help", "--ajuda", "-h"}) {
    auto p = iniciar({.argumentos = {opcao},
                      .ambiente = {{"QOR_SENHA", "valor-da-senha"},
                                   {"QOR_CONTA_SENHA", "valor-da-conta"},
                                   {"QOR_CHAVE", "valor-da-chave"}}});
    ASSERT_TRUE(p.has_value());
    auto codigo = p->esperar_fim(30s);
    ASSERT_TRUE(codigo.has_value());
    EXPECT_EQ(*codigo, 0);
    EXPECT_EQ(p->saida(), opcao == "-h" ? ajuda_curta() : ajuda_longa());
    EXPECT_EQ(p->erro(), "");
    EXPECT_EQ(p->saida().find("valor-da-"), std::string::npos);
  }
}

// An xdg-open that writes its arguments (their count first) into a fifo.
struct XdgOpenFalso {
  PastaTemporaria pasta;
  std::filesystem::path fifo = pasta.caminho() / "argumentos";
  int leitor = -1;

  XdgOpenFalso() {
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened first, without blocking, so the fake's open finds a reader.
    leitor = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(leitor, 0);
    auto script = pasta.caminho() / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '"
                          << fifo.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  ~XdgOpenFalso() {
    if (leitor >= 0) ::close(leitor);
  }
  std::string path() const {
    const char* p = std::getenv("PATH");
    return pasta.caminho().string() + ":" + (p ? p : "/usr/bin:/bin");
  }
  // What the fake wrote, once it closed the fifo. Until a writer has
  // opened it, a fifo read without blocking polls as neither readable nor
  // hung up, so poll waits for the fake.
  std::optional<std::string> argumentos(std::chrono::milliseconds prazo) {
    auto fim = std::chrono::steady_clock::now() + prazo;
    std::string lido;
    for (;;) {
      auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
      if (resta.count() <= 0) return std::nullopt;
      pollfd p{leitor, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
      char buf[512];
      auto n = ::read(leitor, buf, sizeof buf);
      if (n > 0)
        lido.append(buf, static_cast<std::size_t>(n));
      else if (n == 0)
        return lido;
      else if (errno != EAGAIN && errno != EINTR)
        return std::nullopt;
    }
  }
};

std::optional<std::string> url_do_anuncio(Processo& p) {
  bool completo = p.esperar([](const std::string& saida, const std::string&) { return saida.ends_with("Ctrl+C encerra.\n\n"); },
                            30s);
  if (!completo) return std::nullopt;
  std::smatch m;
  std::regex padrao("\n      (http://127\\.0\\.0\\.1:[0-9]+/)\n");
  if (!std::regex_search(p.saida(), m, padrao)) return std::nullopt;
  return m[1].str();
}

std::uint16_t porta_de(const std::string& url) {
  return static_cast<std::uint16_t>(std::stoi(url.substr(std::string("http://127.0.0.1:").size())));
}

// The command in browser mode with this PATH, once its banner is out: its URL.
std::optional<std::string> servindo(std::optional<Processo>& p, const std::string& path) {
  if (auto r = iniciar({.ambiente = {{"PATH", path}}})) p.emplace(std::move(*r));
  if (!p) return std::nullopt;
  auto url = url_do_anuncio(*p);
  if (!url) ADD_FAILURE() << "sem anúncio:\n" << p->saida() << p->erro();
  return url;
}

// A signal that ends it, with exit code 0.
void encerrar_com(Processo& p, int sinal) {
  p.sinalizar(sinal);
  auto codigo = p.esperar_fim(30s);
  ASSERT_TRUE(codigo.has_value()) << "não terminou com o sinal " << sinal;
  EXPECT_EQ(*codigo, 0) << p.erro();
}

TEST(Comando, ModoNavegadorAnunciaAbreONavegadorServeEEncerraComSigterm) {
  XdgOpenFalso xdg;
  std::optional<Processo> p;
  auto url = servindo(p, xdg.path());
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(p->saida(), texto_do_anuncio(*url));
  auto porta = porta_de(*url);

  // Opened first: its deadline runs while the rest is checked.
  auto calada = teste::Conexao::abrir(porta);
  ASSERT_TRUE(calada.has_value());

  auto args = xdg.argumentos(30s);
  ASSERT_TRUE(args.has_value()) << "o xdg-open falso não foi chamado";
  EXPECT_EQ(*args, "1\n" + *url + "\n");

  auto resposta = teste::pedir(porta, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(resposta.has_value());
  auto partes = teste::separar(*resposta);
  ASSERT_TRUE(partes.has_value());
  EXPECT_TRUE(partes->cabecalho.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_NE(partes->cabecalho.find("\r\nCache-Control: no-store\r\n"), std::string::npos);
  EXPECT_NE(partes->cabecalho.find("\r\nConnection: close\r\n"), std::string::npos);
  EXPECT_NE(partes->corpo.find("O viewer web não faz parte desta versão do qorbridge."), std::string::npos);

  // The 10 s the command gives a request head.
  auto fim_da_calada = calada->ler_ate_fechar(40s);
  ASSERT_TRUE(fim_da_calada.has_value()) << "a conexão calada não foi fechada no prazo";
  EXPECT_EQ(*fim_da_calada, "");

  EXPECT_TRUE(p->esperar([&](const std::string&, const std::string& erro) {
    return erro.find("pedido de abertura do navegador enviado url=\"" + *url + "\"") != std::string::npos;
  }, 10s)) << p->erro();
  encerrar_com(*p, SIGTERM);
}

TEST(Comando, SemXdgOpenAvisaESegueServindoAteOSigint) {
  PastaTemporaria vazia;
  std::optional<Processo> p;
  auto url = servindo(p, vazia.caminho().string());
  ASSERT_TRUE(url.has_value());
  EXPECT_TRUE(p->esperar([](const std::string&, const std::string& erro) {
    return erro.find("WARN qor_viewer::navegador: não consegui abrir o navegador; abra a URL à mão erro=\"No such file "
                     "or directory\"") != std::string::npos;
  }, 30s)) << p->erro();
  auto resposta = teste::pedir(porta_de(*url), "GET /pkg/qor_wasm_bg.wasm HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(resposta.has_value());
  EXPECT_TRUE(resposta->starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/wasm\r\n"));
  encerrar_com(*p, SIGINT);
}

TEST(Comando, UmNavegadorDeVerdadeCarregaAPaginaEOModuloWebAssembly) {
  PastaTemporaria vazia;
  std::optional<Processo> viewer;
  auto url = servindo(viewer, vazia.caminho().string());
  ASSERT_TRUE(url.has_value());

  PastaTemporaria perfil;
  const std::filesystem::path chromium = "/usr/bin/chromium-headless-shell";
  ASSERT_TRUE(std::filesystem::exists(chromium)) << "falta o pacote chromium-headless-shell";
  auto navegador = Processo::iniciar(
      chromium, {.argumentos = {"--no-sandbox", "--disable-gpu", "--disable-background-networking",
                                "--disable-component-update", "--no-first-run",
                                "--user-data-dir=" + perfil.caminho().string(), "--virtual-time-budget=20000",
                                "--dump-dom", *url},
                 .ambiente = {{"HOME", perfil.caminho().string()}}});
  ASSERT_TRUE(navegador.has_value());
  auto codigo = navegador->esperar_fim(90s);
  ASSERT_TRUE(codigo.has_value()) << "o navegador não terminou: " << navegador->erro();
  EXPECT_EQ(*codigo, 0) << navegador->erro();
  // The text only the WebAssembly module's export puts there.
  EXPECT_NE(navegador->saida().find("<p id=\"versao\" class=\"versao\">qor-viewer 0.1.17</p>"), std::string::npos)
      << navegador->saida();
  EXPECT_NE(navegador->saida().find("O viewer web não faz parte desta versão do qorbridge."), std::string::npos);

  // The server's own account: every file went out with its type.
  for (auto tipo : {"text/html; charset=utf-8", "text/css; charset=utf-8", "text/javascript; charset=utf-8",
                    "application/wasm"}) {
    std::string linha = std::string("resposta enviada status=\"200 OK\" tipo=\"") + tipo + "\"";
    EXPECT_TRUE(viewer->esperar([&](const std::string&, const std::string& erro) {
      return erro.find(linha) != std::string::npos;
    }, 10s)) << linha << "\n" << viewer->erro();
  }
  encerrar_com(*viewer, SIGTERM);
}

}  // namespace
}  // namespace qor::viewer
