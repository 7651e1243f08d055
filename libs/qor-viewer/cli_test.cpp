#include "qor-viewer/cli.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "qor-base/log.hpp"

namespace qor::viewer {
namespace {

using Ambiente_ = std::map<std::string, std::string>;

std::expected<Args, FimDoParser> ler(std::vector<std::string_view> argumentos, Ambiente_ amb = {}) {
  return ler_args(argumentos, [amb = std::move(amb)](std::string_view nome) -> std::optional<std::string> {
    auto it = amb.find(std::string(nome));
    if (it == amb.end()) return std::nullopt;
    return it->second;
  });
}

TEST(LerArgs, ErrosDeUsoSaemComCodigo2ESuaMensagemNaSaidaDeErro) {
  struct Caso {
    std::vector<std::string_view> argumentos;
    std::string trecho;
  };
  const Caso casos[] = {
      {{"--nada"}, "opção desconhecida: --nada"},
      {{"-x"}, "opção desconhecida: -x"},
      {{"-hV"}, "opção desconhecida: -hV"},
      {{"sobrando"}, "argumento inesperado: sobrando"},
      {{"--signal"}, "a opção --signal <URL> precisa de um valor"},
      {{"--host-id", "--senha", "x"}, "a opção --host-id <ID> precisa de um valor"},
      {{"--espera", "-1"}, "a opção --espera <SEGUNDOS> precisa de um valor"},
      {{"--navegador=sim"}, "a opção --navegador não recebe valor"},
      {{"--ajuda=1"}, "a opção --ajuda não recebe valor"},
      {{"--help=1"}, "a opção --help não recebe valor"},
      {{"--espera=-1"}, "valor inválido para --espera <SEGUNDOS>: -1 não é um número inteiro sem sinal de 64 bits"},
      {{"--espera", "+5"}, "+5 não é um número"},
      {{"--espera", " 5"}, " 5 não é um número"},
      {{"--espera", "0x10"}, "0x10 não é um número"},
      {{"--espera="}, "--espera <SEGUNDOS>:  não é um número"},
      {{"--salvar-quadros", "18446744073709551616"}, "18446744073709551616 não é um número"},
      {{"--parar-apos", "1.5"}, "valor inválido para --parar-apos <N>: 1.5 não é"},
      {{"--espera", "1", "--espera", "2"}, "a opção --espera foi dada mais de uma vez"},
      {{"--navegador", "--navegador"}, "a opção --navegador foi dada mais de uma vez"},
      {{"--senha", "a", "--senha=b"}, "a opção --senha foi dada mais de uma vez"},
      {{"\xff"}, "o argumento 1 não é texto UTF-8 válido"},
      {{"--senha", "\xc3"}, "o valor de --senha não é texto UTF-8 válido"},
      {{"--headless", "--navegador"}, "as opções --headless e --navegador não podem ser usadas juntas"},
      {{"--senha-arquivo", "a", "--senha-stdin"},
       "as opções --senha-stdin e --senha-arquivo não podem ser usadas juntas"},
      {{"--conta-senha-stdin", "--conta-senha-arquivo=a"},
       "as opções --conta-senha-stdin e --conta-senha-arquivo não podem ser usadas juntas"},
      {{"--conta-senha-stdin", "--senha-stdin"}, "as opções --senha-stdin e --conta-senha-stdin não podem ser usadas juntas"},
      {{"--host-id", "12345"},
       "valor inválido para --host-id <ID>: 12345 não é um ID válido — são 9 dígitos, como 123456789, 123 456 789 ou "
       "123-456-789\n"},
      {{"--host-id=12345678a"}, ": 12345678a não é um ID válido — são 9 dígitos"},
  };
  for (const auto& c : casos) {
    std::string nome;
    for (auto a : c.argumentos) nome += std::string(a) + " ";
    SCOPED_TRACE(nome);
    auto r = ler(c.argumentos);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().codigo, 2);
    EXPECT_TRUE(r.error().na_saida_de_erro);
    EXPECT_TRUE(r.error().texto.starts_with("erro: ")) << r.error().texto;
    EXPECT_NE(r.error().texto.find(c.trecho), std::string::npos) << r.error().texto;
    EXPECT_TRUE(r.error().texto.ends_with("\n"));
  }
}

TEST(LerArgs, UmArgumentoComCaracteresDeControleChegaAoTerminalEscapado) {
  auto r = ler({"--x\x1b[2J\n"});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().texto.find("opção desconhecida: --x\\u{1b}[2J\\n"), std::string::npos) << r.error().texto;
  EXPECT_EQ(r.error().texto.find('\x1b'), std::string::npos);
}

TEST(LerArgs, SemOpcoesValemOsPadroes) {
  auto r = ler({});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->navegador);
  EXPECT_FALSE(r->headless);
  EXPECT_EQ(r->signal, transport::kSinalizacaoPadrao);
  EXPECT_TRUE(r->signal.starts_with("wss://"));
  EXPECT_EQ(r->espera, 120u);
  EXPECT_EQ(r->espera_video, 30u);
  EXPECT_EQ(r->salvar_quadros, 10u);
  EXPECT_EQ(r->saida, "quadros-recebidos");
  EXPECT_EQ(r->dir_downloads, "downloads");
  EXPECT_FALSE(r->host_id || r->senha || r->chave || r->conta_email || r->conta_senha || r->senha_arquivo ||
               r->conta_senha_arquivo || r->parar_apos || r->enviar_arquivo || r->confiar_cert);
  EXPECT_FALSE(r->senha_na_linha_de_comando || r->conta_senha_na_linha_de_comando);
}

TEST(LerArgs, HostIdEmQualquerFormatoDaOMesmoPeerId) {
  for (std::vector<std::string_view> argumentos : {std::vector<std::string_view>{"--host-id", "123456789"},
                                                   {"--host-id", "123-456-789"},
                                                   {"--host-id", "123 456 789"},
                                                   {"--host-id=123 456-789"}}) {
    SCOPED_TRACE(argumentos.back());
    auto r = ler(argumentos);
    ASSERT_TRUE(r.has_value()) << r.error().texto;
    ASSERT_TRUE(r->host_id.has_value());
    EXPECT_EQ(r->host_id->depuracao(), "PeerId(123456789)");
  }
}

TEST(LerArgs, ValoresNasDuasFormasEOsTiposDeCadaOpcao) {
  auto r = ler({"--navegador", "--signal=ws://127.0.0.1:9/x", "--senha", "s1", "--chave=-k", "--conta-email", "a@b",
                "--conta-senha", "c1", "--conta-senha-arquivo", "ca", "--senha-arquivo=sa", "--salvar-quadros", "0",
                "--saida", "q", "--parar-apos=18446744073709551615", "--enviar-arquivo", "e.bin", "--dir-downloads",
                "d", "--espera", "007", "--espera-video", "1", "--confiar-cert", "c.pem"});
  ASSERT_TRUE(r.has_value()) << r.error().texto;
  EXPECT_TRUE(r->navegador);
  EXPECT_EQ(r->signal, "ws://127.0.0.1:9/x");
  EXPECT_EQ(r->senha->texto(), "s1");
  EXPECT_EQ(r->chave->texto(), "-k");
  EXPECT_EQ(*r->conta_email, "a@b");
  EXPECT_EQ(r->conta_senha->texto(), "c1");
  EXPECT_EQ(*r->conta_senha_arquivo, "ca");
  EXPECT_EQ(*r->senha_arquivo, "sa");
  EXPECT_EQ(r->salvar_quadros, 0u);
  EXPECT_EQ(r->saida, "q");
  EXPECT_EQ(*r->parar_apos, 18446744073709551615u);
  EXPECT_EQ(*r->enviar_arquivo, "e.bin");
  EXPECT_EQ(r->dir_downloads, "d");
  EXPECT_EQ(r->espera, 7u);
  EXPECT_EQ(r->espera_video, 1u);
  EXPECT_EQ(*r->confiar_cert, "c.pem");
  EXPECT_TRUE(r->senha_na_linha_de_comando);
  EXPECT_TRUE(r->conta_senha_na_linha_de_comando);
}

TEST(LerArgs, ASenhaNaLinhaDeComandoConviveComAsOutrasFontes) {
  for (std::vector<std::string_view> argumentos :
       {std::vector<std::string_view>{"--senha", "x", "--senha-stdin"},
        {"--senha", "x", "--senha-arquivo", "f"},
        {"--senha-stdin", "--conta-senha-arquivo", "f"},
        {"--conta-senha", "x", "--conta-senha-stdin"}}) {
    auto r = ler(argumentos);
    EXPECT_TRUE(r.has_value()) << r.error().texto;
  }
}

TEST(LerArgs, VariaveisValemQuandoALinhaDeComandoSeCalaEVaziasContamComoAusentes) {
  struct Caso {
    std::vector<std::string_view> argumentos;
    Ambiente_ ambiente;
    std::optional<std::string> senha;
    bool na_linha;
    std::string signal;
  };
  const std::string padrao(transport::kSinalizacaoPadrao);
  const Caso casos[] = {
      {{}, {{"QOR_SENHA", "do-ambiente"}}, "do-ambiente", false, padrao},
      {{"--senha", "da-linha"}, {{"QOR_SENHA", "do-ambiente"}}, "da-linha", true, padrao},
      {{}, {{"QOR_SENHA", ""}, {"QOR_SIGNAL", ""}}, std::nullopt, false, padrao},
      {{}, {{"QOR_SIGNAL", "ws://127.0.0.1:1"}}, std::nullopt, false, "ws://127.0.0.1:1"},
      {{"--signal", "ws://a"}, {{"QOR_SIGNAL", "ws://b"}}, std::nullopt, false, "ws://a"},
  };
  for (const auto& c : casos) {
    auto r = ler(c.argumentos, c.ambiente);
    ASSERT_TRUE(r.has_value()) << r.error().texto;
    EXPECT_EQ(r->senha.has_value(), c.senha.has_value());
    if (r->senha && c.senha) {
      EXPECT_EQ(r->senha->texto(), *c.senha);
    }
    EXPECT_EQ(r->senha_na_linha_de_comando, c.na_linha);
    EXPECT_EQ(r->signal, c.signal);
  }

  auto r = ler({}, {{"QOR_CHAVE", "k"}, {"QOR_CONTA_SENHA", "cs"}, {"QOR_CONFIAR_CERT", "/c.pem"}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->chave->texto(), "k");
  EXPECT_EQ(r->conta_senha->texto(), "cs");
  EXPECT_FALSE(r->conta_senha_na_linha_de_comando);
  EXPECT_EQ(*r->confiar_cert, "/c.pem");

  auto invalida = ler({}, {{"QOR_SENHA", "\xff"}});
  ASSERT_FALSE(invalida.has_value());
  EXPECT_EQ(invalida.error().codigo, 2);
  EXPECT_NE(invalida.error().texto.find("a variável QOR_SENHA não é texto UTF-8 válido"), std::string::npos);
}

TEST(LerArgs, AjudaEVersaoSaemComCodigo0NaSaidaPadrao) {
  struct Caso {
    std::vector<std::string_view> argumentos;
    std::string texto;
  };
  const Caso casos[] = {
      {{"-V"}, "qor-viewer 0.1.17\n"},
      {{"--version"}, "qor-viewer 0.1.17\n"},
      {{"-h"}, ajuda_curta()},
      {{"--help"}, ajuda_longa()},
      {{"--ajuda"}, ajuda_longa()},
      // The first of them decides, before what comes later is looked at.
      {{"--ajuda", "--nada"}, ajuda_longa()},
      {{"--espera", "1", "-V", "--espera", "2"}, "qor-viewer 0.1.17\n"},
  };
  for (const auto& c : casos) {
    auto r = ler(c.argumentos);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().codigo, 0);
    EXPECT_FALSE(r.error().na_saida_de_erro);
    EXPECT_EQ(r.error().texto, c.texto);
  }
}

TEST(Ajuda, ListaAsOpcoesNaOrdemDaTabelaComVariaveisEPadroes) {
  const std::vector<std::string> ordem = {
      "--ajuda",      "--navegador",    "--headless",      "--signal <URL>",      "--host-id <ID>",
      "--senha <SENHA>", "--chave <CHAVE>", "--conta-email <EMAIL>", "--conta-senha <SENHA>",
      "--conta-senha-stdin", "--conta-senha-arquivo <ARQUIVO>", "--senha-stdin", "--senha-arquivo <ARQUIVO>",
      "--salvar-quadros <N>", "--saida <DIR>", "--parar-apos <N>", "--enviar-arquivo <CAMINHO>",
      "--dir-downloads <DIR>", "--espera <SEGUNDOS>", "--espera-video <SEGUNDOS>", "--confiar-cert <ARQUIVO>",
      "-h, --help",   "-V, --version"};
  for (const auto& texto : {ajuda_curta(), ajuda_longa()}) {
    std::size_t pos = 0;
    for (const auto& o : ordem) {
      // The option's label at the start of its line, followed by a blank.
      auto achou = texto.find("  " + o, pos);
      while (achou != std::string::npos && texto[achou + 2 + o.size()] != ' ' && texto[achou + 2 + o.size()] != '\n')
        achou = texto.find("  " + o, achou + 1);
      ASSERT_NE(achou, std::string::npos) << o << "\n" << texto;
      pos = achou + 1;
    }
    for (auto nota : {"[variável: QOR_SIGNAL]", "[variável: QOR_SENHA]", "[variável: QOR_CHAVE]",
                      "[variável: QOR_CONTA_SENHA]", "[variável: QOR_CONFIAR_CERT]", "[padrão: 120]", "[padrão: 30]",
                      "[padrão: 10]", "[padrão: quadros-recebidos]", "[padrão: downloads]"})
      EXPECT_NE(texto.find(nota), std::string::npos) << nota;
  }
  auto longa = ajuda_longa();
  EXPECT_TRUE(longa.starts_with(
      "Conecta a um host do qorbridge, autentica com SPAKE2, decodifica o vídeo recebido e envia input,"));
  EXPECT_NE(longa.find("O padrão é o modo navegador; o modo headless não está disponível nesta versão."),
            std::string::npos);
  EXPECT_TRUE(ajuda_curta().starts_with("Conecta a um host do qorbridge, decodifica o vídeo e envia input.\n"));
}

TEST(Depuracao, ArgsNaoMostraNenhumSegredo) {
  auto r = ler({"--host-id", "123 456 789", "--senha", "senha-secreta", "--chave", "chave-secreta", "--conta-email",
                "email@secreto", "--conta-senha", "conta-secreta", "--senha-arquivo", "s\"a", "--conta-senha-stdin",
                "--parar-apos", "5", "--confiar-cert", "c.pem"});
  ASSERT_TRUE(r.has_value()) << r.error().texto;
  EXPECT_EQ(r->depuracao(),
            "Args { navegador: false, headless: false, signal: \"wss://127.0.0.1:8443\", host_id: "
            "Some(PeerId(123456789)), senha: <redigida>, conta_senha: <redigida>, senha_arquivo: Some(\"s\\\"a\"), "
            "senha_stdin: false, conta_senha_arquivo: None, conta_senha_stdin: true, salvar_quadros: 10, saida: "
            "\"quadros-recebidos\", parar_apos: Some(5), enviar_arquivo: None, dir_downloads: \"downloads\", "
            "espera: 120, espera_video: 30, confiar_cert: Some(\"c.pem\") }");
  Args vazio;
  EXPECT_NE(vazio.depuracao().find("host_id: None, senha: <redigida>, conta_senha: <redigida>,"), std::string::npos);

  DadosConexao d{*proto::PeerId::from_str("987654321"), SegredoTexto("segredo")};
  EXPECT_EQ(d.depuracao(), "DadosConexao { host_id: PeerId(987654321), senha: <redigida> }");
}

TEST(PrimeiraLinhaComConteudo, PulaLinhasVaziasETiraSoOsBrancosDoFim) {
  struct Caso {
    std::string_view texto;
    std::optional<std::string_view> linha;
  };
  const Caso casos[] = {
      {"", std::nullopt},
      {"\n\n", std::nullopt},
      {" \t\r\n \n\r\n", std::nullopt},
      {"abc", "abc"},
      {"abc\n", "abc"},
      {"abc\r\n", "abc"},
      {"\n\n  abc \t\r\nxyz\n", "  abc"},
      {"\r\n \r\nsem fim de linha", "sem fim de linha"},
      {"a\rb\n", "a\rb"},
      {"primeira\nsegunda", "primeira"},
      {"\t x\t", "\t x"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.texto)));
    EXPECT_EQ(primeira_linha_com_conteudo(c.texto), c.linha);
  }
}

TEST(Erros, TextosDosErrosDeSegredoEDeModo) {
  EXPECT_EQ((ErroSegredo{ErroSegredo::Tipo::Leitura, "/x", "No such file or directory"}.texto()),
            "não foi possível ler o segredo de /x: No such file or directory");
  EXPECT_EQ((ErroSegredo{ErroSegredo::Tipo::SemConteudo, std::string(kOrigemEntradaPadrao), {}}.texto()),
            "a entrada padrão não tinha nenhuma linha com conteúdo; sem isso o programa seguiria com uma senha vazia "
            "e a falha apareceria só como 'senha incorreta' lá na frente");
  EXPECT_EQ(ErroDeModo{ErroDeModo::Tipo::HeadlessSemCredenciais}.texto(),
            "o modo headless precisa de --host-id e --senha (a senha também sai de QOR_SENHA); no modo navegador os "
            "dois são digitados na página");
  EXPECT_EQ(ErroDeModo{ErroDeModo::Tipo::HeadlessIndisponivel}.texto(),
            "o modo headless não existe nesta versão do qor-viewer. Rode sem --headless para usar o modo navegador, "
            "onde quem decodifica o vídeo é o próprio navegador");
}

// The log lines of one test.
class ComLog : public testing::Test {
 protected:
  void SetUp() override {
    log::instalar_em_funcao(*log::Filtro::ler("debug"), [this](std::string_view l) {
      std::lock_guard trava(mutex_);
      linhas_.emplace_back(l);
    });
    pasta_ = std::filesystem::temp_directory_path() /
             ("qor-viewer-cli-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(pasta_);
  }
  void TearDown() override {
    // The sink refers to this fixture, which is about to go.
    log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {});
    std::filesystem::remove_all(pasta_);
  }

  std::vector<std::string> linhas() {
    std::lock_guard trava(mutex_);
    return linhas_;
  }
  std::filesystem::path arquivo(std::string_view nome, std::string_view conteudo, mode_t modo = 0600) {
    auto p = pasta_ / nome;
    std::ofstream(p, std::ios::binary) << conteudo;
    ::chmod(p.c_str(), modo);
    return p;
  }

  std::filesystem::path pasta_;

 private:
  std::mutex mutex_;
  std::vector<std::string> linhas_;
};

Args args_de(std::vector<std::string_view> argumentos, Ambiente_ amb = {}) {
  auto r = ler(std::move(argumentos), std::move(amb));
  EXPECT_TRUE(r.has_value()) << r.error().texto;
  return r ? std::move(*r) : Args{};
}

using ResolverSegredos = ComLog;

TEST_F(ResolverSegredos, SenhaNaLinhaDeComandoAvisaUmaVezEContinuaValendo) {
  auto a = args_de({"--senha", "s1"});
  ASSERT_TRUE(resolver_segredos(a).has_value());
  EXPECT_EQ(a.senha->texto(), "s1");
  auto l = linhas();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find(" WARN qor_viewer::cli: --senha passa o segredo pela linha de comando, onde qualquer usuário "
                      "da máquina o lê (`ps aux`, Gerenciador de Tarefas) e o histórico do shell o guarda. Prefira "
                      "--senha-stdin, --senha-arquivo (com `chmod 600`) ou a variável QOR_SENHA. O argumento "
                      "continua funcionando."),
            std::string::npos)
      << l[0];
  EXPECT_EQ(l[0].find("s1"), std::string::npos);

  auto c = args_de({"--conta-senha", "c1"});
  ASSERT_TRUE(resolver_segredos(c).has_value());
  l = linhas();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[1].find("--conta-senha passa o segredo"), std::string::npos);
  EXPECT_NE(l[1].find("Prefira --conta-senha-stdin, --conta-senha-arquivo (com `chmod 600`) ou a variável "
                      "QOR_CONTA_SENHA."),
            std::string::npos);
}

TEST_F(ResolverSegredos, ValorDaVariavelNaoAvisaEOArquivoSubstituiALinhaDeComando) {
  auto a = args_de({}, {{"QOR_SENHA", "amb"}, {"QOR_CONTA_SENHA", "amb2"}});
  ASSERT_TRUE(resolver_segredos(a).has_value());
  EXPECT_EQ(a.senha->texto(), "amb");
  EXPECT_EQ(a.conta_senha->texto(), "amb2");

  auto f = arquivo("senha", "\n\n  do arquivo \t\r\noutra\n");
  auto g = arquivo("conta", "conta do arquivo");
  std::string fs = f.string(), gs = g.string();
  auto b = args_de({"--senha", "linha", "--senha-arquivo", fs, "--conta-senha", "x", "--conta-senha-arquivo", gs});
  ASSERT_TRUE(resolver_segredos(b).has_value());
  EXPECT_EQ(b.senha->texto(), "  do arquivo");
  EXPECT_EQ(b.conta_senha->texto(), "conta do arquivo");
  EXPECT_TRUE(linhas().empty()) << linhas().front();
}

TEST_F(ResolverSegredos, OPrimeiroErroParaAntesDaSenhaDaConta) {
  auto conta = arquivo("conta", "conta\n").string();
  struct Caso {
    std::string conteudo;
    bool existe;
    ErroSegredo::Tipo tipo;
    std::string erro;
  };
  const Caso casos[] = {
      {"", false, ErroSegredo::Tipo::Leitura, "No such file or directory"},
      {" \n\t\r\n", true, ErroSegredo::Tipo::SemConteudo, ""},
      {"", true, ErroSegredo::Tipo::SemConteudo, ""},
      {"ok\xff\n", true, ErroSegredo::Tipo::Leitura, "o conteúdo não é texto UTF-8 válido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.conteudo));
    auto caminho = c.existe ? arquivo("senha", c.conteudo) : pasta_ / "nao-existe";
    std::string cs = caminho.string();
    auto a = args_de({"--senha", "antes", "--senha-arquivo", cs, "--conta-senha", "x", "--conta-senha-arquivo", conta});
    auto r = resolver_segredos(a);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().tipo, c.tipo);
    EXPECT_EQ(r.error().origem, cs);
    EXPECT_EQ(r.error().erro, c.erro);
    // Not read: the account password keeps its command-line value.
    EXPECT_EQ(a.conta_senha->texto(), "x");
    EXPECT_EQ(a.senha->texto(), "antes");
    std::filesystem::remove(caminho);
  }
  EXPECT_TRUE(linhas().empty());
}

TEST_F(ResolverSegredos, UmArquivoQueOutrosLeemAindaServeMasComAviso) {
  auto protegido = arquivo("protegido", "p\n", 0600);
  auto aberto = arquivo("aberto", "a\n", 0644);
  ASSERT_EQ(ler_segredo_do_arquivo(protegido)->texto(), "p");
  EXPECT_TRUE(linhas().empty());
  ASSERT_EQ(ler_segredo_do_arquivo(aberto)->texto(), "a");
  auto l = linhas();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find(" WARN qor_viewer::cli: " + aberto.string() +
                      " pode ser lido por outros usuários; proteja-o com `chmod 600`"),
            std::string::npos)
      << l[0];
}

}  // namespace
}  // namespace qor::viewer
