#include "qor-input/injetor.hpp"

namespace qor::input {

std::expected<std::unique_ptr<Injetor>, ErroEntrada> criar_injetor() { return std::unexpected(erro::SemBackend{}); }

}  // namespace qor::input
