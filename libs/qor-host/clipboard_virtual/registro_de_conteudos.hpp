#pragma once
// The host session's virtual files by (group, index in the group). Shared by
// the session and the content provider of the current offer. Lock order:
// registry before a content; nothing takes the registry while holding a
// content.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "qor-host/arquivos.hpp"
#include "qor-host/clipboard_virtual/conteudo_virtual.hpp"

namespace qor::host {

inline constexpr const char* kClipboardSubstituido = "o clipboard foi substituído";

struct ConteudoObtido {
  std::shared_ptr<ConteudoVirtual> conteudo;
  bool novo = false;
};

class RegistroDeConteudos {
 public:
  static RegistroDeConteudos novo() { return RegistroDeConteudos(); }

  // The content for the key, or a new one in Aguardando; the caller asks
  // the viewer for the file only when `novo` is true.
  ConteudoObtido obter_ou_criar(std::uint64_t grupo, std::uint32_t indice) const;
  std::shared_ptr<ConteudoVirtual> obter(std::uint64_t grupo, std::uint32_t indice) const;
  // Drops the group's entries and fails each, even a complete one: its
  // readers must not go on serving a clipboard that is no longer there.
  void remover_grupo(std::uint64_t grupo) const;
  // Before a new group is announced: every other group goes.
  void substituir_grupo(std::uint64_t grupo_novo) const;
  // Applies the host file transfer's report for a marked file, when the
  // registry still holds its content.
  void aplicar(const Relato& relato) const;

 private:
  RegistroDeConteudos() : estado_(std::make_shared<Estado>()) {}
  using Chave = std::pair<std::uint64_t, std::uint32_t>;
  struct Estado {
    std::mutex trava;
    std::map<Chave, std::shared_ptr<ConteudoVirtual>> conteudos;
  };
  std::shared_ptr<Estado> estado_;
};

}  // namespace qor::host
