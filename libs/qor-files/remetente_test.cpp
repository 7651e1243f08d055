/*
 * Exercises the sending half of a transfer without a real receiver. Each sender is built over a
 * file in a temporary folder, fed the other side's messages through ao_receber and drained through
 * proxima, and the tests compare messages, states and error texts. The order that succeeds is
 * offer, Aceite, blocks until Fim, then Concluida; other tests break that order or damage the
 * source. The last test reads FonteArquivo directly, below the sender.
 */
#include "qor-files/remetente.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "qor-base/texto.hpp"
#include "qor-files/resumo.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"

namespace qor::files {
namespace {

using testes::PastaTemporaria;
using T = EstadoRemetente::Tipo;

// Hashes the whole content in a single call, so comparing it with the sender's Fim also shows that
// splitting into blocks does not change the digest.
HashConteudo sha256(const std::vector<std::uint8_t>& bytes) {
  Resumo r;
  r.atualizar(bytes);
  return r.finalizar();
}

// Returns a sender that has already taken its Aceite and is ready to give blocks. ASSERT macros
// need a void function, so a failed construction throws instead, before the empty result is
// dereferenced.
Remetente aceito(const std::filesystem::path& caminho, TransferId id = TransferId{1}) {
  auto r = Remetente::de_arquivo(id, caminho);
  EXPECT_TRUE(r) << r.error().texto();
  if (!r) throw std::runtime_error("de_arquivo falhou");
  EXPECT_TRUE(r->ao_receber(Mensagem{Mensagem::Aceite{id}}));
  return std::move(*r);
}

TEST(Remetente, blocos_cheios_o_ultimo_curto_e_o_fim_com_o_hash) {
  struct Caso {
    std::size_t tamanho;
    std::vector<std::size_t> blocos;
  };
  // The sizes sit on and around the 16384-byte block limit. 40000 gives two full blocks (32768
  // bytes) and a last one of 7232; an empty file gives no block at all, only Fim.
  const Caso casos[] = {{0, {}}, {1, {1}}, {16384, {16384}}, {16385, {16384, 1}}, {40000, {16384, 16384, 7232}}};
  PastaTemporaria pasta;
  for (const auto& c : casos) {
    auto bytes = testes::conteudo(c.tamanho);
    auto caminho = pasta / ("f" + std::to_string(c.tamanho));
    testes::escrever(caminho, bytes);
    auto r = aceito(caminho);
    EXPECT_EQ(r.tamanho(), c.tamanho);
    std::vector<std::uint8_t> juntos;
    // Exactly the expected number of blocks is pulled, so one block too many would show up below
    // where Fim is due.
    for (std::size_t i = 0; i < c.blocos.size(); ++i) {
      auto m = r.proxima();
      ASSERT_TRUE(m);
      auto* b = std::get_if<Mensagem::Bloco>(&m->v);
      ASSERT_NE(b, nullptr) << depuracao(*m);
      EXPECT_EQ(b->indice, i);
      EXPECT_EQ(b->dados.bytes.size(), c.blocos[i]);
      juntos.insert(juntos.end(), b->dados.bytes.begin(), b->dados.bytes.end());
    }
    // Equal sizes alone would not reveal swapped or repeated blocks; the joined bytes do.
    EXPECT_EQ(juntos, bytes);
    EXPECT_EQ(r.bytes_enviados(), c.tamanho);
    auto fim = r.proxima();
    ASSERT_TRUE(fim);
    EXPECT_EQ(*fim, (Mensagem{Mensagem::Fim{TransferId{1}, sha256(bytes)}}));
    EXPECT_EQ(r.estado().tipo, T::AguardandoConfirmacao);
    // After Fim the sender has nothing more to give and waits for the confirmation; only Concluida
    // moves it on.
    EXPECT_FALSE(r.proxima());
    ASSERT_TRUE(r.ao_receber(Mensagem{Mensagem::Concluida{TransferId{1}}}));
    EXPECT_EQ(r.estado().tipo, T::Concluida);
  }
}

TEST(Remetente, oferta_e_nada_antes_do_aceite) {
  PastaTemporaria pasta;
  testes::escrever(pasta / "foto.png", testes::conteudo(10));
  auto r = Remetente::de_arquivo(TransferId{12}, pasta / "foto.png");
  ASSERT_TRUE(r);
  // The mark has to be set before oferta is called, since the offer is expected to carry it.
  r->definir_marca(MarcaClipboard{3, 2, 1});
  EXPECT_EQ(r->oferta(), (Mensagem{Mensagem::Oferta{TransferId{12}, "foto.png", 10, std::nullopt, MarcaClipboard{3, 2, 1}}}));
  EXPECT_FALSE(r->proxima());
  EXPECT_EQ(r->estado().tipo, T::Ofertando);
  // rfind with position 0 can only match at the start, so this is a prefix check; what follows the
  // opening parenthesis is left unchecked.
  EXPECT_EQ(r->fonte().depuracao().rfind("FonteArquivo { arquivo: Descritor(", 0), 0u) << r->fonte().depuracao();
}

// Every answer in every state: the state after it and the error text.
TEST(Remetente, respostas_do_receptor_em_cada_estado) {
  const TransferId id{4};
  const Mensagem aceite{Mensagem::Aceite{id}};
  const Mensagem concluida{Mensagem::Concluida{id}};
  struct Caso {
    int passos;  // 0 Ofertando, 1 Enviando, 2 AguardandoConfirmacao, 3 Concluida
    Mensagem mensagem;
    std::string estado;
    std::string erro;  // empty: success
  };
  // An unexpected message normally ends the transfer as Falhou, with two exceptions here: a sender
  // that has finished stays Concluida, and a message for another id is reported but leaves the
  // state at Ofertando.
  const Caso casos[] = {
      {0, Mensagem{Mensagem::Recusa{id, {MotivoRecusa::JaExiste{}}}}, "Encerrada(Recusada)",
       "o outro lado recusou a transferência: JaExiste"},
      {1, concluida, "Encerrada(Falhou)",
       "violação de protocolo: remetente recebeu Concluida { id: TransferId(4) } no estado Enviando"},
      {1, aceite, "Encerrada(Falhou)",
       "violação de protocolo: remetente recebeu Aceite { id: TransferId(4) } no estado Enviando"},
      {3, aceite, "Concluida",
       "violação de protocolo: remetente recebeu Aceite { id: TransferId(4) } após terminar (Concluida)"},
      {2, Mensagem{Mensagem::Cancelamento{id, "não quero"}}, "Encerrada(Cancelada)", "transferência cancelada: não quero"},
      {0, Mensagem{Mensagem::Erro{id, "pane"}}, "Encerrada(Falhou)", "o outro lado relatou erro: pane"},
      {2, Mensagem{Mensagem::Fim{id, std::nullopt}}, "Encerrada(Falhou)",
       "violação de protocolo: remetente recebeu Fim { id: TransferId(4), hash: None } no estado AguardandoConfirmacao"},
      {0, Mensagem{Mensagem::Aceite{TransferId{9}}}, "Ofertando",
       "mensagem para transferência desconhecida TransferId(9) (esperada TransferId(4))"},
      {2, concluida, "Concluida", ""},
  };
  PastaTemporaria pasta;
  // 100 bytes fit in one block, so two calls to proxima give the block and then Fim, which is how
  // passos 2 reaches AguardandoConfirmacao.
  testes::escrever(pasta / "a.bin", testes::conteudo(100));
  for (const auto& c : casos) {
    auto r = Remetente::de_arquivo(id, pasta / "a.bin");
    ASSERT_TRUE(r);
    // The steps add up: a case with passos 3 goes through all three blocks, each one starting from
    // the state the previous one left.
    if (c.passos >= 1) {
      ASSERT_TRUE(r->ao_receber(aceite));
    }
    if (c.passos >= 2) {
      ASSERT_TRUE(r->proxima());
      ASSERT_TRUE(r->proxima());  // the end
    }
    if (c.passos >= 3) {
      ASSERT_TRUE(r->ao_receber(concluida));
    }
    auto resultado = r->ao_receber(c.mensagem);
    // Success is mapped to the empty string so that one comparison covers both outcomes.
    EXPECT_EQ(resultado ? std::string() : resultado.error().texto(), c.erro);
    EXPECT_EQ(r->estado().depuracao(), c.estado) << c.erro;
  }
}

TEST(Remetente, nome_proibido_e_recusado_antes_de_ofertar_e_leitura_falha_primeiro) {
  PastaTemporaria pasta;
  // The file exists and is readable, so the name is the only ground for refusal.
  testes::escrever(pasta / "a?b", testes::conteudo(1));
  auto r = Remetente::de_arquivo(TransferId{1}, pasta / "a?b");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), R"(nome de arquivo recusado: nome de arquivo contém caractere proibido '?': "a?b")");
  // This path is both missing and badly named. Getting the read error shows that the file is
  // opened before its name is judged.
  auto ausente = Remetente::de_arquivo(TransferId{1}, pasta / "nada?");
  ASSERT_FALSE(ausente);
  EXPECT_EQ(ausente.error().texto(),
            "falha ao ler " + qor::entre_aspas((pasta / "nada?").string()) + ": No such file or directory (os error 2)");
}

TEST(Remetente, fifo_e_pasta_falham_na_hora) {
  PastaTemporaria pasta;
  // No process opens the writing end, so a plain blocking open for reading would wait here.
  ASSERT_EQ(::mkfifo((pasta / "fila").c_str(), 0600), 0);
  // Opening a FIFO without a writer would block for good; run it aside and
  // wait for its answer with a deadline.
  auto pronto = std::async(std::launch::async, [&] { return Remetente::de_arquivo(TransferId{1}, pasta / "fila"); });
  ASSERT_EQ(pronto.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "de_arquivo ficou preso na FIFO";
  auto r = pronto.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (ErroTransferencia{ErroTransferencia::FalhaAoLer{(pasta / "fila").string(),
                                                                         ErroDeES::proprio(kNaoEArquivoComum)}}));
  auto p = Remetente::de_arquivo(TransferId{1}, pasta.caminho());
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().texto().find(kNaoEArquivoComum), std::string::npos) << p.error().texto();
}

TEST(Remetente, arquivo_que_encolhe_manda_erro_e_encerra) {
  PastaTemporaria pasta;
  testes::escrever(pasta / "a.bin", testes::conteudo(40000));
  auto r = aceito(pasta / "a.bin", TransferId{6});
  ASSERT_TRUE(r.proxima());
  // The first block took bytes 0 to 16383. The second needs 16384 more, but after the cut only
  // 20000 - 16384 = 3616 remain, so the read comes up short.
  ASSERT_EQ(::truncate((pasta / "a.bin").c_str(), 20000), 0);
  auto m = r.proxima();
  ASSERT_TRUE(m);
  // The failure comes out of proxima as a message to send, so the receiver learns of it too, while
  // the sender itself has already ended.
  EXPECT_EQ(*m, (Mensagem{Mensagem::Erro{TransferId{6}, "falha ao ler o conteúdo: failed to fill whole buffer"}}));
  EXPECT_EQ(r.estado().depuracao(), "Encerrada(Falhou)");
  EXPECT_FALSE(r.proxima());
}

TEST(Remetente, sobre_um_descritor_aberto_pelo_chamador) {
  PastaTemporaria pasta;
  auto bytes = testes::conteudo(20000);
  testes::escrever(pasta / "baixar.bin", bytes);
  Descritor fd(::open((pasta / "baixar.bin").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.aberto());
  // The path is only the name: it is never opened again.
  std::filesystem::rename(pasta / "baixar.bin", pasta / "outro.bin");
  auto r = Remetente::de_descritor(TransferId{2}, std::move(fd), pasta / "baixar.bin");
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->nome(), "baixar.bin");
  ASSERT_TRUE(r->ao_receber(Mensagem{Mensagem::Aceite{TransferId{2}}}));
  std::vector<std::uint8_t> juntos;
  // The loop ends when proxima has nothing left after Fim; get_if skips Fim, which carries no
  // data.
  while (auto m = r->proxima()) {
    if (auto* b = std::get_if<Mensagem::Bloco>(&m->v)) juntos.insert(juntos.end(), b->dados.bytes.begin(), b->dados.bytes.end());
  }
  EXPECT_EQ(juntos, bytes);
}

TEST(FonteArquivo, indices_alem_do_fim_dao_bloco_vazio) {
  PastaTemporaria pasta;
  testes::escrever(pasta / "a", testes::conteudo(100));
  FonteArquivo f(Descritor(::open((pasta / "a").c_str(), O_RDONLY | O_CLOEXEC)), 100);
  // With 16384-byte (2^14) blocks, index 2^49 starts at 2^63, beyond a signed 64-bit offset, and
  // 2^50 starts at 2^64, which wraps to 0. A wrapped product would return the first block instead
  // of an empty one.
  for (std::uint64_t i : {std::uint64_t{1}, std::uint64_t{1} << 49, std::uint64_t{1} << 50, ~std::uint64_t{0}}) {
    auto b = f.ler_bloco(i);
    ASSERT_TRUE(b) << i;
    EXPECT_TRUE(b->empty()) << i;
  }
  // Block 0 still comes back whole after the out-of-range reads, cut to the 100 bytes of the file.
  EXPECT_EQ(f.ler_bloco(0)->size(), 100u);
}

}  // namespace
}  // namespace qor::files
