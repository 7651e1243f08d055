// The virtual files of a viewer's Ctrl+C over real files in a temporary
// folder: the registry, the states the host session applies, and readers
// that block until bytes are on disk. Waits are short parameters here; the
// blocking cases run the reader on its own thread and wait for its result
// with a deadline.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "qor-files/remetente.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"
#include "qor-host/arquivos.hpp"
#include "qor-host/clipboard_virtual/leitor_virtual.hpp"
#include "qor-host/clipboard_virtual/registro_de_conteudos.hpp"

namespace qor::host {
namespace {

namespace fs = std::filesystem;
using files::testes::PastaTemporaria;
using namespace std::chrono_literals;
using Resultado = std::expected<std::size_t, ErroDeLeitura>;

constexpr auto kPrazo = 20s;  // for a result that must come; generous on a loaded machine

std::string bytes_de(std::size_t n, char semente = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(semente + static_cast<char>(i * 31 + i / 251));
  return s;
}
fs::path criar(const fs::path& p, const std::string& conteudo) {
  std::ofstream(p, std::ios::binary) << conteudo;
  return p;
}
Resultado ler(LeitorVirtual& leitor, std::size_t n) {
  std::vector<std::byte> buf(n);
  return leitor.ler(buf.data(), n);
}
// Starts a read of `n` bytes on its own thread.
std::future<Resultado> ler_ao_lado(LeitorVirtual& leitor, std::size_t n) {
  return std::async(std::launch::async, [&leitor, n] { return ler(leitor, n); });
}
Resultado esperar(std::future<Resultado>& f) {
  if (f.wait_for(kPrazo) != std::future_status::ready) {
    ADD_FAILURE() << "the read did not return within the deadline";
    std::abort();  // the reader thread still refers to this test's objects
  }
  return f.get();
}

TEST(LeitorVirtual, LeiturasSemEsperaSegundoOEstado) {
  PastaTemporaria pasta;
  auto arquivo = criar(pasta / "mil", bytes_de(1000));
  struct Caso {
    const char* nome;
    EstadoDoConteudo estado;
    std::uint64_t ja_lidos;  // read first, in one call
    std::size_t pedir;
    Resultado esperado;
    bool abre_arquivo;
  };
  const Caso casos[] = {
      {"length 0 while waiting", Aguardando{}, 0, 0, 0, false},
      {"length 0 after a failure", Falhou{"x"}, 0, 0, 0, false},
      {"only what is written", Recebendo{arquivo, 1000}, 400, 4096, 600, true},
      {"limit below the file", Recebendo{arquivo, 10}, 0, 4096, 10, true},
      {"complete, size 0, opens nothing", Completo{pasta / "nao-existe", 0}, 0, 4096, 0, false},
      {"complete, at its end", Completo{arquivo, 1000}, 1000, 4096, 0, true},
      {"failed", Falhou{"a sessão caiu antes de o arquivo chegar"}, 0, 10,
       std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::Outro, "a sessão caiu antes de o arquivo chegar"}), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto conteudo = ConteudoVirtual::novo();
    conteudo->definir_estado(c.estado);
    // A wait here would be a fault: make it long enough to be seen.
    auto leitor = LeitorVirtual::novo(conteudo, 60s);
    if (c.ja_lidos > 0) {
      ASSERT_EQ(ler(leitor, c.ja_lidos), Resultado(c.ja_lidos));
    }
    EXPECT_EQ(ler(leitor, c.pedir), c.esperado);
    EXPECT_EQ(leitor.tem_arquivo(), c.abre_arquivo);
  }
}

TEST(LeitorVirtual, OsBytesEntreguesSaoOsDoArquivoAPartirDaPosicao) {
  PastaTemporaria pasta;
  auto dados = bytes_de(1000, 7);
  auto conteudo = ConteudoVirtual::novo();
  conteudo->completo(criar(pasta / "a", dados), 1000);
  auto leitor = LeitorVirtual::novo(conteudo);
  std::string lido;
  std::vector<std::byte> buf(333);
  for (;;) {
    auto n = leitor.ler(buf.data(), buf.size());
    ASSERT_TRUE(n) << n.error().texto();
    if (*n == 0) break;
    lido.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
  EXPECT_EQ(lido, dados);
  EXPECT_EQ(leitor.posicao(), 1000u);
}

TEST(LeitorVirtual, SemMudancaDentroDaEsperaDaTempoEsgotado) {
  PastaTemporaria pasta;
  auto arquivo = criar(pasta / "mil", bytes_de(1000));
  const EstadoDoConteudo parados[] = {Aguardando{}, Recebendo{arquivo, 1000}};
  for (const auto& estado : parados) {
    SCOPED_TRACE(estado.index());
    auto conteudo = ConteudoVirtual::novo();
    conteudo->definir_estado(estado);
    auto leitor = LeitorVirtual::novo(conteudo, 50ms);
    if (std::holds_alternative<Recebendo>(estado)) {
      ASSERT_EQ(ler(leitor, 1000), Resultado(1000));
    }
    EXPECT_EQ(ler(leitor, 10),
              Resultado(std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::TempoEsgotado, kOutroLadoParou})));
  }
}

TEST(LeitorVirtual, CadaMudancaDeEstadoDaUmaNovaEspera) {
  // The sender reports at intervals shorter than the reader's wait, for far
  // longer than one wait in total: the reader must never time out. The
  // pacing stands for the sender's own rhythm; a tenth of the wait leaves a
  // loaded machine most of a second of lateness.
  auto conteudo = ConteudoVirtual::novo();
  auto leitor = LeitorVirtual::novo(conteudo, 1s);
  auto leitura = ler_ao_lado(leitor, 10);
  auto fim = std::chrono::steady_clock::now() + 2500ms;
  for (auto t = std::chrono::steady_clock::now(); t < fim; t += 100ms) {
    std::this_thread::sleep_until(t);
    ASSERT_EQ(leitura.wait_for(0s), std::future_status::timeout) << "the reader returned while reports kept coming";
    conteudo->definir_estado(Aguardando{});
  }
  conteudo->falhou("fim do teste");
  EXPECT_EQ(esperar(leitura), Resultado(std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::Outro, "fim do teste"})));
}

TEST(LeitorVirtual, UmaLeituraBloqueadaAcordaComOsBytesOuComAFalha) {
  PastaTemporaria pasta;
  auto arquivo = criar(pasta / "p", bytes_de(100));
  auto conteudo = ConteudoVirtual::novo();
  auto leitor = LeitorVirtual::novo(conteudo, 60s);
  auto leitura = ler_ao_lado(leitor, 4096);
  conteudo->recebendo(arquivo, 100);
  EXPECT_EQ(esperar(leitura), Resultado(100));

  // Bytes left in the open file are not handed out once the content failed.
  conteudo->recebendo(arquivo, 50);
  auto segunda = ler_ao_lado(leitor, 4096);
  conteudo->falhou(kClipboardSubstituido);
  EXPECT_EQ(esperar(segunda),
            Resultado(std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::Outro, kClipboardSubstituido})));
}

TEST(LeitorVirtual, UmaAberturaQueFalhaDeixaOLeitorSemArquivoETentaDeNovo) {
  PastaTemporaria pasta;
  auto conteudo = ConteudoVirtual::novo();
  conteudo->completo(pasta / "ainda-nao", 5);
  auto leitor = LeitorVirtual::novo(conteudo, 60s);
  auto primeira = ler(leitor, 10);
  ASSERT_FALSE(primeira);
  EXPECT_EQ(primeira.error().tipo, ErroDeLeitura::Tipo::Sistema);
  EXPECT_EQ(primeira.error().codigo, ENOENT);
  EXPECT_FALSE(leitor.tem_arquivo());
  criar(pasta / "ainda-nao", "abcde");
  EXPECT_EQ(ler(leitor, 10), Resultado(5));
}

TEST(LeitorVirtual, UmParcialJaRenomeadoEsperaORelatoDoArquivoFinal) {
  // The receiver renames the partial file before its final report is
  // applied: a first read in between must not fail the paste.
  PastaTemporaria pasta;
  auto conteudo = ConteudoVirtual::novo();
  conteudo->recebendo(pasta / ".parcial", 5);
  auto final = criar(pasta / "final", "abcde");
  auto leitor = LeitorVirtual::novo(conteudo, 60s);
  auto leitura = ler_ao_lado(leitor, 10);
  conteudo->completo(final, 5);
  EXPECT_EQ(esperar(leitura), Resultado(5));
}

TEST(RegistroDeConteudos, OMesmoConteudoParaAMesmaChave) {
  auto registro = RegistroDeConteudos::novo();
  auto a = registro.obter_ou_criar(5, 0);
  auto b = registro.obter_ou_criar(5, 0);
  auto c = registro.obter_ou_criar(5, 1);
  EXPECT_TRUE(a.novo);
  EXPECT_FALSE(b.novo);
  EXPECT_TRUE(c.novo);
  EXPECT_EQ(a.conteudo, b.conteudo);
  EXPECT_NE(a.conteudo, c.conteudo);
  EXPECT_EQ(a.conteudo->estado(), EstadoDoConteudo(Aguardando{}));
  EXPECT_EQ(registro.obter(5, 1), c.conteudo);
  EXPECT_EQ(registro.obter(6, 0), nullptr);
}

TEST(RegistroDeConteudos, SubstituirOGrupoFalhaOsOutrosMesmoCompletosEAcordaQuemEspera) {
  PastaTemporaria pasta;
  auto registro = RegistroDeConteudos::novo();
  auto esperando = registro.obter_ou_criar(5, 0).conteudo;
  auto completo = registro.obter_ou_criar(5, 1).conteudo;
  completo->completo(criar(pasta / "c", "ccc"), 3);
  auto velho = registro.obter_ou_criar(4, 0).conteudo;
  auto novo = registro.obter_ou_criar(7, 0).conteudo;
  novo->recebendo(pasta / "n", 9);
  auto leitor = LeitorVirtual::novo(esperando, 60s);
  auto leitura = ler_ao_lado(leitor, 10);

  registro.substituir_grupo(7);

  const EstadoDoConteudo substituido = Falhou{kClipboardSubstituido};
  EXPECT_EQ(esperando->estado(), substituido);
  EXPECT_EQ(completo->estado(), substituido);
  EXPECT_EQ(velho->estado(), substituido);
  EXPECT_EQ(novo->estado(), EstadoDoConteudo(Recebendo{pasta / "n", 9}));
  EXPECT_EQ(registro.obter(5, 0), nullptr);
  EXPECT_EQ(registro.obter(4, 0), nullptr);
  EXPECT_EQ(registro.obter(7, 0), novo);
  EXPECT_EQ(esperar(leitura),
            Resultado(std::unexpected(ErroDeLeitura{ErroDeLeitura::Tipo::Outro, kClipboardSubstituido})));
  // A file of a replaced group is asked for afresh if it is wanted again.
  EXPECT_TRUE(registro.obter_ou_criar(5, 0).novo);
}

TEST(RegistroDeConteudos, AplicaORelatoDaTransferenciaAoConteudoQueAindaEsta) {
  const fs::path parcial = "/p", final = "/f";
  struct Caso {
    const char* nome;
    EstadoDoConteudo antes;
    Relato relato;
    EstadoDoConteudo depois;
  };
  const Caso casos[] = {
      {"partial file", Aguardando{}, {1, 0, 40, parcial, std::nullopt, std::nullopt}, Recebendo{parcial, 40}},
      {"final file wins over partial", Recebendo{parcial, 40}, {1, 0, 90, parcial, final, std::nullopt},
       Completo{final, 90}},
      {"failure at once", Recebendo{parcial, 40}, {1, 0, 40, parcial, std::nullopt, "hash não confere"},
       Falhou{"hash não confere"}},
      {"late report after a failure", Falhou{"x"}, {1, 0, 50, parcial, std::nullopt, std::nullopt},
       Recebendo{parcial, 50}},
      {"another file of the group is untouched", Aguardando{}, {1, 1, 50, parcial, std::nullopt, std::nullopt},
       Aguardando{}},
      {"a group the registry no longer holds", Aguardando{}, {2, 0, 50, parcial, final, std::nullopt}, Aguardando{}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto registro = RegistroDeConteudos::novo();
    auto conteudo = registro.obter_ou_criar(1, 0).conteudo;
    conteudo->definir_estado(c.antes);
    registro.aplicar(c.relato);
    EXPECT_EQ(conteudo->estado(), c.depois);
  }
}

TEST(LeitorVirtual, LeOArquivoDeUmaRecepcaoRealAtravesDaRenomeacao) {
  // The host file transfer receives 5 MiB block by block; after each block
  // its report is applied and the stream reads what is there, so the first
  // read opens the partial file and the last ones come after the rename.
  PastaTemporaria origem, pasta;
  auto dados = bytes_de(5 * 1024 * 1024, 3);
  auto arquivo = criar(origem / "grande.bin", dados);
  auto host = ArquivosDoHost::novo(pasta.caminho());
  auto registro = RegistroDeConteudos::novo();
  auto conteudo = registro.obter_ou_criar(9, 0).conteudo;
  auto leitor = LeitorVirtual::novo(conteudo, 60s);

  auto remetente = files::Remetente::de_arquivo(files::TransferId{1}, arquivo);
  ASSERT_TRUE(remetente) << remetente.error().texto();
  remetente->definir_marca(files::MarcaClipboard{9, 1, 0});
  auto r = host.receber(remetente->oferta(), Instante{});
  ASSERT_TRUE(r.resposta);
  ASSERT_TRUE(remetente->ao_receber(*r.resposta));

  std::string lido;
  std::vector<std::byte> buf(64 * 1024);
  auto ler_o_disponivel = [&] {
    for (;;) {
      auto estado = conteudo->estado();
      auto* rec = std::get_if<Recebendo>(&estado);
      if (rec && rec->disponivel <= leitor.posicao()) return;  // would wait
      auto n = leitor.ler(buf.data(), buf.size());
      ASSERT_TRUE(n) << n.error().texto();
      if (*n == 0) return;
      lido.append(reinterpret_cast<const char*>(buf.data()), *n);
    }
  };
  bool abriu_o_parcial = false;
  while (auto m = remetente->proxima()) {
    r = host.receber(*m, Instante{});
    ASSERT_TRUE(r.relato);
    registro.aplicar(*r.relato);
    ler_o_disponivel();
    if (std::holds_alternative<Recebendo>(conteudo->estado()) && leitor.tem_arquivo()) abriu_o_parcial = true;
    if (std::holds_alternative<files::Mensagem::Fim>(m->v)) break;
  }
  ASSERT_TRUE(std::holds_alternative<Completo>(conteudo->estado()));
  EXPECT_TRUE(abriu_o_parcial);
  ler_o_disponivel();
  EXPECT_EQ(lido.size(), dados.size());
  EXPECT_TRUE(lido == dados);
}

}  // namespace
}  // namespace qor::host
