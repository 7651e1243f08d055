#pragma once
#include <cstdint>
#include <string_view>

namespace qor::transport {

// A side's role in a session: the viewer offers, the host answers.
enum class PapelDoPeer : std::uint8_t { Offerer = 0, Answerer = 1 };

constexpr std::string_view nome_do_papel(PapelDoPeer p) { return p == PapelDoPeer::Offerer ? "Offerer" : "Answerer"; }

}  // namespace qor::transport
