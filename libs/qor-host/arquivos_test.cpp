// The host's receptions and downloads over real files in a temporary
// folder, with the engine's own sender on the viewer's side and time passed
// in, so that 60 s and 300 s need no waiting.
#include "qor-host/arquivos.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "qor-files/testes/pasta_temporaria.hpp"

namespace qor::host {
namespace {

namespace fs = std::filesystem;
using files::MarcaClipboard;
using files::Remetente;
using files::testes::PastaTemporaria;
using namespace std::chrono_literals;

const Instante T0{};

Mensagem oferta(std::uint64_t id, std::string nome, std::uint64_t tamanho,
                std::optional<MarcaClipboard> marca = std::nullopt) {
  return Mensagem{Mensagem::Oferta{TransferId{id}, std::move(nome), tamanho, std::nullopt, marca}};
}

std::string erro_de(const ResultadoDoRecebimento& r) {
  if (!r.resposta) return "";
  const auto* e = std::get_if<Mensagem::Erro>(&r.resposta->v);
  return e ? e->descricao : "";
}
bool aceite(const ResultadoDoRecebimento& r) {
  return r.resposta && std::holds_alternative<Mensagem::Aceite>(r.resposta->v);
}

fs::path criar(const fs::path& p, const std::string& conteudo) {
  std::ofstream(p, std::ios::binary) << conteudo;
  return p;
}

// The viewer's side: sends `arquivo` to the host whole and returns the
// host's last result. `estragar_fim` breaks the hash at the end.
ResultadoDoRecebimento enviar(ArquivosDoHost& host, const fs::path& arquivo, std::uint64_t id,
                              std::optional<MarcaClipboard> marca, Instante agora, bool estragar_fim = false) {
  auto remetente = Remetente::de_arquivo(TransferId{id}, arquivo);
  if (!remetente) {
    ADD_FAILURE() << remetente.error().texto();
    return {};
  }
  remetente->definir_marca(marca);
  auto r = host.receber(remetente->oferta(), agora);
  if (!aceite(r)) {
    ADD_FAILURE() << "offer not accepted: " << erro_de(r);
    return r;
  }
  EXPECT_TRUE(remetente->ao_receber(*r.resposta));
  while (auto m = remetente->proxima()) {
    if (auto* fim = std::get_if<Mensagem::Fim>(&m->v); fim && estragar_fim) fim->hash->bytes[0] ^= 1;
    r = host.receber(*m, agora);
    if (std::holds_alternative<Mensagem::Fim>(m->v)) break;
  }
  return r;
}

TEST(ArquivosDoHost, AQuintaOfertaEsperaAteUmaFicarOciosaPorMaisDe60s) {
  PastaTemporaria pasta;
  auto host = ArquivosDoHost::novo(pasta.caminho());
  // The first is a Ctrl+C file: dropping it tells the virtual clipboard.
  ASSERT_TRUE(aceite(host.receber(oferta(1, "f1", 10, MarcaClipboard{5, 1, 0}), T0)));
  for (std::uint64_t id = 2; id <= 4; ++id) ASSERT_TRUE(aceite(host.receber(oferta(id, "f" + std::to_string(id), 10), T0)));
  auto parciais = pasta.nomes();
  ASSERT_EQ(parciais.size(), 4u);  // three here, and the folder of the Ctrl+C files

  EXPECT_EQ(erro_de(host.receber(oferta(5, "f5", 10), T0 + 60s)), "limite de 4 transferências simultâneas atingido");
  // 2, 3 and 4 stay busy; 1 is silent from here on.
  for (std::uint64_t id = 2; id <= 4; ++id) {
    auto bloco = host.receber(Mensagem{Mensagem::Bloco{TransferId{id}, 0, {{1, 2}}}}, T0 + 30s);
    ASSERT_EQ(erro_de(bloco), "") << id;
  }
  ASSERT_EQ(host.recepcoes(), 4u);
  const auto parcial_do_primeiro = pasta_de_espera_do_ctrl_c(pasta.caminho(), 5);
  ASSERT_FALSE(fs::is_empty(parcial_do_primeiro));
  auto r = host.receber(oferta(6, "f6", 10), T0 + 61s);
  ASSERT_TRUE(aceite(r)) << erro_de(r);
  ASSERT_EQ(r.descartados.size(), 1u);
  EXPECT_EQ(r.descartados[0], (Relato{5, 0, 0, std::nullopt, std::nullopt, "transferência ociosa demais"}));
  EXPECT_TRUE(fs::is_empty(parcial_do_primeiro)) << "the idle reception's partial file went";
  EXPECT_FALSE(host.nome_da_transferencia(TransferId{1}));
  EXPECT_EQ(host.nome_da_transferencia(TransferId{6}), "f6");
  EXPECT_EQ(pasta.nomes().size(), 5u);
}

TEST(ArquivosDoHost, UmBlocoSemRecepcaoEDesconhecido) {
  PastaTemporaria pasta;
  auto host = ArquivosDoHost::novo(pasta.caminho());
  EXPECT_EQ(erro_de(host.receber(Mensagem{Mensagem::Bloco{TransferId{9}, 0, {{1}}}}, T0)), "transferência desconhecida");
}

TEST(CotaDaSessao, ContaOGravadoEAsReservas) {
  constexpr std::uint64_t GiB = 1ull << 30;
  struct Caso {
    std::uint64_t gravados, reservado, pedido;
    std::optional<std::uint64_t> resta;
  };
  const Caso casos[] = {
      {30 * GiB, 0, 3 * GiB, 2147483648ull},
      {30 * GiB, 0, 2 * GiB, std::nullopt},
      {0, 32 * GiB, 1, 0},                  // two 16 GiB receptions accepted, nothing written yet
      {40 * GiB, 0, 1, 0},
      {~0ull, ~0ull, ~0ull, 0},             // saturates instead of wrapping
      {0, 0, 32 * GiB, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(cota_insuficiente(kCotaDaSessao, c.gravados, c.reservado, c.pedido), c.resta)
        << c.gravados << " " << c.reservado << " " << c.pedido;
}

TEST(ArquivosDoHost, OfertasAceitasReservamACotaAteSeremGravadasOuTerminarem) {
  PastaTemporaria pasta;
  auto host = ArquivosDoHost::novo(pasta.caminho(), {1000, 2000});
  ASSERT_TRUE(aceite(host.receber(oferta(1, "a", 1000), T0)));
  ASSERT_TRUE(aceite(host.receber(oferta(2, "b", 1000), T0)));
  auto r = host.receber(oferta(3, "c", 1), T0);
  ASSERT_TRUE(r.resposta);
  EXPECT_EQ(r.resposta, (Mensagem{Mensagem::Recusa{TransferId{3}, {files::MotivoRecusa::GrandeDemais{0}}}}));
  // Ending one frees its reservation.
  host.receber(Mensagem{Mensagem::Cancelamento{TransferId{1}, "parou"}}, T0);
  ASSERT_TRUE(aceite(host.receber(oferta(4, "d", 1000), T0)));

  PastaTemporaria outra;
  auto gravando = ArquivosDoHost::novo(outra.caminho(), {1000, 1500});
  auto feito = enviar(gravando, criar(pasta / "x", std::string(1000, 'x')), 1, std::nullopt, T0);
  ASSERT_TRUE(feito.gravado);
  EXPECT_EQ(gravando.ja_gravados(), 1000u);
  auto recusa = gravando.receber(oferta(2, "y", 501), T0);
  EXPECT_EQ(recusa.resposta, (Mensagem{Mensagem::Recusa{TransferId{2}, {files::MotivoRecusa::GrandeDemais{500}}}}));
}

TEST(ArquivosDoHost, UmGrupoDoCtrlCFicaProntoComOUltimoArquivoNaOrdemDeGravacao) {
  PastaTemporaria origem, pasta;
  auto host = ArquivosDoHost::novo(pasta.caminho());
  const auto espera = pasta_de_espera_do_ctrl_c(pasta.caminho(), 7);
  EXPECT_EQ(espera, pasta.caminho() / ".qorbridge-clipboard" / "7");

  // The second file of the group arrives first.
  auto r1 = enviar(host, criar(origem / "b.txt", "bbb"), 1, MarcaClipboard{7, 2, 1}, T0);
  ASSERT_TRUE(r1.gravado);
  EXPECT_EQ(r1.gravado->caminho, espera / "b.txt");
  EXPECT_FALSE(r1.grupo_pronto);
  EXPECT_EQ(r1.relato, (Relato{7, 1, 3, std::nullopt, espera / "b.txt", std::nullopt}));
  auto r2 = enviar(host, criar(origem / "a.txt", "aa"), 2, MarcaClipboard{7, 2, 0}, T0 + 10s);
  ASSERT_TRUE(r2.grupo_pronto);
  EXPECT_EQ(*r2.grupo_pronto, (std::vector<fs::path>{espera / "b.txt", espera / "a.txt"}));
}

TEST(ArquivosDoHost, GruposAbandonadosEPastasDeSessoesAnterioresSaoApagados) {
  PastaTemporaria origem, pasta;
  const auto raiz = pasta.caminho() / ".qorbridge-clipboard";
  fs::create_directories(raiz / "12");
  fs::create_directories(raiz / "tmp");
  criar(raiz / "12" / "velho", "v");
  auto host = ArquivosDoHost::novo(pasta.caminho());

  auto r = host.receber(oferta(1, "um", 5, MarcaClipboard{13, 2, 0}), T0);
  ASSERT_TRUE(aceite(r));
  EXPECT_FALSE(fs::exists(raiz / "12")) << "an earlier session's group folder goes";
  EXPECT_TRUE(fs::exists(raiz / "tmp")) << "a name that is no group number stays";
  EXPECT_TRUE(fs::exists(raiz / "13"));
  ASSERT_TRUE(r.relato);
  EXPECT_EQ(r.relato->grupo, 13u);
  EXPECT_TRUE(r.relato->parcial);

  // 301 s of silence: the next message abandons the group and its folder.
  host.receber(Mensagem{Mensagem::Bloco{TransferId{99}, 0, {{}}}}, T0 + 301s);
  EXPECT_FALSE(fs::exists(raiz / "13"));
}

TEST(ArquivosDoHost, UmArquivoDoCtrlCQueFalhaDaUmRelatoDeFalha) {
  PastaTemporaria origem, pasta;
  auto host = ArquivosDoHost::novo(pasta.caminho());
  auto r = enviar(host, criar(origem / "c.txt", "conteudo"), 1, MarcaClipboard{3, 1, 0}, T0, /*estragar_fim=*/true);
  EXPECT_FALSE(r.gravado);
  ASSERT_TRUE(r.relato);
  EXPECT_EQ(r.relato->grupo, 3u);
  ASSERT_TRUE(r.relato->falhou);
  EXPECT_EQ(r.relato->falhou, erro_de(r)) << "the viewer and the virtual clipboard hear the same failure";
  EXPECT_TRUE(fs::is_empty(pasta_de_espera_do_ctrl_c(pasta.caminho(), 3))) << "no partial file stays";
}

TEST(ArquivosDoHost, ParciaisAbandonadosSaoApagadosAoComecarEAoTerminar) {
  PastaTemporaria pasta;
  const auto velho = criar(pasta / ".a.txt.3.qorparte", "x");
  const auto novo = criar(pasta / ".b.txt.4.qorparte", "x");
  const auto comum = criar(pasta / "c.qorparte.txt", "x");
  fs::last_write_time(velho, fs::file_time_type::clock::now() - 61s);
  fs::last_write_time(comum, fs::file_time_type::clock::now() - 3600s);
  {
    auto host = ArquivosDoHost::novo(pasta.caminho());
    EXPECT_FALSE(fs::exists(velho));
    EXPECT_TRUE(fs::exists(novo)) << "touched within 60 s: maybe another session's";
    EXPECT_TRUE(fs::exists(comum));
    ASSERT_TRUE(aceite(host.receber(oferta(1, "d.txt", 5), T0)));
    EXPECT_EQ(pasta.nomes().size(), 3u);
  }
  EXPECT_EQ(pasta.nomes(), (std::vector<std::string>{".b.txt.4.qorparte", "c.qorparte.txt"}))
      << "the session's end deletes its partial files";
}

TEST(DownloadDoHost, IdsDesdeDoisAQuarentaEUmDeCadaVez) {
  PastaTemporaria pasta;
  const auto f = criar(pasta / "f.bin", std::string(40000, 'z'));
  DownloadDoHost download;
  auto primeira = download.iniciar_download(f);
  ASSERT_TRUE(primeira) << primeira.error();
  EXPECT_EQ(files::id_de(*primeira), TransferId{1099511627776ull});
  auto ocupado = download.iniciar_download(f);
  ASSERT_FALSE(ocupado);
  EXPECT_EQ(ocupado.error(), "já há um download em andamento nesta sessão");

  // The viewer's receiver takes it whole.
  PastaTemporaria destino;
  auto receptor = files::Receptor::novo(destino.caminho(), 1 << 20, false, files::PoliticaDeNomeExistente::Recusar);
  auto resposta = receptor.ao_receber(*primeira);
  ASSERT_TRUE(resposta && *resposta);
  EXPECT_FALSE(download.tratar_resposta_do_download(**resposta));
  ResultadoDoDownload fim;
  while (auto m = download.proximo_bloco_do_download()) {
    auto de_volta = receptor.ao_receber(*m);
    ASSERT_TRUE(de_volta) << de_volta.error().texto();
    if (*de_volta) fim = download.tratar_resposta_do_download(**de_volta);
  }
  ASSERT_TRUE(fim);
  EXPECT_EQ(std::get<DownloadConcluido>(*fim), (DownloadConcluido{"f.bin", 40000}));
  EXPECT_FALSE(download.progresso_do_download());

  auto segunda = download.iniciar_download(f);
  ASSERT_TRUE(segunda) << segunda.error();
  EXPECT_EQ(files::id_de(*segunda), TransferId{1099511627777ull});
  EXPECT_EQ(download.progresso_do_download(), (Andamento{"f.bin", TransferId{1099511627777ull}, 0, 40000, false}));
}

TEST(DownloadDoHost, SoArquivosComunsForaDosPseudoSistemasDeArquivos) {
  PastaTemporaria pasta;
  ASSERT_EQ(::mkfifo((pasta / "fifo").c_str(), 0600), 0);
  const std::pair<fs::path, std::string> casos[] = {
      {pasta / "fifo", "não é um arquivo comum"},
      {"/dev/zero", "não é um arquivo comum"},
      {"/proc/self/status", "não é um arquivo comum"},
      {pasta.caminho(), "é um diretório, não um arquivo"},
      {pasta / "sumiu", "não foi possível acessar o arquivo: No such file or directory"},
      {"relativo.txt", "não foi possível acessar o arquivo: caminho não absoluto \"relativo.txt\""},
  };
  for (const auto& [caminho, texto] : casos) {
    DownloadDoHost download;
    auto r = download.iniciar_download(caminho);
    ASSERT_FALSE(r) << caminho;
    EXPECT_EQ(r.error(), texto) << caminho;
  }
}

}  // namespace
}  // namespace qor::host
