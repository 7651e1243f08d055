#pragma once
// A warning that a client can provoke at will (a refused message, a refused
// connection) is thinned per client address: the first three, then every
// `cada`-th with its count, so a flood costs a few lines instead of one per
// message. The map is bounded like the rate limiter's: past about 50,000
// addresses the counts start over.
//
// Not thread-safe: the owner serialises calls.
#include <cstdint>
#include <map>
#include <optional>

#include "qor-proto/endereco.hpp"

namespace qor::signal {

class AvisosPorOrigem {
 public:
  explicit AvisosPorOrigem(std::uint64_t cada = 1000) : cada_(cada) {}

  // The address's count with this occurrence, when the line is to be logged.
  std::optional<std::uint64_t> contar(const proto::EnderecoIp& ip);

 private:
  static constexpr std::size_t kMaximoDeEnderecos = 50'000;
  std::uint64_t cada_;
  std::map<proto::EnderecoIp, std::uint64_t> contagem_;
};

}  // namespace qor::signal
