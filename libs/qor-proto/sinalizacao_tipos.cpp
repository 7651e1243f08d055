/*
 * Builds the labelled text form of a session number.
 */
#include "qor-proto/sinalizacao_tipos.hpp"

#include <fmt/format.h>

namespace qor::proto {

std::string SessionId::depuracao() const { return fmt::format("SessionId({})", valor); }

}  // namespace qor::proto
