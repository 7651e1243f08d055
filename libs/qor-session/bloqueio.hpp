#pragma once
// The lockout of sources that guess passwords. A source that failed
// `max_tentativas` times is blocked for `backoff_base_segundos`, and each
// further failure blocks it anew, from that moment, for twice as long, up to
// `backoff_maximo_segundos`. The table never reads a clock: the caller gives
// the current monotonic instant. It has no lock and never logs; it belongs to
// one loop.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "qor-session/session_config.hpp"

namespace qor::session {

using Instante = std::chrono::steady_clock::time_point;

// No block lasts longer than this, and a record is purged only after this
// much quiet and once its block has ended: a purge never frees a source that
// is still blocked.
inline constexpr std::chrono::seconds kHorizonteDePurga{86400};

// The key of a source: the address the signalling server observed. Requests
// that came without one share a single key, since an ID is the requester's
// own choice and would let it start afresh under another.
inline constexpr std::string_view kOrigemSemEndereco = "sem-endereco";
std::string origem_do_pedido(std::optional<std::string_view> endereco_observado);

struct TentativasDaOrigem {
  std::uint32_t falhas = 0;  // saturates
  Instante ultima_falha;
  std::optional<Instante> bloqueada_ate;  // end of the current or last block
};

struct Liberada {
  std::uint32_t restantes;  // further failures before a block
  friend bool operator==(const Liberada&, const Liberada&) = default;
};
struct Bloqueada {
  std::chrono::nanoseconds restante;
  friend bool operator==(const Bloqueada&, const Bloqueada&) = default;
};
using EstadoDaOrigem = std::variant<Liberada, Bloqueada>;

class BloqueioPorOrigem {
 public:
  explicit BloqueioPorOrigem(const Limites& limites);
  static BloqueioPorOrigem novo(const Limites& limites) { return BloqueioPorOrigem(limites); }

  EstadoDaOrigem registrar_falha(std::string_view origem, Instante agora);
  EstadoDaOrigem verificar(std::string_view origem, Instante agora) const;
  void limpar(std::string_view origem);
  // Drops the records of sources quiet for the horizon whose block is over.
  void purgar(Instante agora);

 private:
  // Keyed SipHash with a key drawn for each table, so a remote party cannot
  // pick origin texts that collide.
  struct Hash {
    using is_transparent = void;
    std::array<unsigned char, 16> chave;
    std::size_t operator()(std::string_view s) const;
  };

  EstadoDaOrigem estado(const TentativasDaOrigem& t, Instante agora) const;

  Limites limites_;
  std::unordered_map<std::string, TentativasDaOrigem, Hash, std::equal_to<>> origens_;
};

}  // namespace qor::session
