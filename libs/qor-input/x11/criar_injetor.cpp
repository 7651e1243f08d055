#include "qor-input/injetor.hpp"
#include "qor-input/registros/injetor_de_registros.hpp"
#include "qor-input/x11/injetor_x11.hpp"

namespace qor::input {

std::expected<std::unique_ptr<Injetor>, ErroEntrada> criar_injetor() {
  auto x11 = InjetorX11::abrir();
  if (!x11) return std::unexpected(x11.error());
  auto injetor = InjetorDeRegistros::criar(std::move(*x11));
  if (!injetor) return std::unexpected(injetor.error());
  return std::unique_ptr<Injetor>(std::move(*injetor));
}

}  // namespace qor::input
