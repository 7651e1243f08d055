#include "qor-host/clipboard_com/objeto_de_dados.hpp"

#include "qor-host/clipboard_com/descritor_de_grupo.hpp"

namespace qor::host {

std::shared_ptr<ObjetoDeDados> ObjetoDeDados::novo(std::vector<control::ArquivoOfertado> arquivos,
                                                   ProvedorDeConteudo provedor, std::chrono::milliseconds espera) {
  return std::shared_ptr<ObjetoDeDados>(new ObjetoDeDados(std::move(arquivos), std::move(provedor), espera));
}

std::vector<FormatoEtc> ObjetoDeDados::formatos() const {
  std::vector<FormatoEtc> f{{registrar_formato(kDescritorDeGrupo), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                            {registrar_formato(kEfeitoPreferido), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
  auto conteudo = registrar_formato(kConteudoDoArquivo);
  for (std::size_t i = 0; i < arquivos_.size(); ++i)
    f.push_back({conteudo, nullptr, DVASPECT_CONTENT, static_cast<std::int32_t>(i), TYMED_ISTREAM});
  return f;
}

std::optional<std::filesystem::path> ObjetoDeDados::caminho_recebido(std::uint32_t indice) const {
  std::shared_ptr<ConteudoVirtual> conteudo;
  {
    std::lock_guard g(trava_);
    if (indice >= pedidos_.size()) return std::nullopt;
    conteudo = pedidos_[indice];
  }
  if (!conteudo) return std::nullopt;
  auto estado = conteudo->estado();
  if (auto* c = std::get_if<Completo>(&estado)) return c->caminho;
  return std::nullopt;
}

HResult ObjetoDeDados::GetCanonicalFormatEtc(const FormatoEtc*, FormatoEtc* saida) const {
  if (saida) *saida = FormatoEtc{0, nullptr, 0, 0, 0};
  return DATA_S_SAMEFORMATETC;
}

HResult ObjetoDeDados::QueryGetData(const FormatoEtc* f) const {
  if (!f) return DV_E_FORMATETC;
  if (f->cfFormat == registrar_formato(kConteudoDoArquivo)) return (f->tymed & TYMED_ISTREAM) ? S_OK : DV_E_TYMED;
  bool global = f->cfFormat == registrar_formato(kDescritorDeGrupo) || f->cfFormat == registrar_formato(kEfeitoPreferido);
  return global && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
}

HResult ObjetoDeDados::EnumFormatEtc(std::uint32_t direcao, std::shared_ptr<EnumeradorDeFormatos>* saida) const {
  if (direcao != DATADIR_GET) return E_NOTIMPL;
  if (!saida) return E_POINTER;
  *saida = EnumeradorDeFormatos::novo(formatos());
  return S_OK;
}

HResult ObjetoDeDados::GetData(const FormatoEtc* f, MeioDeArmazenamento* meio) {
  if (!f || !meio) return f ? E_POINTER : DV_E_FORMATETC;
  if (f->cfFormat == registrar_formato(kDescritorDeGrupo) && (f->tymed & TYMED_HGLOBAL)) {
    *meio = {TYMED_HGLOBAL, descritor_de_grupo(arquivos_), nullptr};
    return S_OK;
  }
  if (f->cfFormat == registrar_formato(kEfeitoPreferido) && (f->tymed & TYMED_HGLOBAL)) {
    std::vector<std::byte> efeito(4);
    efeito[0] = static_cast<std::byte>(kEfeitoCopiarELigar);
    *meio = {TYMED_HGLOBAL, std::move(efeito), nullptr};
    return S_OK;
  }
  if (f->cfFormat == registrar_formato(kConteudoDoArquivo) && (f->tymed & TYMED_ISTREAM) && f->lindex >= 0) {
    std::shared_ptr<ConteudoVirtual> conteudo;
    {
      std::lock_guard g(trava_);
      auto i = static_cast<std::size_t>(f->lindex);
      if (i >= arquivos_.size()) return DV_E_FORMATETC;
      if (!pedidos_[i]) pedidos_[i] = provedor_(static_cast<std::uint32_t>(i));
      conteudo = pedidos_[i];
    }
    *meio = {TYMED_ISTREAM, {}, FluxoDeArquivo::novo(std::move(conteudo), espera_)};
    return S_OK;
  }
  return DV_E_FORMATETC;
}

}  // namespace qor::host
