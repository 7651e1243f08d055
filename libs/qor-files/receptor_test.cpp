/*
 * Drives a Receptor by hand, message by message, and checks its replies, error texts, state and
 * the names left in a temporary folder. The usual path is novo, an Oferta answered by Aceite,
 * blocks numbered from 0, a Fim that checks the hash, and gravar, which gives the content its
 * final name; encerrar gives the transfer up. A refusal arrives as an ordinary reply, while a
 * broken rule arrives as an error. Expected texts are compared whole, so rewording a message in
 * the receiver means changing it here too.
 */
#include "qor-files/receptor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qor-base/texto.hpp"
#include "qor-files/resumo.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"

namespace qor::files {
namespace {

using testes::PastaTemporaria;
using P = PoliticaDeNomeExistente;
using Nomes = std::vector<std::string>;

// Uses the same Resumo that the sender feeds block by block, so the result is what a Fim would
// carry. No bytes at all still give a hash, which the empty-file test relies on.
HashConteudo sha256(std::span<const std::uint8_t> bytes) {
  Resumo r;
  r.atualizar(bytes);
  return r.finalizar();
}

// Hash and mark are absent by default; a plain offer therefore leaves the hash to the Fim that
// ends the transfer.
Mensagem oferta(std::uint64_t id, std::string nome, std::uint64_t tamanho,
                std::optional<HashConteudo> hash = std::nullopt, std::optional<MarcaClipboard> marca = std::nullopt) {
  return Mensagem{Mensagem::Oferta{TransferId{id}, std::move(nome), tamanho, hash, marca}};
}

Mensagem bloco(std::uint64_t id, std::uint64_t indice, std::vector<std::uint8_t> dados) {
  return Mensagem{Mensagem::Bloco{TransferId{id}, indice, {std::move(dados)}}};
}

Mensagem aceite(std::uint64_t id) { return Mensagem{Mensagem::Aceite{TransferId{id}}}; }

Mensagem recusa(std::uint64_t id, MotivoRecusa motivo) { return Mensagem{Mensagem::Recusa{TransferId{id}, std::move(motivo)}}; }

// Offers, sends every block and the end with the content's hash; the reply
// to the end, or its error text.
std::string receber(Receptor& r, std::uint64_t id, const std::string& nome, const std::vector<std::uint8_t>& bytes) {
  auto a = r.ao_receber(oferta(id, nome, bytes.size()));
  // A refusal is a successful result holding a Recusa, so testing for an error is not enough; the
  // reply itself has to be the Aceite for this id.
  if (!a || *a != std::optional(aceite(id))) return "oferta não aceita";
  // Cuts the content at multiples of the block size. With blocks of 16384 bytes, 40000 bytes give
  // starts at 0, 16384 and 32768, the last block holding 7232. Empty content skips the loop and
  // goes straight to Fim.
  for (std::size_t i = 0; i * kTamanhoDoBloco < bytes.size(); ++i) {
    auto fim = std::min(bytes.size(), (i + 1) * kTamanhoDoBloco);
    auto b = r.ao_receber(bloco(id, i, {bytes.begin() + static_cast<long>(i * kTamanhoDoBloco), bytes.begin() + static_cast<long>(fim)}));
    if (!b) return b.error().texto();
  }
  auto f = r.ao_receber(Mensagem{Mensagem::Fim{TransferId{id}, sha256(bytes)}});
  if (!f) return f.error().texto();
  return *f == std::optional(Mensagem{Mensagem::Concluida{TransferId{id}}}) ? "Concluida" : depuracao(**f);
}

TEST(Receptor, respostas_a_oferta) {
  PastaTemporaria pasta;
  std::filesystem::create_directory(pasta / "pasta");
  // The target "nada" is not created, so a check that follows links would report this name as
  // free. Only a look at the link itself finds it taken.
  std::filesystem::create_symlink(pasta / "nada", pasta / "pendente");
  testes::escrever(pasta / "existe.txt", {1});
  struct Caso {
    P politica;
    std::string nome;
    std::uint64_t tamanho;
    std::optional<Mensagem> resposta;
  };
  // The limit is 1000 bytes in each case. Only Recusar turns an existing name down at the offer;
  // the other two policies accept it and settle the clash when the file is written.
  const Caso casos[] = {
      {P::Recusar, "novo.txt", 1000, aceite(1)},
      {P::Recusar, "igual.bin", 1000, aceite(1)},  // a size equal to the limit is taken
      {P::Recusar, "grande.bin", 1001, recusa(1, {MotivoRecusa::GrandeDemais{1000}})},
      {P::Recusar, "a?b", 1, recusa(1, {MotivoRecusa::NomeInvalido{R"(nome de arquivo contém caractere proibido '?': "a?b")"}})},
      {P::Recusar, "../fora", 1, recusa(1, {MotivoRecusa::NomeInvalido{R"(nome de arquivo contém separador de caminho: "../fora")"}})},
      {P::Recusar, "existe.txt", 1, recusa(1, {MotivoRecusa::JaExiste{}})},
      {P::Recusar, "pasta", 1, recusa(1, {MotivoRecusa::JaExiste{}})},
      {P::Recusar, "pendente", 1, recusa(1, {MotivoRecusa::JaExiste{}})},  // a dangling link exists
      {P::Sobrescrever, "existe.txt", 1, aceite(1)},
      {P::Renomear, "existe.txt", 1, aceite(1)},
  };
  for (const auto& c : casos) {
    // A fresh receiver for each case, because one that has accepted an offer answers the next with
    // Ocupado and would hide the reply under test.
    auto r = Receptor::novo(pasta.caminho(), 1000, false, c.politica);
    auto resposta = r.ao_receber(oferta(1, c.nome, c.tamanho));
    ASSERT_TRUE(resposta) << c.nome;
    EXPECT_EQ(*resposta, c.resposta) << c.nome << ": " << (*resposta ? depuracao(**resposta) : "nada");
    // An accepted offer has a partial file from the start; a refused one leaves the receiver
    // Ocioso with no partial path.
    bool aceita = *resposta == std::optional(aceite(1));
    EXPECT_EQ(r.estado(), aceita ? EstadoReceptor::Recebendo : EstadoReceptor::Ocioso) << c.nome;
    EXPECT_EQ(r.caminho_parcial().has_value(), aceita) << c.nome;
    // Deletes the partial file of an accepted case, so that the listing after the loop shows just
    // the three names made above.
    r.encerrar();
  }
  EXPECT_EQ(pasta.nomes(), (Nomes{"existe.txt", "pasta", "pendente"})) << "a refused offer leaves nothing";
}

TEST(Receptor, segunda_oferta_e_ocupado_e_troca_a_marca) {
  PastaTemporaria pasta;
  auto r = Receptor::novo(pasta.caminho(), 1 << 20, false, P::Renomear);
  ASSERT_EQ(*r.ao_receber(oferta(1, "a", 5, std::nullopt, MarcaClipboard{1, 2, 0})), aceite(1));
  EXPECT_EQ(r.transferencia()->tamanho, 5u);
  // The refusal carries the id of the second offer, not of the running transfer. The second
  // offer's mark replaces the first even though its file is turned down, while the running
  // transfer keeps its name "a".
  EXPECT_EQ(*r.ao_receber(oferta(2, "b", 5, std::nullopt, MarcaClipboard{7, 1, 0})), recusa(2, {MotivoRecusa::Ocupado{}}));
  EXPECT_EQ(r.marca(), (MarcaClipboard{7, 1, 0}));
  EXPECT_EQ(r.transferencia()->nome, "a");
  r.encerrar();
  // Ending a receiver does not make it free again: it serves one transfer, and a later offer still
  // gets Ocupado. This offer has no mark, which clears the stored one.
  EXPECT_EQ(*r.ao_receber(oferta(3, "c", 5)), recusa(3, {MotivoRecusa::Ocupado{}}));
  EXPECT_EQ(r.marca(), std::nullopt);
}

// Both receivers share folder, id and name, so they want the same partial file. The second must
// notice that it is taken and add "-1" after the id instead of writing into the first one's file.
TEST(Receptor, nome_parcial_com_sufixo_quando_tomado) {
  PastaTemporaria pasta;
  auto a = Receptor::novo(pasta.caminho(), 100, false, P::Renomear);
  auto b = Receptor::novo(pasta.caminho(), 100, false, P::Renomear);
  ASSERT_EQ(*a.ao_receber(oferta(12, "foto.png", 3)), aceite(12));
  ASSERT_EQ(*b.ao_receber(oferta(12, "foto.png", 3)), aceite(12));
  EXPECT_EQ(a.caminho_parcial(), pasta / ".foto.png.12.qorparte");
  EXPECT_EQ(b.caminho_parcial(), pasta / ".foto.png.12-1.qorparte");
}

// Each bad block ends the receiver with its text and deletes the partial
// file; the transfer was offered 40,000 bytes and has had block 0.
TEST(Receptor, bloco_ruim_encerra_e_apaga_o_parcial) {
  struct Caso {
    Mensagem mensagem;
    std::string texto;
  };
  // Some cases break two rules and so fix the order of the checks. The block of 32768 bytes would
  // also pass the 40000 offered (16384 + 32768 = 49152), yet the block limit is reported; the
  // early Fim has no hash either, yet the missing bytes are reported.
  const Caso casos[] = {
      {bloco(4, 1, std::vector<std::uint8_t>(16385)), "violação de protocolo: bloco de 16385 bytes acima do máximo de 16384"},
      {bloco(4, 2, {1}), "violação de protocolo: bloco fora de ordem: esperado índice 1, recebido 2"},
      {bloco(4, 1, std::vector<std::uint8_t>(16384 * 2)), "violação de protocolo: bloco de 32768 bytes acima do máximo de 16384"},
      {Mensagem{Mensagem::Fim{TransferId{4}, std::nullopt}}, "violação de protocolo: fim com 16384 de 40000 bytes anunciados"},
      {aceite(4), "violação de protocolo: receptor recebeu mensagem de receptor: Aceite { id: TransferId(4) } (transferência TransferId(4))"},
      {Mensagem{Mensagem::Cancelamento{TransferId{4}, "parou"}}, "transferência cancelada: parou"},
      {Mensagem{Mensagem::Erro{TransferId{4}, "pane"}}, "o outro lado relatou erro: pane"},
  };
  for (const auto& c : casos) {
    PastaTemporaria pasta;
    auto r = Receptor::novo(pasta.caminho(), 1 << 20, false, P::Renomear);
    ASSERT_EQ(*r.ao_receber(oferta(4, "a.bin", 40000)), aceite(4));
    // Block 0 puts content in the partial file first, so the empty listing below proves that a
    // file already written to is deleted, not just an empty one.
    ASSERT_TRUE(r.ao_receber(bloco(4, 0, std::vector<std::uint8_t>(16384))));
    auto e = r.ao_receber(c.mensagem);
    ASSERT_FALSE(e) << c.texto;
    EXPECT_EQ(e.error().texto(), c.texto);
    EXPECT_EQ(r.estado(), EstadoReceptor::Encerrada);
    EXPECT_EQ(pasta.nomes(), Nomes{}) << c.texto;
  }
}

TEST(Receptor, primeiro_bloco_fora_de_ordem_e_excesso_de_bytes) {
  struct Caso {
    std::uint64_t tamanho;
    Mensagem mensagem;
    std::string texto;
  };
  // An offer of 16385 bytes needs two blocks, so index 1 is one that belongs to the transfer but
  // comes too early. The 11 bytes are far below the block limit and fail only against the 10
  // announced.
  const Caso casos[] = {
      {16385, bloco(4, 1, {1}), "violação de protocolo: bloco fora de ordem: esperado índice 0, recebido 1"},
      {10, bloco(4, 0, std::vector<std::uint8_t>(11)), "violação de protocolo: remetente mandou mais bytes (11) do que os 10 anunciados"},
  };
  for (const auto& c : casos) {
    PastaTemporaria pasta;
    auto r = Receptor::novo(pasta.caminho(), 1 << 20, false, P::Renomear);
    ASSERT_EQ(*r.ao_receber(oferta(4, "a.bin", c.tamanho)), aceite(4));
    auto e = r.ao_receber(c.mensagem);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().texto(), c.texto);
    EXPECT_EQ(pasta.nomes(), Nomes{});
  }
}

TEST(Receptor, mensagens_fora_da_transferencia_nao_a_destroem) {
  PastaTemporaria pasta;
  auto r = Receptor::novo(pasta.caminho(), 1 << 20, false, P::Renomear);
  // A block before any offer is an error but does not end the receiver, which can still accept the
  // offer that follows.
  auto sem_oferta = r.ao_receber(bloco(4, 0, {1, 2}));
  ASSERT_FALSE(sem_oferta);
  EXPECT_EQ(sem_oferta.error().texto(),
            "violação de protocolo: recebido Bloco { id: TransferId(4), indice: 0, dados: [1, 2] } sem oferta prévia");
  EXPECT_EQ(r.estado(), EstadoReceptor::Ocioso);

  auto bytes = testes::conteudo(20000);
  ASSERT_EQ(*r.ao_receber(oferta(4, "a.bin", bytes.size())), aceite(4));
  ASSERT_TRUE(r.ao_receber(bloco(4, 0, {bytes.begin(), bytes.begin() + 16384})));
  // The id is wrong while the index, 1, is the one expected next. The error must leave the count
  // alone, since the real block 1, with the remaining 3616 of 20000 bytes, has to be accepted
  // afterwards.
  auto outra = r.ao_receber(bloco(9, 1, {1}));
  ASSERT_FALSE(outra);
  EXPECT_EQ(outra.error().texto(), "mensagem para transferência desconhecida TransferId(9) (esperada TransferId(4))");
  EXPECT_EQ(r.estado(), EstadoReceptor::Recebendo);
  ASSERT_TRUE(r.ao_receber(bloco(4, 1, {bytes.begin() + 16384, bytes.end()})));
  auto fim = r.ao_receber(Mensagem{Mensagem::Fim{TransferId{4}, sha256(bytes)}});
  ASSERT_TRUE(fim) << fim.error().texto();
  // Once the content is verified, a late cancellation is reported as an error but cannot discard
  // it: the state stays Concluida and gravar still delivers the file.
  auto depois = r.ao_receber(Mensagem{Mensagem::Cancelamento{TransferId{4}, "tarde"}});
  ASSERT_FALSE(depois);
  EXPECT_EQ(depois.error().texto(),
            R"(violação de protocolo: mensagem Cancelamento { id: TransferId(4), motivo: "tarde" } após a transferência TransferId(4) já ter terminado (Concluida))");
  EXPECT_EQ(r.estado(), EstadoReceptor::Concluida);
  auto final = r.gravar();
  ASSERT_TRUE(final) << final.error().texto();
  EXPECT_EQ(testes::ler(*final), bytes);
}

TEST(Receptor, hash_da_oferta_vale_sobre_o_do_fim) {
  auto bytes = testes::conteudo(100);
  auto outro = testes::conteudo(101);
  struct Caso {
    std::optional<HashConteudo> da_oferta, do_fim;
    std::string resultado;
  };
  // When both hashes are present, the offer's decides: a wrong one in Fim does no harm in the
  // first case, and a right one does not help in the third. Fim's hash counts only if the offer
  // had none, and with neither the content is dropped.
  const Caso casos[] = {
      {sha256(bytes), sha256(outro), "Concluida"},
      {std::nullopt, sha256(bytes), "Concluida"},
      {sha256(outro), sha256(bytes), "conteúdo recebido não confere com o hash anunciado \u2014 esperado " + sha256(outro).hex() +
                                         ", calculado " + sha256(bytes).hex() + "; o arquivo foi descartado"},
      {std::nullopt, std::nullopt, "violação de protocolo: transferência sem hash: nem na oferta nem no fim; conteúdo descartado"},
  };
  // The hash rule must hold alike for content kept in memory and in a partial file.
  for (bool em_memoria : {false, true}) {
    for (const auto& c : casos) {
      PastaTemporaria pasta;
      auto r = Receptor::novo(pasta.caminho(), 1000, em_memoria, P::Renomear);
      ASSERT_TRUE(r.ao_receber(oferta(1, "a", bytes.size(), c.da_oferta)));
      ASSERT_TRUE(r.ao_receber(bloco(1, 0, bytes)));
      auto f = r.ao_receber(Mensagem{Mensagem::Fim{TransferId{1}, c.do_fim}});
      EXPECT_EQ(f ? std::string("Concluida") : f.error().texto(), c.resultado);
      if (!f) {
        EXPECT_EQ(r.estado(), EstadoReceptor::Encerrada);
        EXPECT_EQ(pasta.nomes(), Nomes{});
      }
    }
  }
}

TEST(Receptor, renomear_escolhe_o_primeiro_nome_livre) {
  struct Caso {
    Nomes presentes;
    std::string oferecido;
    std::string gravado;
  };
  // The number goes before the last extension, so "x.tar.gz" becomes "x.tar (1).gz", and a leading
  // dot does not start an extension. The long name already has 255 bytes (251 + 4); " (1)" needs 4
  // more, so the stem is cut to 247 and the total stays 255.
  const Caso casos[] = {
      {{"a.txt", "a (1).txt"}, "a.txt", "a (2).txt"},
      {{"b"}, "b", "b (1)"},
      {{"x.tar.gz"}, "x.tar.gz", "x.tar (1).gz"},
      {{".config"}, ".config", ".config (1)"},
      {{}, "novo.txt", "novo.txt"},
      {{std::string(251, 'n') + ".txt"}, std::string(251, 'n') + ".txt", std::string(247, 'n') + " (1).txt"},
  };
  for (const auto& c : casos) {
    PastaTemporaria pasta;
    for (const auto& n : c.presentes) testes::escrever(pasta / n, {9});
    auto r = Receptor::novo(pasta.caminho(), 1000, false, P::Renomear);
    ASSERT_EQ(receber(r, 1, c.oferecido, {1, 2, 3}), "Concluida");
    auto final = r.gravar();
    ASSERT_TRUE(final) << final.error().texto();
    EXPECT_EQ(*final, pasta / c.gravado);
    EXPECT_EQ(testes::ler(*final), (std::vector<std::uint8_t>{1, 2, 3}));
    // The files that held the names first must keep their content; renaming may not touch them.
    for (const auto& n : c.presentes) EXPECT_EQ(testes::ler(pasta / n), std::vector<std::uint8_t>{9}) << n;
  }
}

TEST(Receptor, nomes_longos_cabem_no_parcial_e_chegam_inteiros) {
  for (bool em_memoria : {false, true}) {
    PastaTemporaria pasta;
    // The "é" takes two bytes in UTF-8, so the length is 251 + 2 + 2. The partial name adds a
    // leading dot and ".123456789.qorparte", 20 bytes in all, and would not fit in 255 unless the
    // name inside it were shortened.
    std::string nome = std::string(251, 'x') + "é.t";  // 255 bytes
    ASSERT_EQ(nome.size(), 255u);
    auto r = Receptor::novo(pasta.caminho(), 1 << 20, em_memoria, P::Renomear);
    ASSERT_EQ(*r.ao_receber(oferta(123456789, nome, 3)), aceite(123456789));
    if (!em_memoria) {
      auto parcial = r.caminho_parcial()->filename().string();
      EXPECT_LE(parcial.size(), 255u);
      EXPECT_TRUE(parcial.ends_with(".123456789.qorparte")) << parcial;
    }
    ASSERT_TRUE(r.ao_receber(bloco(123456789, 0, {1, 2, 3})));
    ASSERT_TRUE(r.ao_receber(Mensagem{Mensagem::Fim{TransferId{123456789}, sha256(std::vector<std::uint8_t>{1, 2, 3})}}));
    auto final = r.gravar();
    ASSERT_TRUE(final) << final.error().texto();
    // Only the partial name is shortened; the delivered file has the offered name in full.
    EXPECT_EQ(pasta.nomes(), Nomes{nome});
  }
}

// The name is free at the offer and taken before the write, so Recusar has to check again in
// gravar. The failure keeps the state Concluida and the received content, which lets the caller
// try again once the name is free.
TEST(Receptor, recusar_falha_ao_gravar_quando_o_nome_apareceu) {
  PastaTemporaria pasta;
  auto r = Receptor::novo(pasta.caminho(), 1000, false, P::Recusar);
  ASSERT_EQ(receber(r, 1, "a.txt", {1}), "Concluida");
  testes::escrever(pasta / "a.txt", {7});
  auto g = r.gravar();
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().texto(), R"(já existe um arquivo chamado "a.txt" no diretório de destino)");
  EXPECT_EQ(r.estado(), EstadoReceptor::Concluida);
  EXPECT_EQ(testes::ler(pasta / "a.txt"), std::vector<std::uint8_t>{7});
  std::filesystem::remove(pasta / "a.txt");
  auto de_novo = r.gravar();
  ASSERT_TRUE(de_novo) << de_novo.error().texto();
  EXPECT_EQ(testes::ler(pasta / "a.txt"), std::vector<std::uint8_t>{1});
}

// Writing through the link would change a file elsewhere. The link itself has to be replaced by a
// regular file, whether the content comes from memory or from a partial file.
TEST(Receptor, sobrescrever_um_link_troca_o_link_e_nao_toca_o_alvo) {
  for (bool em_memoria : {false, true}) {
    PastaTemporaria pasta;
    std::filesystem::create_directory(pasta / "fora");
    testes::escrever(pasta / "fora" / "alvo", {7, 7});
    std::filesystem::create_symlink(pasta / "fora" / "alvo", pasta / "a.txt");
    auto r = Receptor::novo(pasta.caminho(), 1000, em_memoria, P::Sobrescrever);
    ASSERT_EQ(receber(r, 1, "a.txt", {1, 2}), "Concluida");
    auto g = r.gravar();
    ASSERT_TRUE(g) << g.error().texto();
    EXPECT_FALSE(std::filesystem::is_symlink(pasta / "a.txt"));
    EXPECT_EQ(testes::ler(pasta / "a.txt"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(testes::ler(pasta / "fora" / "alvo"), (std::vector<std::uint8_t>{7, 7}));
    EXPECT_EQ(pasta.nomes(), (Nomes{"a.txt", "fora"}));
  }
}

TEST(Receptor, gravar_antes_do_fim_e_depois_de_mover) {
  PastaTemporaria pasta;
  auto r = Receptor::novo(pasta.caminho(), 1000, false, P::Renomear);
  auto cedo = r.gravar();
  ASSERT_FALSE(cedo);
  EXPECT_EQ(cedo.error().texto(), "violação de protocolo: gravar chamado no estado Ocioso; só conteúdo conferido vai para o disco");
  ASSERT_EQ(*r.ao_receber(oferta(3, "a.txt", 1)), aceite(3));
  // A call to gravar in the middle of the transfer fails without ending it: the partial file stays
  // and the block after it is still accepted.
  ASSERT_FALSE(r.gravar());
  EXPECT_EQ(pasta.nomes(), Nomes{".a.txt.3.qorparte"});
  ASSERT_TRUE(r.ao_receber(bloco(3, 0, {5})));
  ASSERT_TRUE(r.ao_receber(Mensagem{Mensagem::Fim{TransferId{3}, sha256(std::vector<std::uint8_t>{5})}}));
  ASSERT_TRUE(r.gravar());
  EXPECT_EQ(r.caminho_parcial(), std::nullopt);
  // Another reception now takes the old partial name; it is not ours any more.
  auto outro = Receptor::novo(pasta.caminho(), 1000, false, P::Renomear);
  ASSERT_EQ(*outro.ao_receber(oferta(3, "a.txt", 1)), aceite(3));
  // The file is there again, but it belongs to the other receiver. The error names the old path as
  // missing, and neither this call nor encerrar below may move or delete what is now at that path.
  auto segunda = r.gravar();
  ASSERT_FALSE(segunda);
  EXPECT_EQ(segunda.error().texto(),
            "falha ao gravar " + qor::entre_aspas((pasta / ".a.txt.3.qorparte").string()) +
                ": No such file or directory (os error 2)");
  r.encerrar();
  EXPECT_EQ(pasta.nomes(), (Nomes{".a.txt.3.qorparte", "a.txt"}));
}

TEST(Receptor, parcial_cresce_bloco_a_bloco_e_encerrar_o_apaga) {
  PastaTemporaria pasta;
  auto r = Receptor::novo(pasta.caminho(), 1 << 20, false, P::Renomear);
  auto bytes = testes::conteudo(40000);
  ASSERT_EQ(*r.ao_receber(oferta(8, "v.bin", bytes.size())), aceite(8));
  // Copies the path while the transfer runs, for reading the file from outside as it grows.
  auto parcial = *r.caminho_parcial();
  EXPECT_EQ(std::filesystem::file_size(parcial), 0u) << "the reservation does not show in the size";
  ASSERT_TRUE(r.ao_receber(bloco(8, 0, {bytes.begin(), bytes.begin() + 16384})));
  // A reader of the growing file sees the block at once.
  auto visto = testes::ler(parcial);
  EXPECT_EQ(visto, (std::vector<std::uint8_t>{bytes.begin(), bytes.begin() + 16384}));
  EXPECT_EQ(r.transferencia()->recebidos, 16384u);
  EXPECT_EQ(r.transferencia()->proximo_indice, 1u);
  r.encerrar();
  // The second call checks that ending twice is harmless.
  r.encerrar();
  EXPECT_EQ(r.estado(), EstadoReceptor::Encerrada);
  EXPECT_EQ(pasta.nomes(), Nomes{});
}

TEST(Receptor, conteudo_vazio_vira_arquivo_vazio) {
  for (bool em_memoria : {false, true}) {
    PastaTemporaria pasta;
    // A limit of 0 still admits an offer of 0 bytes, as a size equal to the limit is accepted. No
    // block is sent, so gravar has to produce the file without any write having come before.
    auto r = Receptor::novo(pasta.caminho(), 0, em_memoria, P::Renomear);
    ASSERT_EQ(receber(r, 1, "vazio", {}), "Concluida");
    auto g = r.gravar();
    ASSERT_TRUE(g) << g.error().texto();
    EXPECT_EQ(std::filesystem::file_size(*g), 0u);
    EXPECT_EQ(pasta.nomes(), Nomes{"vazio"});
  }
}

// A folder that cannot take the partial file gives the sender a refusal, Rejeitada, and not an
// error to the caller; the receiver stays Ocioso.
TEST(Receptor, pasta_de_destino_ausente_rejeita) {
  PastaTemporaria pasta;
  auto r = Receptor::novo(pasta / "nao-existe", 1000, false, P::Recusar);
  EXPECT_EQ(*r.ao_receber(oferta(1, "a", 1)), recusa(1, {MotivoRecusa::Rejeitada{}}));
  EXPECT_EQ(r.estado(), EstadoReceptor::Ocioso);
}

// A file-size limit on this process stands in for a full disk under a block
// write (the reservation, made with the size kept, is not bound by it).
class LimiteDeArquivo {
 public:
  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored the
  // write fails with EFBIG instead, which is the error the test needs to see.
  explicit LimiteDeArquivo(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &antes_);
    rlimit novo = antes_;
    // Lowers only the soft limit. The hard limit stays as it was, so the destructor can raise the
    // soft one again without special rights.
    novo.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &novo), 0);
  }
  // Without this, later tests in the same process would write under the small limit.
  ~LimiteDeArquivo() { ::setrlimit(RLIMIT_FSIZE, &antes_); }

 private:
  rlimit antes_{};
};

TEST(Receptor, bloco_que_nao_se_grava_encerra_com_o_caminho_do_parcial) {
  PastaTemporaria pasta;
  auto r = Receptor::novo(pasta.caminho(), 1 << 30, false, P::Renomear);
  ASSERT_EQ(*r.ao_receber(oferta(2, "a.bin", 40000)), aceite(2));
  // Taken before the failure, because the ending receiver deletes the file whose path the error
  // text must name.
  auto parcial = *r.caminho_parcial();
  // Block 0 fills the file to exactly 16384 bytes and still fits. Block 1 starts at that offset,
  // so not one byte of it can be written.
  LimiteDeArquivo limite(16384);
  ASSERT_TRUE(r.ao_receber(bloco(2, 0, std::vector<std::uint8_t>(16384))));
  auto e = r.ao_receber(bloco(2, 1, std::vector<std::uint8_t>(16384)));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().texto(), "falha ao gravar " + qor::entre_aspas(parcial.string()) + ": File too large (os error 27)");
  EXPECT_EQ(r.estado(), EstadoReceptor::Encerrada);
  EXPECT_EQ(pasta.nomes(), Nomes{});
}

TEST(Receptor, politica_de_um_byte) {
  EXPECT_EQ(politica_de_byte(0), P::Recusar);
  EXPECT_EQ(politica_de_byte(1), P::Sobrescrever);
  // A byte other than 0 or 1, sampled here by 2, 3 and 255, falls back to Renomear, which neither
  // refuses the file nor overwrites one.
  for (int b : {2, 3, 255}) EXPECT_EQ(politica_de_byte(static_cast<std::uint8_t>(b)), P::Renomear);
}

}  // namespace
}  // namespace qor::files
