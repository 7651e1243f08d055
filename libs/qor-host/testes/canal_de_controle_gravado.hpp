#pragma once
// A control channel in memory that keeps what the host sends, decoded, and
// can be told to fail every send from a given one on.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qor-control/controle.hpp"
#include "qor-transport/canal_de_controle.hpp"

namespace qor::host::teste {

class CanalDeControleGravado final : public transport::CanalDeControle {
 public:
  std::string depuracao() const override { return "CanalDeControleGravado"; }
  boost::asio::awaitable<std::expected<void, transport::ErroDeTransporte>> enviar(
      std::vector<std::uint8_t> mensagem) override {
    ++tentativas;
    if (tentativas > falhar_a_partir_de)
      co_return std::unexpected(transport::ErroDeTransporte(transport::erro::Quic{"conexão perdida"}));
    tamanhos.push_back(mensagem.size());
    auto c = control::Controle::decodificar(std::span<const std::uint8_t>(mensagem));
    if (c) enviadas.push_back(std::move(*c));
    co_return std::expected<void, transport::ErroDeTransporte>{};
  }
  boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> receber() override { co_return std::nullopt; }
  std::uint64_t bytes_pendentes() const override { return 0; }

  std::vector<control::Controle> enviadas;
  std::vector<std::size_t> tamanhos;
  std::size_t tentativas = 0;
  // The sends after this many fail.
  std::size_t falhar_a_partir_de = std::numeric_limits<std::size_t>::max();
};

}  // namespace qor::host::teste
