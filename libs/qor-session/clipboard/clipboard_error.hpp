#pragma once
// The one error of clipboard synchronisation and of the machine's clipboard:
// a refusal of the rules (a mode, a size) or an unusable local clipboard.
#include <cstdint>
#include <string>
#include <variant>

namespace qor::session {

struct ClipboardError {
  struct SentidoDesligado {
    friend bool operator==(const SentidoDesligado&, const SentidoDesligado&) = default;
  };
  struct AutomaticoDesligado {
    friend bool operator==(const AutomaticoDesligado&, const AutomaticoDesligado&) = default;
  };
  struct ConteudoGrandeDemais {
    std::uint64_t tamanho = 0;
    std::uint64_t limite = 0;
    friend bool operator==(const ConteudoGrandeDemais&, const ConteudoGrandeDemais&) = default;
  };
  struct ClipboardIndisponivel {
    std::string texto;
    friend bool operator==(const ClipboardIndisponivel&, const ClipboardIndisponivel&) = default;
  };
  struct FormatoNaoSuportado {
    std::string texto;
    friend bool operator==(const FormatoNaoSuportado&, const FormatoNaoSuportado&) = default;
  };
  std::variant<SentidoDesligado, AutomaticoDesligado, ConteudoGrandeDemais, ClipboardIndisponivel,
               FormatoNaoSuportado>
      v;

  static ClipboardError indisponivel(std::string texto) { return {ClipboardIndisponivel{std::move(texto)}}; }

  std::string texto() const;
  friend bool operator==(const ClipboardError&, const ClipboardError&) = default;
};

}  // namespace qor::session
