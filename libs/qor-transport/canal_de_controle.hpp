#pragma once
// The authenticated control channel a session talks over, whatever the
// transport underneath (QUIC or WebRTC). Messages are opaque bytes of at most
// 8 MiB.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-transport/erro_de_transporte.hpp"

namespace qor::transport {

inline constexpr std::size_t kTetoDaMensagem = 8388608;

class CanalDeControle {
 public:
  virtual ~CanalDeControle() = default;
  // The implementation's name only; nothing of its state (above all not the key).
  virtual std::string depuracao() const = 0;
  // Several tasks may send at once; each message arrives whole.
  virtual boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(std::vector<std::uint8_t> mensagem) = 0;
  // The next message, or nothing once the channel has ended and every message
  // received before the end has been taken. One reader at a time.
  virtual boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> receber() = 0;
  // Bytes handed to `enviar` and not yet taken by the transport.
  virtual std::uint64_t bytes_pendentes() const = 0;
};

}  // namespace qor::transport
