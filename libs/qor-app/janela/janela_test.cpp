// The window's formatting helpers, support functions and small helpers.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "qor-app/janela/ajudantes.hpp"
#include "qor-app/janela/formatacao.hpp"
#include "qor-app/suporte.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-base/arquivo_atomico.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;

TEST(Formatacao, TempoRelativo) {
  constexpr std::uint64_t agora = 10'000'000;
  const std::pair<std::uint64_t, std::string_view> casos[] = {
      {59, "agora"},          {60, "há 1 min"},      {3599, "há 59 min"},    {3600, "há 1 h"},
      {86399, "há 23 h"},     {86400, "há 1 dias"},  {2591999, "há 29 dias"}, {2592000, "há 1 meses"},
      {0, "agora"}};
  for (auto [idade, texto] : casos) EXPECT_EQ(tempo_relativo(agora - idade, agora), texto) << idade;
  EXPECT_EQ(tempo_relativo(agora + 500, agora), "agora");
  EXPECT_EQ(tempo_relativo(UINT64_MAX), "agora");
}

TEST(Formatacao, TextoDeTamanho) {
  const std::pair<std::uint64_t, std::string_view> casos[] = {
      {0, "0 B"},           {1023, "1023 B"},        {1024, "1 KB"},        {1536, "2 KB"},
      {2560, "2 KB"},       {3584, "4 KB"},          {1048575, "1024 KB"},  {1048576, "1.0 MB"},
      {1572864, "1.5 MB"},  {1073741823, "1024.0 MB"}, {1073741824, "1.00 GB"}};
  for (auto [n, texto] : casos) EXPECT_EQ(texto_de_tamanho(n), texto) << n;
}

TEST(Formatacao, CarimboDeData) {
  const std::pair<std::uint64_t, std::string_view> casos[] = {{0, "19700101-000000"},
                                                              {1700000000, "20231114-221320"},
                                                              {951782400, "20000229-000000"},
                                                              {4107542399, "21000228-235959"},
                                                              {4107542400, "21000301-000000"}};
  for (auto [t, texto] : casos) EXPECT_EQ(carimbo_de_data(t), texto) << t;
}

TEST(Formatacao, EnderecoDoPainel) {
  const std::pair<std::string_view, std::optional<std::string>> casos[] = {
      {"wss://exemplo:8443/ws", "https://exemplo:8443/painel/"},
      {"ws://10.0.0.5:9500", "http://10.0.0.5:9500/painel/"},
      {"  ws://h/  ", "http://h/painel/"},
      {"WSS://h", std::nullopt},
      {"https://h", std::nullopt},
      {"ws://", std::nullopt},
      {"ws:///x", std::nullopt}};
  for (const auto& [url, painel] : casos) EXPECT_EQ(endereco_do_painel(url), painel) << url;
}

TEST(Suporte, DeHexEParaHex) {
  const std::pair<std::string_view, std::optional<std::vector<std::uint8_t>>> casos[] = {
      {"0aFF", std::vector<std::uint8_t>{0x0A, 0xFF}},
      {" \n0aFF\t\n", std::vector<std::uint8_t>{0x0A, 0xFF}},
      {"0aF", std::nullopt},
      {"0g", std::nullopt},
      {"", std::vector<std::uint8_t>{}},
      {"   ", std::vector<std::uint8_t>{}}};
  for (const auto& [texto, bytes] : casos) EXPECT_EQ(de_hex(texto), bytes) << texto;
  const std::vector<std::uint8_t> b = {0x00, 0xAB, 0x10};
  EXPECT_EQ(para_hex(b), "00ab10");
  std::vector<std::uint8_t> todos(256);
  for (int i = 0; i < 256; ++i) todos[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(de_hex(para_hex(todos)), todos);
}

TEST(Suporte, SortearSenhaUsaSoOAlfabetoETodoEle) {
  std::string visto;
  for (int i = 0; i < 200; ++i) {
    auto senha = gerar_senha_forte();
    ASSERT_EQ(senha.size(), 14u);
    ASSERT_EQ(senha.find_first_not_of(kAlfabetoDeSenhas), std::string::npos) << senha;
    visto += senha;
  }
  for (char c : kAlfabetoDeSenhas) EXPECT_NE(visto.find(c), std::string::npos) << c;
}

TEST(Suporte, IdiomaDoCodigo) {
  using L = Idioma::Lingua;
  const std::pair<std::string_view, std::optional<L>> casos[] = {
      {"pt-BR", L::Portugues}, {"PT", L::Portugues}, {" en \n", L::Ingles}, {"en_US.UTF-8", L::Ingles},
      {"en-GB", L::Ingles},    {"pt_PT", L::Portugues}, {"es-ES", std::nullopt}, {"eng", std::nullopt},
      {"-en", std::nullopt},   {"", std::nullopt}};
  for (const auto& [codigo, lingua] : casos) {
    auto lido = Idioma::do_codigo(codigo);
    EXPECT_EQ(lido.has_value(), lingua.has_value()) << codigo;
    if (lido && lingua) {
      EXPECT_EQ(lido->lingua, *lingua) << codigo;
    }
  }
}

TEST(Ajudantes, NomeDaMaquina) {
  ::setenv("COMPUTERNAME", "  PC-01  ", 1);
  EXPECT_EQ(nome_da_maquina(), "  PC-01  ");
  ::setenv("COMPUTERNAME", "   ", 1);
  ::setenv("HOSTNAME", "srv", 1);
  EXPECT_EQ(nome_da_maquina(), "computador");
  ::unsetenv("COMPUTERNAME");
  EXPECT_EQ(nome_da_maquina(), "srv");
  ::unsetenv("HOSTNAME");
  char nome[256] = {};
  ASSERT_EQ(::gethostname(nome, sizeof nome - 1), 0);
  EXPECT_EQ(nome_da_maquina(), std::string(nome).empty() ? "computador" : std::string(nome));
}

TEST(Ajudantes, IconeAzulComMarcaBrancaEFundoTransparente) {
  auto icone = icone_da_janela();
  ASSERT_EQ(icone.largura, 128u);
  ASSERT_EQ(icone.altura, 128u);
  ASSERT_EQ(icone.rgba.size(), 65536u);
  auto pixel = [&](int x, int y) { return &icone.rgba[(y * 128 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(12, 12)[3], 0);  // a rounded corner
  EXPECT_EQ(std::vector(pixel(20, 64), pixel(20, 64) + 4), (std::vector<std::uint8_t>{0x18, 0x82, 0xB2, 0xFF}));
  EXPECT_EQ(std::vector(pixel(64, 64), pixel(64, 64) + 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Ajudantes, AbrirNoExplorerPassaUmArgumentoEIgnoraOResto) {
  testes::AmbienteTemporario amb;
  auto bin = amb.raiz() / "bin";
  fs::create_directories(bin);
  auto registro = amb.raiz() / "chamadas";
  ASSERT_EQ(::mkfifo(registro.c_str(), 0600), 0);
  int fifo = ::open(registro.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  // One line per call: the count of arguments, then each between brackets.
  // The line is built first and written at once, so two calls never mix.
  ASSERT_TRUE(escrever_atomico(bin / "xdg-open",
                               "#!/bin/sh\nl=\"$#\"; for a in \"$@\"; do l=\"$l [$a]\"; done; "
                               "printf '%s\\n' \"$l\" >> '" + registro.string() + "'\n",
                               0755));
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);

  for (std::string_view recusado : {"javascript:x", "file:///etc/passwd", "-h", "relativa", "/nao/existe"})
    EXPECT_FALSE(abrir_no_explorer(recusado)) << recusado;
  ASSERT_TRUE(abrir_no_explorer("https://exemplo/painel/?a=1 b"));
  ASSERT_TRUE(abrir_no_explorer(amb.raiz().string()));

  const std::string esperado = "1 [https://exemplo/painel/?a=1 b]\n1 [" + amb.raiz().string() + "]\n";
  std::string lido;
  // The children run on their own: read their lines as they come, with a
  // deadline; the test's own write end keeps the pipe from ever reading as
  // closed before they open it.
  auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::count(lido.begin(), lido.end(), '\n') < 2) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
    ASSERT_GT(resta.count(), 0) << "só chegou: " << lido;
    pollfd p{fifo, POLLIN, 0};
    ASSERT_GE(::poll(&p, 1, static_cast<int>(resta.count())), 0);
    char bloco[512];
    ssize_t n = ::read(fifo, bloco, sizeof bloco);
    if (n > 0) lido.append(bloco, static_cast<std::size_t>(n));
  }
  ::close(fifo);
  // The two may land in either order.
  auto outro = "1 [" + amb.raiz().string() + "]\n1 [https://exemplo/painel/?a=1 b]\n";
  EXPECT_TRUE(lido == esperado || lido == outro) << lido;
}

}  // namespace
}  // namespace qor::app
