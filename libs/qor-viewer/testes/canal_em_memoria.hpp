#pragma once
// For tests and benchmarks: two control channels joined in memory, what one
// sends the other receives, in order and whole. Ending either side (dropping
// it, or `encerrar`) ends the other's reception once it has taken what was
// sent before. With a clock and a delay, every send of the first end takes
// that long on that clock: a slow path whose backlog a test can watch.
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "qor-transport/canal_de_controle.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"

namespace qor::viewer::teste {

class CanalEmMemoria final : public transport::CanalDeControle {
 public:
  struct Estado;
  explicit CanalEmMemoria(std::shared_ptr<Estado> e, bool primeiro);
  ~CanalEmMemoria() override;

  std::string depuracao() const override { return "CanalEmMemoria"; }
  boost::asio::awaitable<std::expected<void, transport::ErroDeTransporte>> enviar(
      std::vector<std::uint8_t> mensagem) override;
  boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> receber() override;
  std::uint64_t bytes_pendentes() const override { return 0; }
  // Both directions end; a send after it fails.
  void encerrar();

 private:
  std::shared_ptr<Estado> e_;
  bool primeiro_;
};

struct AtrasoDoCanal {
  transport::RelogioDeEspera* relogio = nullptr;
  std::chrono::steady_clock::duration por_envio{};
};

// The first end is the viewer's, the second the host's.
std::pair<std::unique_ptr<CanalEmMemoria>, std::unique_ptr<CanalEmMemoria>> par_de_canais(
    const boost::asio::any_io_executor& ex, AtrasoDoCanal atraso = {});

}  // namespace qor::viewer::teste
