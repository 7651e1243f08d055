#pragma once
// A token bucket per client address: a new address starts full, a bucket
// refills at `taxa_por_segundo` up to `capacidade`, and each allowed call
// takes one whole token. The map never grows past about 50,000 addresses:
// before a new one is added to a map that large, the buckets that would be
// full by now are dropped (a full bucket is what a new address gets anyway).
//
// Not thread-safe: the owner serialises calls.
#include <chrono>
#include <cstddef>
#include <map>

#include "qor-proto/endereco.hpp"

namespace qor::signal {

class LimitadorPorIp {
 public:
  using Instante = std::chrono::steady_clock::time_point;

  LimitadorPorIp(double capacidade, double taxa_por_segundo) : capacidade_(capacidade), taxa_(taxa_por_segundo) {}

  bool permitir(const proto::EnderecoIp& ip, Instante agora);
  std::size_t enderecos() const { return baldes_.size(); }

 private:
  struct Balde {
    double fichas = 0;
    Instante visto;
  };
  static constexpr std::size_t kMaximoAntesDeLimpar = 49'999;

  double fichas_em(const Balde& b, Instante agora) const;
  void descartar_cheios(Instante agora);

  double capacidade_;
  double taxa_;
  std::map<proto::EnderecoIp, Balde> baldes_;
};

}  // namespace qor::signal
