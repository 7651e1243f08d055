// Identity, interfaces and references of the three clipboard objects, and
// the methods a pasting program may call that have nothing to give.
#include "qor-host/clipboard_com/objeto_com.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "qor-host/clipboard_com/objeto_de_dados.hpp"

namespace qor::host {
namespace {

using I = Interface;

struct Objetos {
  std::shared_ptr<bool> vivo = std::make_shared<bool>(true);  // held by the provider
  std::shared_ptr<ObjetoDeDados> dados = ObjetoDeDados::novo(
      {{"a", 1}}, [v = vivo](std::uint32_t) { return ConteudoVirtual::novo(); });
  std::shared_ptr<FluxoDeArquivo> fluxo = FluxoDeArquivo::novo(ConteudoVirtual::novo());
  std::shared_ptr<EnumeradorDeFormatos> enumerador = EnumeradorDeFormatos::novo({});
};

TEST(ObjetoCom, CadaObjetoRespondeSuasInterfacesComEleMesmo) {
  Objetos o;
  struct Caso {
    const char* nome;
    std::shared_ptr<ObjetoCom> objeto;
    std::vector<I> proprias;
  };
  const Caso casos[] = {
      {"data object", o.dados, {I::IDataObject}},
      {"stream", o.fluxo, {I::IStream, I::ISequentialStream}},
      {"enumerator", o.enumerador, {I::IEnumFORMATETC}},
  };
  const I todas[] = {I::IDataObject, I::IStream, I::ISequentialStream, I::IEnumFORMATETC};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto respondidas = c.proprias;
    respondidas.push_back(I::IUnknown);
    respondidas.push_back(I::IAgileObject);
    for (I iid : respondidas) {
      std::shared_ptr<ObjetoCom> r;
      EXPECT_EQ(c.objeto->QueryInterface(&iid, &r), S_OK);
      EXPECT_EQ(r, c.objeto);
    }
    for (I iid : todas) {
      if (std::find(c.proprias.begin(), c.proprias.end(), iid) != c.proprias.end()) continue;
      std::shared_ptr<ObjetoCom> r = c.objeto;
      EXPECT_EQ(c.objeto->QueryInterface(&iid, &r), E_NOINTERFACE);
      EXPECT_FALSE(r);
    }
    const I persist = I::IPersist;
    std::shared_ptr<ObjetoCom> r = c.objeto;
    EXPECT_EQ(c.objeto->QueryInterface(&persist, &r), E_NOINTERFACE);
    EXPECT_FALSE(r);
    EXPECT_EQ(c.objeto->QueryInterface(nullptr, &r), E_POINTER);
    EXPECT_EQ(c.objeto->QueryInterface(&persist, nullptr), E_POINTER);

    // The marshaler hands out the object itself and answers for it.
    const I marshal = I::IMarshal, unknown = I::IUnknown;
    std::shared_ptr<ObjetoCom> m, identidade;
    ASSERT_EQ(c.objeto->QueryInterface(&marshal, &m), S_OK);
    auto* livre = dynamic_cast<MarshalerLivre*>(m.get());
    ASSERT_TRUE(livre);
    EXPECT_EQ(livre->desempacotar(), c.objeto);
    EXPECT_EQ(m->QueryInterface(&unknown, &identidade), S_OK);
    EXPECT_EQ(identidade, c.objeto);
  }
}

TEST(ObjetoCom, AddRefEReleaseContamEOUltimoReleaseLiberaOQueOObjetoGuarda) {
  Objetos o;
  std::weak_ptr<bool> vivo = o.vivo;
  o.vivo.reset();
  ObjetoDeDados* cru = o.dados.get();
  EXPECT_EQ(cru->AddRef(), 2u);
  EXPECT_EQ(cru->AddRef(), 3u);
  o.dados.reset();
  EXPECT_EQ(cru->Release(), 1u);
  EXPECT_FALSE(vivo.expired());
  EXPECT_EQ(cru->Release(), 0u);
  EXPECT_TRUE(vivo.expired()) << "the provider outlived the last reference";
}

TEST(ObjetoCom, OQueNaoHaParaDar) {
  Objetos o;
  EstatisticaDoFluxo st;
  std::memset(static_cast<void*>(&st), 0xAB, sizeof st);
  EXPECT_EQ(o.fluxo->Stat(nullptr, 0), E_POINTER);
  EXPECT_EQ(o.fluxo->Stat(&st, 1), S_OK);
  EXPECT_EQ(st.pwcsName, nullptr);
  EXPECT_EQ(st.type, 0u);
  EXPECT_EQ(st.cbSize, 0u);
  EXPECT_EQ(st.grfStateBits, 0u);

  std::uint64_t u = 0;
  EXPECT_EQ(o.fluxo->Write("x", 1, nullptr), E_NOTIMPL);
  EXPECT_EQ(o.fluxo->Seek(0, 0, &u), E_NOTIMPL);
  EXPECT_EQ(o.fluxo->SetSize(1), E_NOTIMPL);
  EXPECT_EQ(o.fluxo->CopyTo(nullptr, 1, &u, &u), E_NOTIMPL);
  EXPECT_EQ(o.fluxo->Commit(0), E_NOTIMPL);
  EXPECT_EQ(o.fluxo->Revert(), E_NOTIMPL);
  EXPECT_EQ(o.fluxo->LockRegion(0, 1, 0), E_NOTIMPL);
  EXPECT_EQ(o.fluxo->UnlockRegion(0, 1, 0), E_NOTIMPL);
  EXPECT_EQ(o.fluxo->Clone(nullptr), E_NOTIMPL);

  FormatoEtc entrada{registrar_formato(kDescritorDeGrupo), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FormatoEtc saida = entrada;
  saida.ptd = &saida;
  EXPECT_EQ(o.dados->GetCanonicalFormatEtc(&entrada, &saida), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(saida, (FormatoEtc{0, nullptr, 0, 0, 0}));
  EXPECT_EQ(o.dados->GetCanonicalFormatEtc(&entrada, nullptr), DATA_S_SAMEFORMATETC);
  std::uint32_t conexao = 0;
  EXPECT_EQ(o.dados->DAdvise(&entrada, 0, nullptr, &conexao), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(o.dados->DUnadvise(conexao), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(o.dados->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(o.dados->GetDataHere(&entrada, nullptr), E_NOTIMPL);
  EXPECT_EQ(o.dados->SetData(&entrada, nullptr, false), E_NOTIMPL);
}

}  // namespace
}  // namespace qor::host
