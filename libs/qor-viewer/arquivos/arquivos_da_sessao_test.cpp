/*
 * Runs the session's file transfers against real senders and receivers on temporary folders, with
 * no network between them. HostDeTeste plays the remote end and Ligacao passes messages back and
 * forth, so a test decides when blocks flow and whether a final confirmation is held back. Small
 * cases feed hand-made messages straight to the viewer and check replies, events and state.
 * Expected ids follow from the order of calls, because each new session counts from 1.
 */
#include "qor-viewer/arquivos/arquivos_da_sessao.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "qor-base/testes/captura_de_log.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"

namespace qor::viewer {
namespace {

using control::Controle;
using control::Mensagem;
using control::TransferId;
using files::testes::PastaTemporaria;

void escrever(const std::filesystem::path& p, const std::string& conteudo) {
  std::ofstream(p, std::ios::binary) << conteudo;
}
std::string ler(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
// The pattern repeats every 23 bytes, which does not divide a 16,384-byte block: 16,384 = 712 × 23
// + 8. With base 'a' the second block thus starts at 'i', and blocks that were swapped or repeated
// would show up in the comparison.
std::string conteudo_de(std::size_t n, char base) {
  std::string s(n, base);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(base + i % 23);
  return s;
}

// The reference points into c, which must outlive its use. The static empty message gives the
// failing case something valid to refer to, so the test can go on and report.
const Mensagem& mensagem_de(const Controle& c) {
  const auto* a = std::get_if<Controle::Arquivo>(&c.v);
  EXPECT_NE(a, nullptr) << "não é uma mensagem de arquivo";
  static const Mensagem vazia{};
  return a ? a->mensagem : vazia;
}

// The host's end: a real receiver per offered file, in its own folder, and
// the answers it would send. Whatever it answers goes back to the viewer
// only when the test says so.
struct HostDeTeste {
  explicit HostDeTeste(std::filesystem::path pasta) : pasta(std::move(pasta)) {}

  // Feeds a viewer message; returns the host's answer, if any.
  std::optional<Mensagem> receber(const Mensagem& m) {
    const auto id = files::id_de(m).valor;
    if (std::holds_alternative<Mensagem::Cancelamento>(m.v)) {
      cancelados.push_back(std::get<Mensagem::Cancelamento>(m.v));
      // The receiver is ended but stays in the map, and a cancellation gets no answer.
      if (auto it = receptores.find(id); it != receptores.end()) it->second.encerrar();
      return std::nullopt;
    }
    if (std::holds_alternative<Mensagem::Oferta>(m.v)) {
      ofertas.push_back(std::get<Mensagem::Oferta>(m.v));
      // Keyed by the transfer id, so several transfers can exist side by side; the later messages
      // of a transfer find their receiver through the same id.
      receptores.emplace(id, files::Receptor::novo(pasta, 1 << 30, false, files::PoliticaDeNomeExistente::Renomear));
    }
    auto it = receptores.find(id);
    EXPECT_NE(it, receptores.end()) << files::depuracao(m);
    if (it == receptores.end()) return std::nullopt;
    auto r = it->second.ao_receber(m);
    EXPECT_TRUE(r) << r.error().texto();
    if (!r) return std::nullopt;
    // The file is written before the answer is returned. A test that holds back the Concluida
    // therefore already finds the file in gravados.
    if (it->second.estado() == files::EstadoReceptor::Concluida) {
      auto g = it->second.gravar();
      EXPECT_TRUE(g) << g.error().texto();
      if (g) gravados.push_back(*g);
    }
    return *r;
  }

  std::filesystem::path pasta;
  std::map<std::uint64_t, files::Receptor> receptores;
  std::vector<Mensagem::Oferta> ofertas;
  std::vector<Mensagem::Cancelamento> cancelados;
  std::vector<std::filesystem::path> gravados;
};

// Runs one send to its end: the host's answers go back at once, blocks four
// at a time. `segurar_concluida` keeps the host's final answer from the
// viewer and returns it. Every message of the viewer's outputs is fed to the
// host, so offers of waiting Ctrl+C requests start on their own.
struct Ligacao {
  ArquivosDaSessao& viewer;
  HostDeTeste& host;
  std::vector<EventoDeArquivo> eventos;

  // Calls entregar_ao_host for each reply, which calls back here with the host's answer; the
  // exchange ends when one side has nothing to say. An offer released by a finished send is thus
  // accepted within the same call.
  void entregar_ao_viewer(const Mensagem& m) {
    auto s = viewer.receber_mensagem_de_arquivo(m);
    if (s.evento) eventos.push_back(*s.evento);
    for (const auto& c : s.mensagens) entregar_ao_host(mensagem_de(c));
  }
  void entregar_ao_host(const Mensagem& m) {
    if (auto r = host.receber(m)) {
      // The host has finished by now, but the viewer does not know it and stays waiting for
      // confirmation.
      if (std::holds_alternative<Mensagem::Concluida>(r->v) && segurar_concluida) {
        segurada = *r;
        return;
      }
      entregar_ao_viewer(*r);
    }
  }
  // Blocks until the viewer has nothing more to send.
  void bombear() {
    // The limit turns a send that never runs dry into a test failure instead of an endless loop.
    // Since a waiting offer can start while blocks are being delivered, one call may carry more
    // than one file.
    for (int voltas = 0; voltas < 10'000; ++voltas) {
      auto s = viewer.proximos_blocos_do_envio(4);
      if (s.mensagens.empty()) return;
      for (const auto& c : s.mensagens) entregar_ao_host(mensagem_de(c));
    }
    ADD_FAILURE() << "o envio não terminou";
  }
  bool segurar_concluida = false;
  std::optional<Mensagem> segurada;
};

// One counter gives the send id 1, the clipboard group 2 and the requested file's offer id 3.
TEST(ArquivosDaSessao, IdsEGruposDividemUmaSequenciaECtrlCCancelaOEnvio) {
  PastaTemporaria pasta;
  escrever(pasta / "a.txt", "abc");
  escrever(pasta / "b.bin", std::string(40'000, 'b'));
  auto viewer = ArquivosDaSessao::novo(pasta / "nao-usada");

  auto oferta = viewer.enviar_arquivo(pasta / "a.txt");
  ASSERT_TRUE(oferta) << oferta.error().texto();
  EXPECT_EQ(files::id_de(*oferta), TransferId{1});

  // The missing file stays in the offer with size 0, keeping the positions aligned. The output has
  // two messages, with the cancellation of send 1 ahead of the new group.
  auto grupo = viewer.clipboard_local_mudou({pasta / "b.bin", pasta / "a.txt", pasta / "sumiu"});
  ASSERT_TRUE(grupo) << grupo.error().texto();
  ASSERT_EQ(grupo->size(), 2u);
  EXPECT_EQ(mensagem_de((*grupo)[0]), (Mensagem{Mensagem::Cancelamento{TransferId{1}, "o clipboard mudou"}}));
  EXPECT_EQ((*grupo)[1], (Controle{Controle::ClipboardArquivosOferta{
                             2, {{"b.bin", 40'000}, {"a.txt", 3}, {"sumiu", 0}}}}));
  EXPECT_FALSE(viewer.envio());
  EXPECT_EQ(viewer.ultimo_envio_encerrado(), TransferId{1});

  auto pedido = viewer.atender_pedido_do_ctrl_c(2, 0);
  ASSERT_TRUE(pedido) << pedido.error().texto();
  ASSERT_TRUE(*pedido);
  const auto& o = std::get<Mensagem::Oferta>((*pedido)->v);
  EXPECT_EQ(o.id, TransferId{3});
  // The mark carries group 2, a total of 3 files and index 0.
  EXPECT_EQ(o.clipboard, (control::MarcaClipboard{2, 3, 0}));
}

TEST(ArquivosDaSessao, PedidosRecusadosDoCtrlC) {
  PastaTemporaria pasta;
  escrever(pasta / "a", "1");
  auto viewer = ArquivosDaSessao::novo(pasta.caminho());
  auto sem_grupo = viewer.atender_pedido_do_ctrl_c(1, 0);
  ASSERT_FALSE(sem_grupo);
  EXPECT_EQ(sem_grupo.error().texto(), ErroDoViewer(erro_do_viewer::ControleInvalido{
                                           "o host pediu um arquivo de um Ctrl+C que não existe mais"})
                                           .texto());
  ASSERT_TRUE(viewer.clipboard_local_mudou({pasta / "a", pasta / "a", pasta / "a"}));  // group 1
  ASSERT_TRUE(viewer.clipboard_local_mudou({pasta / "a", pasta / "a", pasta / "a"}));  // group 2
  struct Caso {
    std::uint64_t grupo;
    std::uint32_t indice;
    const char* texto;
  };
  // Group 2 has three files, so index 3 is the first one out of range. Group 1 was valid until the
  // second copy replaced it.
  for (const Caso& c : {Caso{2, 3, "índice fora da oferta"}, Caso{1, 0, "esse Ctrl+C foi substituído por outro"}}) {
    auto r = viewer.atender_pedido_do_ctrl_c(c.grupo, c.indice);
    ASSERT_FALSE(r) << c.texto;
    ASSERT_TRUE(r.error().eh<erro_do_viewer::ControleInvalido>());
    EXPECT_EQ(r.error().como<erro_do_viewer::ControleInvalido>()->texto, c.texto);
  }
  auto vazio = viewer.clipboard_local_mudou({});
  ASSERT_FALSE(vazio);
  EXPECT_EQ(vazio.error().texto(), "Ctrl+C sem arquivo nenhum");
  EXPECT_EQ(viewer.ctrl_c()->grupo, 2u) << "um Ctrl+C vazio não muda nada";
  // An empty result shows that none of the refused requests had started a send.
  EXPECT_TRUE(viewer.cancelar_tudo("cancelado por quem assiste").empty());
}

// A paste of three files asks for all of them before the first has arrived:
// each waits its turn and all three arrive whole.
TEST(ArquivosDaSessao, TresArquivosDeUmGrupoChegamInteirosEmSequencia) {
  PastaTemporaria origem, destino;
  // The sizes cover a file of several blocks, whose last one is short, an empty file, and one of
  // exactly 16,384 bytes.
  const std::vector<std::string> conteudos = {conteudo_de(50'000, 'a'), "", conteudo_de(16'384, 'k')};
  std::vector<std::filesystem::path> caminhos;
  for (std::size_t i = 0; i < conteudos.size(); ++i) {
    caminhos.push_back(origem / ("f" + std::to_string(i)));
    escrever(caminhos.back(), conteudos[i]);
  }
  auto viewer = ArquivosDaSessao::novo(origem / "downloads");
  HostDeTeste host(destino.caminho());
  Ligacao ligacao{viewer, host, {}};

  ASSERT_TRUE(viewer.clipboard_local_mudou(caminhos));
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto p = viewer.atender_pedido_do_ctrl_c(1, i);
    ASSERT_TRUE(p) << p.error().texto();
    // The host accepts the first offer at once, but no blocks are pumped yet, so that send is
    // still active when requests 1 and 2 come in and they have to queue.
    EXPECT_EQ(p->has_value(), i == 0) << "só o primeiro sai já; os outros esperam";
    if (*p) ligacao.entregar_ao_host(**p);
  }
  ASSERT_TRUE(viewer.atender_pedido_do_ctrl_c(1, 2)) << "um pedido repetido não entra duas vezes na fila";
  // Waiting offers start from inside the exchange; a further call with nothing left to send
  // returns at once.
  ligacao.bombear();
  ligacao.bombear();
  ligacao.bombear();

  ASSERT_EQ(host.gravados.size(), 3u);
  // Three offers, not four: the repeated request for index 2 was not queued again.
  ASSERT_EQ(host.ofertas.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(host.ofertas[i].clipboard->indice, i);
    EXPECT_EQ(ler(host.gravados[i]), conteudos[i]) << i;
  }
  EXPECT_FALSE(viewer.envio());
  std::size_t entregues = 0;
  for (const auto& e : ligacao.eventos) entregues += std::holds_alternative<evento_de_arquivo::Entregue>(e);
  EXPECT_EQ(entregues, 3u);
}

// A file sent while the previous one awaits the host's confirmation replaces
// it; the late `concluida` of the old one must not end the new send.
TEST(ArquivosDaSessao, RespostaDeOutroIdNaoEncerraOEnvio) {
  PastaTemporaria origem, destino;
  escrever(origem / "um", conteudo_de(20'000, 'u'));
  escrever(origem / "dois", conteudo_de(70'000, 'd'));
  auto viewer = ArquivosDaSessao::novo(origem / "downloads");
  HostDeTeste host(destino.caminho());
  Ligacao ligacao{viewer, host, {}};
  ligacao.segurar_concluida = true;
  // Debug level is needed because a late answer is logged as debug, while one with an unknown id
  // is a warning.
  testes::CapturaDeLog log("qor_viewer::arquivos=debug");

  auto um = viewer.enviar_arquivo(origem / "um");
  ASSERT_TRUE(um);
  ligacao.entregar_ao_host(*um);
  ligacao.bombear();
  ASSERT_TRUE(ligacao.segurada);
  // This state is what lets the next call replace the send; while offering or sending it would be
  // refused.
  ASSERT_EQ(viewer.envio()->estado().tipo, files::EstadoRemetente::Tipo::AguardandoConfirmacao);

  auto dois = viewer.enviar_arquivo(origem / "dois");
  ASSERT_TRUE(dois) << dois.error().texto();
  // The refusal comes before an id is taken, so "dois" keeps id 2 and the counter does not move.
  auto recusado = viewer.enviar_arquivo(origem / "um");
  ASSERT_FALSE(recusado) << "um envio ofertando não é substituído";
  EXPECT_EQ(recusado.error().texto(), "já existe um envio em andamento nesta sessão");

  ligacao.segurar_concluida = false;
  // Carries id 1, which was remembered when "dois" took over. It is logged and dropped, and send 2
  // goes on.
  ligacao.entregar_ao_viewer(*ligacao.segurada);  // the late one
  EXPECT_EQ(log.com("resposta atrasada de um envio já encerrado; ignorada"), 1u);
  ASSERT_TRUE(viewer.envio()) << "o envio novo continua";
  // Id 99 is neither the running send nor the last one ended, so it takes the warning path and
  // must not reach the sender.
  ligacao.entregar_ao_viewer(Mensagem{Mensagem::Aceite{TransferId{99}}});
  EXPECT_EQ(log.com("resposta de transferência sem envio em andamento; ignorada"), 1u);
  ASSERT_TRUE(viewer.envio());
  EXPECT_EQ(viewer.envio()->estado().tipo, files::EstadoRemetente::Tipo::Ofertando);

  ligacao.entregar_ao_host(*dois);
  ligacao.bombear();
  ASSERT_EQ(host.gravados.size(), 2u);
  // Index 0 is "um", which the host had written before its confirmation was held back.
  EXPECT_EQ(ler(host.gravados[1]), ler(origem / "dois"));
  ASSERT_FALSE(ligacao.eventos.empty());
  EXPECT_EQ(ligacao.eventos.back(), EventoDeArquivo{evento_de_arquivo::Entregue{"dois"}});
  // The same `concluida` again is late too.
  ligacao.entregar_ao_viewer(Mensagem{Mensagem::Concluida{TransferId{2}}});
  EXPECT_EQ(log.com("resposta atrasada de um envio já encerrado; ignorada"), 2u);
}

// A refusal reaches the user as Falhou, frees the send and needs no reply to the host.
TEST(ArquivosDaSessao, RecusaDoHostEncerraOEnvio) {
  PastaTemporaria origem;
  escrever(origem / "x", "x");
  auto viewer = ArquivosDaSessao::novo(origem.caminho());
  ASSERT_TRUE(viewer.enviar_arquivo(origem / "x"));
  auto s = viewer.receber_mensagem_de_arquivo(
      Mensagem{Mensagem::Recusa{TransferId{1}, control::MotivoRecusa{control::MotivoRecusa::Ocupado{}}}});
  EXPECT_TRUE(s.mensagens.empty());
  ASSERT_TRUE(s.evento);
  EXPECT_TRUE(std::holds_alternative<evento_de_arquivo::Falhou>(*s.evento));
  EXPECT_FALSE(viewer.envio());
}

TEST(ArquivosDaSessao, CotaDaSessao) {
  struct Caso {
    std::uint64_t ja_recebidos;
    std::uint64_t oferta;
    std::optional<std::uint64_t> limite_da_recusa;  // none: accepted
  };
  const std::uint64_t cota = 34'359'738'368ULL;
  // The cases are an exact fit, one byte too many with 10 left, a count already past the quota
  // with limit 0, and an offer of the 64-bit maximum. Without saturation the last would wrap to 5
  // − 1 = 4 and be accepted.
  for (const Caso& c : {Caso{cota - 10, 10, std::nullopt}, Caso{cota - 10, 11, 10}, Caso{cota + 5, 1, 0},
                        Caso{5, ~0ULL, cota - 5}}) {
    PastaTemporaria pasta;
    // Declared after the folder, so it is destroyed first and can end an accepted reception while
    // the folder still exists.
    auto viewer = ArquivosDaSessao::novo(pasta.caminho());
    viewer.definir_bytes_recebidos(c.ja_recebidos);
    auto s = viewer.receber_mensagem_de_arquivo(Mensagem{Mensagem::Oferta{TransferId{4}, "f", c.oferta, {}, {}}});
    ASSERT_EQ(s.mensagens.size(), 1u);
    const auto& r = mensagem_de(s.mensagens[0]);
    if (!c.limite_da_recusa) {
      EXPECT_EQ(r, (Mensagem{Mensagem::Aceite{TransferId{4}}})) << c.oferta;
      EXPECT_EQ(viewer.receptor().estado(), files::EstadoReceptor::Recebendo);
    } else {
      EXPECT_EQ(r, (Mensagem{Mensagem::Recusa{TransferId{4}, control::MotivoRecusa{control::MotivoRecusa::GrandeDemais{
                                                                 *c.limite_da_recusa}}}}))
          << c.oferta;
      EXPECT_FALSE(s.evento);
      EXPECT_EQ(viewer.receptor().estado(), files::EstadoReceptor::Ocioso) << "o receptor não viu a oferta";
    }
  }
}

// A file from the host: written in the downloads folder and counted; one cut
// off by the end of the round leaves no partial file behind.
TEST(ArquivosDaSessao, RecebeDoHostEFimDaRodadaApagaOParcial) {
  PastaTemporaria origem, downloads;
  const std::string conteudo = conteudo_de(40'000, 'h');
  escrever(origem / "do-host.txt", conteudo);
  {
    auto viewer = ArquivosDaSessao::novo(downloads.caminho());
    auto host = files::Remetente::de_arquivo(TransferId{1}, origem / "do-host.txt");
    ASSERT_TRUE(host);
    auto s = viewer.receber_mensagem_de_arquivo(host->oferta());
    ASSERT_EQ(s.mensagens.size(), 1u);
    ASSERT_TRUE(host->ao_receber(mensagem_de(s.mensagens[0])));
    std::optional<EventoDeArquivo> ultimo;
    std::vector<Mensagem> respostas;
    // ultimo keeps the event of the latest message, so after the loop it holds the result of the
    // one that completed the file. Progress events before it are overwritten.
    while (auto m = host->proxima()) {
      auto r = viewer.receber_mensagem_de_arquivo(*m);
      ultimo = r.evento;
      for (auto& c : r.mensagens) respostas.push_back(mensagem_de(c));
    }
    // The blocks before the last get no answer, so the single confirmation is the whole reply.
    ASSERT_EQ(respostas, (std::vector<Mensagem>{Mensagem{Mensagem::Concluida{TransferId{1}}}}));
    ASSERT_TRUE(ultimo);
    const auto* recebido = std::get_if<evento_de_arquivo::Recebido>(&*ultimo);
    ASSERT_NE(recebido, nullptr);
    EXPECT_EQ(ler(recebido->caminho), conteudo);
    EXPECT_EQ(viewer.bytes_recebidos(), conteudo.size());

    // A second file, cut off after its first block.
    auto outro = files::Remetente::de_arquivo(TransferId{2}, origem / "do-host.txt");
    ASSERT_TRUE(outro);
    auto a = viewer.receber_mensagem_de_arquivo(outro->oferta());
    ASSERT_TRUE(outro->ao_receber(mensagem_de(a.mensagens.at(0))));
    // One block of 16,384 bytes out of 40,000 leaves the reception open, with its partial file
    // beside the finished one.
    auto bloco = viewer.receber_mensagem_de_arquivo(*outro->proxima());
    ASSERT_TRUE(bloco.evento);
    EXPECT_EQ(*bloco.evento, (EventoDeArquivo{evento_de_arquivo::Progresso{"do-host.txt", 16'384, 40'000}}));
    EXPECT_EQ(downloads.nomes().size(), 2u) << "o arquivo e o parcial";
  }
  // Checked after the inner scope, because it is the viewer's destructor that ends the reception
  // and removes the partial file.
  EXPECT_EQ(downloads.nomes(), (std::vector<std::string>{"do-host.txt"}));
}

// The host cancels the file it is sending us: the receiver's error is
// answered and the receiver starts afresh.
TEST(ArquivosDaSessao, CancelamentoDoHostNoRecebimento) {
  PastaTemporaria downloads;
  auto viewer = ArquivosDaSessao::novo(downloads.caminho());
  ASSERT_EQ(viewer.receber_mensagem_de_arquivo(Mensagem{Mensagem::Oferta{TransferId{7}, "c", 100, {}, {}}})
                .mensagens.size(),
            1u);
  // No send has existed, so id 7 matches neither a running nor a late one and the cancellation
  // goes to the receiver. Its error becomes an Erro for the host and a Falhou for the user.
  auto s = viewer.receber_mensagem_de_arquivo(Mensagem{Mensagem::Cancelamento{TransferId{7}, "parou"}});
  ASSERT_EQ(s.mensagens.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Mensagem::Erro>(mensagem_de(s.mensagens[0]).v));
  ASSERT_TRUE(s.evento);
  EXPECT_TRUE(std::holds_alternative<evento_de_arquivo::Falhou>(*s.evento));
  EXPECT_EQ(viewer.receptor().estado(), files::EstadoReceptor::Ocioso);
  EXPECT_TRUE(downloads.nomes().empty());
}

// The two directions have different ids here, 1 for our send and 5 for the host's file, so the
// order of the cancellations can be checked: the send comes first. The second call finds both
// sides idle and returns nothing.
TEST(ArquivosDaSessao, CancelarTudoEncerraOsDoisSentidos) {
  PastaTemporaria origem, downloads;
  escrever(origem / "x", "xyz");
  auto viewer = ArquivosDaSessao::novo(downloads.caminho());
  ASSERT_TRUE(viewer.enviar_arquivo(origem / "x"));
  ASSERT_EQ(viewer.receber_mensagem_de_arquivo(Mensagem{Mensagem::Oferta{TransferId{5}, "r", 10, {}, {}}})
                .mensagens.size(),
            1u);
  auto c = viewer.cancelar_tudo("cancelado por quem assiste");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(mensagem_de(c[0]), (Mensagem{Mensagem::Cancelamento{TransferId{1}, "cancelado por quem assiste"}}));
  EXPECT_EQ(mensagem_de(c[1]), (Mensagem{Mensagem::Cancelamento{TransferId{5}, "cancelado por quem assiste"}}));
  EXPECT_TRUE(downloads.nomes().empty());
  EXPECT_TRUE(viewer.cancelar_tudo("de novo").empty());
}

}  // namespace
}  // namespace qor::viewer
