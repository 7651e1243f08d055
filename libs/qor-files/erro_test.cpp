#include "qor-files/erro.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace qor::files {
namespace {

using namespace std::literals;
using E = ErroTransferencia;

HashConteudo hash_de(std::uint8_t b) {
  HashConteudo h;
  h.bytes.fill(b);
  return h;
}

std::string repetir(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(ErroTransferencia, textos) {
  const std::pair<ErroTransferencia, std::string> casos[] = {
      {E{E::NomeRecusado{nome::validar("a?b").error()}},
       R"(nome de arquivo recusado: nome de arquivo contém caractere proibido '?': "a?b")"},
      {E{E::AcimaDoLimite{2048, 1024}}, "arquivo tem 2048 bytes, acima do limite de 1024 configurado para recebimento"},
      {E{E::ArquivoJaExiste{"relatório \"final\".pdf"}},
       R"(já existe um arquivo chamado "relatório \"final\".pdf" no diretório de destino)"},
      {E{E::HashDivergente{hash_de(0xab).hex(), hash_de(0x01).hex()}},
       "conteúdo recebido não confere com o hash anunciado \u2014 esperado " + repetir("ab", 32) + ", calculado " +
           repetir("01", 32) + "; o arquivo foi descartado"},
      {E{E::RecusadaPeloOutroLado{MotivoRecusa{MotivoRecusa::Ocupado{}}}},
       "o outro lado recusou a transferência: Ocupado"},
      {E{E::RecusadaPeloOutroLado{MotivoRecusa{MotivoRecusa::NomeInvalido{"nome de arquivo vazio"}}}},
       R"(o outro lado recusou a transferência: NomeInvalido { detalhe: "nome de arquivo vazio" })"},
      {E{E::RecusadaPeloOutroLado{MotivoRecusa{MotivoRecusa::GrandeDemais{1024}}}},
       "o outro lado recusou a transferência: GrandeDemais { limite: 1024 }"},
      {E{E::CanceladaPeloOutroLado{"cancelado por quem compartilha a tela"}},
       "transferência cancelada: cancelado por quem compartilha a tela"},
      {E{E::ErroDoOutroLado{"disco cheio"}}, "o outro lado relatou erro: disco cheio"},
      {violacao("bloco sem oferta"), "violação de protocolo: bloco sem oferta"},
      {E{E::TransferenciaDesconhecida{TransferId{9}, TransferId{4}}},
       "mensagem para transferência desconhecida TransferId(9) (esperada TransferId(4))"},
      {E{E::FalhaAoGravar{R"(C:\Users\ana\Downloads\a.txt)", ErroDeES::do_sistema(ENOSPC)}},
       R"(falha ao gravar "C:\\Users\\ana\\Downloads\\a.txt": No space left on device (os error 28))"},
      {E{E::FalhaAoLer{"/tmp/x", ErroDeES::proprio(kLeituraCurta)}},
       R"(falha ao ler "/tmp/x": failed to fill whole buffer)"},
  };
  for (const auto& [erro, texto] : casos) EXPECT_EQ(erro.texto(), texto);
}

TEST(ErroTransferencia, vira_a_mensagem_de_erro_com_o_seu_texto) {
  auto erro = ErroTransferencia{ErroTransferencia::ErroDoOutroLado{"x"}};
  EXPECT_EQ(mensagem_de_erro(TransferId{5}, erro), (Mensagem{Mensagem::Erro{TransferId{5}, "o outro lado relatou erro: x"}}));
}

TEST(Mensagem, formas_de_depuracao_das_mensagens) {
  const std::pair<Mensagem, std::string> casos[] = {
      {Mensagem{Mensagem::Aceite{TransferId{7}}}, "Aceite { id: TransferId(7) }"},
      {Mensagem{Mensagem::Recusa{TransferId{7}, {MotivoRecusa::GrandeDemais{1024}}}},
       "Recusa { id: TransferId(7), motivo: GrandeDemais { limite: 1024 } }"},
      {Mensagem{Mensagem::Oferta{TransferId{1}, std::string("a\0b\u202e.txt"sv), 3, std::nullopt, std::nullopt}},
       R"(Oferta { id: TransferId(1), nome: "a\0b\u{202e}.txt", tamanho: 3, hash: None, clipboard: None })"},
      {Mensagem{Mensagem::Oferta{TransferId{2}, "f", 0, std::nullopt, MarcaClipboard{3, 2, 0}}},
       R"(Oferta { id: TransferId(2), nome: "f", tamanho: 0, hash: None, clipboard: Some(MarcaClipboard { grupo: 3, total: 2, indice: 0 }) })"},
      {Mensagem{Mensagem::Bloco{TransferId{3}, 1, {{1, 255}}}}, "Bloco { id: TransferId(3), indice: 1, dados: [1, 255] }"},
  };
  for (const auto& [m, forma] : casos) EXPECT_EQ(depuracao(m), forma);
}

}  // namespace
}  // namespace qor::files
