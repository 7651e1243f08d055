#pragma once
// What a hosting process keeps across a lost signalling connection to ask the
// server for its session back: the resume token the server issued, the
// session and the transports it was accepted with. It exists only with a
// token.
#include <cstdint>
#include <vector>

#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-proto/texto_secreto.hpp"

namespace qor::app {

struct PasseDeRetomada {
  proto::TextoSecreto token;
  std::uint64_t sessao = 0;
  std::vector<proto::TransportKind> transportes;
};

}  // namespace qor::app
