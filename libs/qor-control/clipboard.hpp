#pragma once
// One machine's clipboard sent whole to the other: a text, or files with all
// their bytes. On the control channel it rides inside "clipboard", with "seq"
// and the content's tag and field in the control object itself:
// {"t":"clipboard","seq":7,"tipo":"texto","texto":"x"}. File bytes travel as
// an array of numbers, never as text.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "qor-json/tipos.hpp"

namespace qor::control {

struct ArquivoClipboard {
  std::string nome;  // as the peer sent it; whoever makes a file of it checks it
  std::vector<std::uint8_t> dados;
  friend bool operator==(const ArquivoClipboard&, const ArquivoClipboard&) = default;
};

struct ClipboardConteudo {
  struct Texto {
    std::string texto;
    friend bool operator==(const Texto&, const Texto&) = default;
  };
  struct Arquivos {
    std::vector<ArquivoClipboard> arquivos;  // in clipboard order
    friend bool operator==(const Arquivos&, const Arquivos&) = default;
  };

  std::variant<Texto, Arquivos> v;

  friend bool operator==(const ClipboardConteudo&, const ClipboardConteudo&) = default;
};

struct ClipboardMensagem {
  std::uint64_t seq = 0;  // numbers the sending side's clipboard messages
  ClipboardConteudo conteudo;
  // The content shows as the field it is in memory, not flattened as in JSON:
  // ClipboardMensagem { seq: 7, conteudo: Texto { texto: "x" } }
  std::string depuracao() const;
  friend bool operator==(const ClipboardMensagem&, const ClipboardMensagem&) = default;
};

}  // namespace qor::control

template <>
struct qor::json::Registro<qor::control::ArquivoClipboard> {
  using T = qor::control::ArquivoClipboard;
  static constexpr std::string_view nome = "ArquivoClipboard";
  static constexpr auto campos = std::tuple{campo("nome", &T::nome), campo("dados", &T::dados)};
};

template <>
struct qor::json::Etiquetado<qor::control::ClipboardConteudo> {
  static constexpr std::string_view nome = "ClipboardConteudo";
  static constexpr std::string_view chave = "tipo";
  static constexpr std::array<std::string_view, 2> nomes = {"texto", "arquivos"};
};

template <>
struct qor::json::Registro<qor::control::ClipboardConteudo::Texto> {
  using T = qor::control::ClipboardConteudo::Texto;
  static constexpr std::string_view nome = "Texto";
  static constexpr auto campos = std::tuple{campo("texto", &T::texto)};
};

template <>
struct qor::json::Registro<qor::control::ClipboardConteudo::Arquivos> {
  using T = qor::control::ClipboardConteudo::Arquivos;
  static constexpr std::string_view nome = "Arquivos";
  static constexpr auto campos = std::tuple{campo("arquivos", &T::arquivos)};
};

// The content has no key of its own: its members stand beside "seq".
template <>
struct qor::json::Registro<qor::control::ClipboardMensagem> {
  using T = qor::control::ClipboardMensagem;
  static constexpr std::string_view nome = "ClipboardMensagem";
  static constexpr auto campos = std::tuple{campo("seq", &T::seq), campo_achatado(&T::conteudo)};
};
