// Both ends of a transfer talking through the control channel's encoding,
// with real files on both sides.
#include <gtest/gtest.h>

#include <functional>

#include "qor-control/controle.hpp"
#include "qor-files/receptor.hpp"
#include "qor-files/remetente.hpp"
#include "qor-files/resumo.hpp"
#include "qor-files/testes/pasta_temporaria.hpp"

namespace qor::files {
namespace {

using control::Controle;
using testes::PastaTemporaria;

// The message as the other side reads it off the channel.
Mensagem pelo_canal(const Mensagem& m) {
  // Encoding and decoding again makes each transfer test cover the wire format as well: a field
  // lost on the way would reach the other end changed. std::get throws if the decoded message is
  // not an Arquivo.
  auto texto = Controle{Controle::Arquivo{m}}.codificar();
  EXPECT_TRUE(texto) << texto.error().texto();
  auto lido = Controle::decodificar(*texto);
  EXPECT_TRUE(lido) << lido.error().texto();
  return std::get<Controle::Arquivo>(lido->v).mensagem;
}

// Used on the source bytes and on the file read back from disk, so the comparison does not depend
// on the hash exchanged in the transfer.
HashConteudo sha256(const std::vector<std::uint8_t>& bytes) {
  Resumo r;
  r.atualizar(bytes);
  return r.finalizar();
}

// Drives one transfer to its end; the receiver's error text, if any.
std::optional<std::string> transferir(Remetente& remetente, Receptor& receptor,
                                      const std::function<void(Mensagem&)>& no_caminho = {}) {
  // The offer must get an immediate answer; an error and a missing answer are both reported as the
  // same fixed text.
  auto resposta = receptor.ao_receber(pelo_canal(remetente.oferta()));
  if (!resposta || !*resposta) return "oferta sem resposta";
  if (auto r = remetente.ao_receber(pelo_canal(**resposta)); !r) return r.error().texto();
  while (auto m = remetente.proxima()) {
    auto chegou = pelo_canal(*m);
    // The hook runs after decoding, so it alters what the receiver sees without disturbing the
    // encoding.
    if (no_caminho) no_caminho(chegou);
    auto r = receptor.ao_receber(chegou);
    if (!r) return r.error().texto();
    // The receiver need not answer every message; when it does, the answer goes back through the
    // channel before the next block is pulled.
    if (*r) {
      auto ok = remetente.ao_receber(pelo_canal(**r));
      if (!ok) return ok.error().texto();
    }
  }
  return std::nullopt;
}

TEST(Transferencia, arquivos_chegam_com_o_mesmo_sha256) {
  // Covers no block, exactly one, one plus a single byte, and 5 MiB, which is 320 full blocks.
  for (std::size_t tamanho : {std::size_t{0}, std::size_t{16384}, std::size_t{16385}, std::size_t{5} << 20}) {
    PastaTemporaria origem, destino;
    auto bytes = testes::conteudo(tamanho);
    auto caminho = origem / ("dados " + std::to_string(tamanho) + ".bin");
    testes::escrever(caminho, bytes);
    auto remetente = Remetente::de_arquivo(TransferId{77}, caminho);
    ASSERT_TRUE(remetente) << remetente.error().texto();
    auto receptor = Receptor::novo(destino.caminho(), std::uint64_t{1} << 30, false, PoliticaDeNomeExistente::Recusar);
    auto erro = transferir(*remetente, receptor);
    // The streamed text is evaluated only when the assertion fails, which is when erro holds a
    // value.
    ASSERT_EQ(erro, std::nullopt) << *erro;
    EXPECT_EQ(remetente->estado().tipo, EstadoRemetente::Tipo::Concluida);
    auto final = receptor.gravar();
    ASSERT_TRUE(final) << final.error().texto();
    EXPECT_EQ(*final, destino / caminho.filename().string());
    EXPECT_EQ(sha256(testes::ler(*final)), sha256(bytes)) << tamanho;
    // The folder must hold the final name alone, with no partial file beside it.
    EXPECT_EQ(destino.nomes(), std::vector<std::string>{caminho.filename().string()});
  }
}

TEST(Transferencia, um_byte_trocado_no_caminho_nao_deixa_nada) {
  // Runs the same corruption with the receiver's em_memoria flag off and on; neither way may leave
  // a file.
  for (bool em_memoria : {false, true}) {
    PastaTemporaria origem, destino;
    testes::escrever(origem / "a.bin", testes::conteudo(40000));
    auto remetente = Remetente::de_arquivo(TransferId{3}, origem / "a.bin");
    ASSERT_TRUE(remetente);
    auto receptor = Receptor::novo(destino.caminho(), 1 << 20, em_memoria, PoliticaDeNomeExistente::Renomear);
    auto erro = transferir(*remetente, receptor, [](Mensagem& m) {
      // Flips one bit of byte 16384 + 100 = 16484 of the content. Every length stays the same, so
      // only the hash in Fim can reveal the change.
      if (auto* b = std::get_if<Mensagem::Bloco>(&m.v); b && b->indice == 1) b->dados.bytes[100] ^= 1;
    });
    ASSERT_TRUE(erro);
    EXPECT_TRUE(erro->starts_with("conteúdo recebido não confere com o hash anunciado")) << *erro;
    EXPECT_EQ(receptor.estado(), EstadoReceptor::Encerrada);
    // A receiver that has ended must refuse to write, even if the caller ignores the earlier
    // error.
    EXPECT_FALSE(receptor.gravar());
    EXPECT_EQ(destino.nomes(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qor::files
