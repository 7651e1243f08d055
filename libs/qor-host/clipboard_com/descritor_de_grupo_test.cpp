#include "qor-host/clipboard_com/descritor_de_grupo.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qor::host {
namespace {

std::uint32_t u32(const std::vector<std::byte>& b, std::size_t em) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint32_t>(b.at(em + i));
  return v;
}
std::u16string nome_em(const std::vector<std::byte>& b, std::size_t descritor) {
  std::u16string s;
  for (std::size_t u = 0;; ++u) {
    std::size_t p = 4 + kTamanhoDoDescritor * descritor + 72 + 2 * u;
    auto c = static_cast<char16_t>(std::to_integer<unsigned>(b.at(p)) | (std::to_integer<unsigned>(b.at(p + 1)) << 8));
    if (c == 0) return s;
    s.push_back(c);
  }
}

TEST(DescritorDeGrupo, CadaArquivoComFlagsTamanhoENomeEORestoZero) {
  struct Caso {
    const char* nome_do_caso;
    control::ArquivoOfertado arquivo;
    std::uint32_t alto, baixo;
    std::u16string nome;
  };
  const Caso casos[] = {
      {"plain", {"a.txt", 3}, 0, 3, u"a.txt"},
      {"5 GiB", {"grande.bin", 5368709120ull}, 1, 1073741824u, u"grande.bin"},
      {"accents and a pair of surrogates", {"ação😀.txt", 0}, 0, 0, u"ação😀.txt"},
      {"300 characters cut to 259", {std::string(300, 'x'), 1}, 0, 1, std::u16string(259, u'x')},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome_do_caso);
    auto bloco = descritor_de_grupo({{"primeiro", 1}, c.arquivo});
    ASSERT_EQ(bloco.size(), 4 + 2 * kTamanhoDoDescritor);
    EXPECT_EQ(u32(bloco, 0), 2u);
    const std::size_t d = 4 + kTamanhoDoDescritor;
    EXPECT_EQ(u32(bloco, d), 0x4040u);
    EXPECT_EQ(u32(bloco, d + 64), c.alto);
    EXPECT_EQ(u32(bloco, d + 68), c.baixo);
    EXPECT_EQ(nome_em(bloco, 1), c.nome);
    EXPECT_EQ(nome_em(bloco, 0), u"primeiro");
    const std::size_t fim_do_nome = d + 72 + 2 * (c.nome.size() + 1);
    for (std::size_t i = d + 4; i < d + kTamanhoDoDescritor; ++i) {
      if ((i >= d + 64 && i < d + 72) || (i >= d + 72 && i < fim_do_nome)) continue;
      ASSERT_EQ(bloco[i], std::byte{0}) << "byte " << i - d << " of the descriptor";
    }
  }
}

TEST(DescritorDeGrupo, NenhumArquivoDaContagemZeroComLugarParaUmDescritorVazio) {
  auto bloco = descritor_de_grupo({});
  ASSERT_EQ(bloco.size(), 4 + kTamanhoDoDescritor);
  EXPECT_EQ(u32(bloco, 0), 0u);
  for (std::size_t i = 4; i < bloco.size(); ++i) ASSERT_EQ(bloco[i], std::byte{0}) << i;
}

}  // namespace
}  // namespace qor::host
