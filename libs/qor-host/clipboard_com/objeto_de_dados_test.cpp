// A fake paster: a test calling the data object as a pasting program does.
#include "qor-host/clipboard_com/objeto_de_dados.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "qor-files/testes/pasta_temporaria.hpp"
#include "qor-host/clipboard_virtual/registro_de_conteudos.hpp"

namespace qor::host {
namespace {

using namespace std::chrono_literals;

struct Colado {
  RegistroDeConteudos registro = RegistroDeConteudos::novo();
  std::vector<std::uint32_t> pedidos;  // what the viewer was asked for
  std::shared_ptr<ObjetoDeDados> objeto = ObjetoDeDados::novo(
      {{"a.txt", 3}, {"b.bin", 5368709120ull}, {"c", 0}},
      [this](std::uint32_t i) {
        auto r = registro.obter_ou_criar(9, i);
        if (r.novo) pedidos.push_back(i);
        return r.conteudo;
      },
      60s);
};

FormatoEtc formato(std::string_view nome, std::uint32_t tymed, std::int32_t lindex = -1) {
  return {registrar_formato(nome), nullptr, DVASPECT_CONTENT, lindex, tymed};
}

TEST(ObjetoDeDados, CincoFormatosEmOrdemParaTresArquivos) {
  Colado c;
  std::shared_ptr<EnumeradorDeFormatos> e;
  ASSERT_EQ(c.objeto->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  EXPECT_EQ(c.objeto->EnumFormatEtc(2, &e), E_NOTIMPL);
  std::array<FormatoEtc, 10> f{};
  std::uint32_t n = 0;
  EXPECT_EQ(e->Next(10, f.data(), &n), S_FALSE);
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(f[0], formato("FileGroupDescriptorW", TYMED_HGLOBAL));
  EXPECT_EQ(f[1], formato("Preferred DropEffect", TYMED_HGLOBAL));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f[2 + i], formato("FileContents", TYMED_ISTREAM, i));
  EXPECT_EQ(e->Next(10, f.data(), &n), S_FALSE);
  EXPECT_EQ(n, 0u);
}

TEST(ObjetoDeDados, PerguntasEPedidosQueNaoServem) {
  Colado c;
  struct Caso {
    const char* nome;
    FormatoEtc f;
    HResult consulta, pedido;
  };
  const Caso casos[] = {
      {"contents as memory", formato("FileContents", TYMED_HGLOBAL, 0), DV_E_TYMED, DV_E_FORMATETC},
      {"descriptor as stream", formato("FileGroupDescriptorW", TYMED_ISTREAM), DV_E_FORMATETC, DV_E_FORMATETC},
      {"effect as stream", formato("Preferred DropEffect", TYMED_ISTREAM), DV_E_FORMATETC, DV_E_FORMATETC},
      {"index past the files", formato("FileContents", TYMED_ISTREAM, 3), S_OK, DV_E_FORMATETC},
      {"negative index", formato("FileContents", TYMED_ISTREAM, -1), S_OK, DV_E_FORMATETC},
      {"unknown format", formato("CF_OUTRO", TYMED_HGLOBAL), DV_E_FORMATETC, DV_E_FORMATETC},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    MeioDeArmazenamento m;
    EXPECT_EQ(c.objeto->QueryGetData(&k.f), k.consulta);
    EXPECT_EQ(c.objeto->GetData(&k.f, &m), k.pedido);
  }
  EXPECT_EQ(c.objeto->QueryGetData(nullptr), DV_E_FORMATETC);
  EXPECT_TRUE(c.pedidos.empty()) << "no refused request may ask the viewer for a file";
}

TEST(ObjetoDeDados, ColaOsArquivosPedindoCadaUmUmaVez) {
  files::testes::PastaTemporaria pasta;
  Colado c;
  MeioDeArmazenamento m;
  auto f = formato("FileGroupDescriptorW", TYMED_HGLOBAL);
  ASSERT_EQ(c.objeto->GetData(&f, &m), S_OK);
  EXPECT_EQ(m.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(m.hglobal.size(), 4 + 3 * 592u);
  auto efeito = formato("Preferred DropEffect", TYMED_HGLOBAL);
  ASSERT_EQ(c.objeto->GetData(&efeito, &m), S_OK);
  EXPECT_EQ(m.hglobal, (std::vector<std::byte>{std::byte{5}, {}, {}, {}}));

  auto arquivo0 = formato("FileContents", TYMED_ISTREAM, 0);
  MeioDeArmazenamento s1, s2;
  ASSERT_EQ(c.objeto->GetData(&arquivo0, &s1), S_OK);
  ASSERT_EQ(c.objeto->GetData(&arquivo0, &s2), S_OK);
  EXPECT_EQ(c.pedidos, (std::vector<std::uint32_t>{0}));
  ASSERT_TRUE(s1.fluxo && s2.fluxo);
  EXPECT_NE(s1.fluxo, s2.fluxo);

  std::ofstream(pasta / "a.txt", std::ios::binary) << "abc";
  c.registro.obter(9, 0)->completo(pasta / "a.txt", 3);
  for (auto* s : {&s1, &s2}) {  // each stream starts again from the first byte
    std::array<char, 16> buf{};
    std::uint32_t n = 0;
    EXPECT_EQ(s->fluxo->Read(buf.data(), buf.size(), &n), S_FALSE);
    EXPECT_EQ(std::string(buf.data(), n), "abc");
  }
  // The slot keeps the content even when the registry lets go of it.
  c.registro.remover_grupo(9);
  MeioDeArmazenamento s3;
  ASSERT_EQ(c.objeto->GetData(&arquivo0, &s3), S_OK);
  EXPECT_EQ(c.pedidos, (std::vector<std::uint32_t>{0}));
}

TEST(ObjetoDeDados, SemArquivosODescritorTemContagemZero) {
  auto objeto = ObjetoDeDados::novo({}, [](std::uint32_t) { return ConteudoVirtual::novo(); });
  MeioDeArmazenamento m;
  auto f = formato("FileGroupDescriptorW", TYMED_HGLOBAL);
  ASSERT_EQ(objeto->GetData(&f, &m), S_OK);
  ASSERT_EQ(m.hglobal.size(), 4 + 592u);
  EXPECT_EQ(m.hglobal[0], std::byte{0});
}

}  // namespace
}  // namespace qor::host
