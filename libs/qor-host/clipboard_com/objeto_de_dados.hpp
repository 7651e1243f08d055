#pragma once
// The data object one viewer Ctrl+C group is announced with. A pasting
// program reads the names and sizes, the preferred effect, then one stream
// per file; the first stream for a file asks the provider for its content
// (which makes the host ask the viewer for it), later ones reuse it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qor-control/arquivo_ofertado.hpp"
#include "qor-host/clipboard_com/formatos.hpp"
#include "qor-host/clipboard_com/hresult.hpp"
#include "qor-host/clipboard_com/objeto_com.hpp"
#include "qor-host/clipboard_fluxo/enumerador_de_formatos.hpp"
#include "qor-host/clipboard_fluxo/fluxo_de_arquivo.hpp"

namespace qor::host {

// Index in the group -> the file's shared content; returns at once.
using ProvedorDeConteudo = std::function<std::shared_ptr<ConteudoVirtual>(std::uint32_t)>;

inline constexpr std::uint32_t kEfeitoCopiarELigar = 5;
inline constexpr std::uint32_t DATADIR_GET = 1;

struct MeioDeArmazenamento {
  std::uint32_t tymed = 0;
  std::vector<std::byte> hglobal;          // the caller owns it
  std::shared_ptr<FluxoDeArquivo> fluxo;   // the caller holds the only reference
};

class ObjetoDeDados final : public ObjetoCom {
 public:
  static std::shared_ptr<ObjetoDeDados> novo(std::vector<control::ArquivoOfertado> arquivos, ProvedorDeConteudo provedor,
                                             std::chrono::milliseconds espera = kEsperaDoLeitor);
  HResult GetData(const FormatoEtc* formato, MeioDeArmazenamento* meio);
  HResult QueryGetData(const FormatoEtc* formato) const;
  HResult EnumFormatEtc(std::uint32_t direcao, std::shared_ptr<EnumeradorDeFormatos>* saida) const;
  HResult GetDataHere(const FormatoEtc*, MeioDeArmazenamento*) { return E_NOTIMPL; }
  HResult SetData(const FormatoEtc*, MeioDeArmazenamento*, bool) { return E_NOTIMPL; }
  // Zeroes `saida` when given; every format is its own canonical form.
  HResult GetCanonicalFormatEtc(const FormatoEtc* entrada, FormatoEtc* saida) const;
  HResult DAdvise(const FormatoEtc*, std::uint32_t, const void*, std::uint32_t*) { return OLE_E_ADVISENOTSUPPORTED; }
  HResult DUnadvise(std::uint32_t) { return OLE_E_ADVISENOTSUPPORTED; }
  HResult EnumDAdvise(void*) { return OLE_E_ADVISENOTSUPPORTED; }
  std::vector<FormatoEtc> formatos() const;
  // Where file `indice` was staged, once a stream was asked for it and it
  // has arrived whole.
  std::optional<std::filesystem::path> caminho_recebido(std::uint32_t indice) const;

 protected:
  bool responde(Interface iid) const override { return iid == Interface::IDataObject; }

 private:
  ObjetoDeDados(std::vector<control::ArquivoOfertado> arquivos, ProvedorDeConteudo provedor,
                std::chrono::milliseconds espera)
      : arquivos_(std::move(arquivos)), provedor_(std::move(provedor)), espera_(espera), pedidos_(arquivos_.size()) {}
  const std::vector<control::ArquivoOfertado> arquivos_;
  const ProvedorDeConteudo provedor_;
  const std::chrono::milliseconds espera_;
  mutable std::mutex trava_;  // before the registry's, which the provider takes
  std::vector<std::shared_ptr<ConteudoVirtual>> pedidos_;
};

}  // namespace qor::host
