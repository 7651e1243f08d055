#include "qor-session/clipboard/clipboard_error.hpp"

#include <fmt/format.h>

namespace qor::session {

namespace {
template <class... F>
struct Casos : F... {
  using F::operator()...;
};
}  // namespace

std::string ClipboardError::texto() const {
  return std::visit(
      Casos{
          [](const SentidoDesligado&) -> std::string {
            return "sincronização de área de transferência está desligada neste sentido";
          },
          [](const AutomaticoDesligado&) -> std::string {
            return "sincronização automática está desligada; este conteúdo precisa ser enviado explicitamente pelo "
                   "usuário";
          },
          [](const ConteudoGrandeDemais& e) {
            return fmt::format("conteúdo de {} bytes excede o limite de {}; use transferência de arquivo", e.tamanho,
                               e.limite);
          },
          [](const ClipboardIndisponivel& e) { return fmt::format("área de transferência indisponível: {}", e.texto); },
          [](const FormatoNaoSuportado& e) {
            return fmt::format("formato de área de transferência não suportado: {}", e.texto);
          },
      },
      v);
}

}  // namespace qor::session
