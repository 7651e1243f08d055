#pragma once
// The control channel's framing over a WebRTC data channel. The stack caps
// one data-channel message at 64 KiB, while control messages reach 8 MiB, so
// each message travels as one or more fragments: a flag byte (1 on the last
// fragment, 0 before it) followed by at most 16 KiB of the message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qor::transport {

inline constexpr std::size_t kMaxMensagemDeControle = 0x800000;
inline constexpr std::size_t kMaxDadosPorFragmento = 16384;

// An empty message still travels, as one fragment that is only its flag.
std::vector<std::vector<std::uint8_t>> fragmentar_controle(std::span<const std::uint8_t> mensagem);

// Rebuilds messages from fragments in arrival order. A message beyond the
// limit, or a fragment without a valid flag, is dropped whole (up to its last
// fragment), and the caller logs why.
class RemontagemDeControle {
 public:
  explicit RemontagemDeControle(std::size_t limite) : limite_(limite) {}
  void definir_limite(std::size_t limite) { limite_ = limite; }

  struct Resultado {
    std::optional<std::vector<std::uint8_t>> mensagem;  // a message that is now complete
    std::optional<std::string> descarte;                // why a message was dropped
  };
  Resultado acrescentar(std::span<const std::uint8_t> fragmento);

 private:
  std::size_t limite_;
  std::vector<std::uint8_t> parcial_;
  bool descartando_ = false;
};

}  // namespace qor::transport
