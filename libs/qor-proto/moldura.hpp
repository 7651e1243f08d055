#pragma once
// The frames of the privileged helper's pipe, which both ends speak: one type
// byte, the payload's length as an unsigned 32-bit big-endian number, then the
// payload. Frames follow one another with nothing in between.
//   type 1: the compact JSON of one Pedido (window -> helper) or Evento
//           (helper -> window);
//   type 2: one encoded video frame: a keyframe byte, the capture time in
//           microseconds (64-bit big-endian), then the encoded bytes;
//   type 3: one sharpness-pass packet, as the capture made it.
// Everything here is pure and may run on any thread.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qor::proto {

// The largest payload; the five header bytes are not counted. It bounds what
// a frame header can make the reader allocate.
inline constexpr std::uint32_t kTetoDaMoldura = 0x2000000;
inline constexpr std::size_t kCabecalhoDaMoldura = 5;

inline constexpr std::uint8_t kMolduraJson = 1;
inline constexpr std::uint8_t kMolduraVideo = 2;
inline constexpr std::uint8_t kMolduraNitidez = 3;

struct ErroDeMoldura {
  enum class Tipo : std::uint8_t { GrandeDemais, TipoDesconhecido, Truncada };
  Tipo tipo = Tipo::Truncada;
  std::uint64_t tamanho = 0;    // GrandeDemais: the payload's length
  std::uint8_t tipo_lido = 0;   // TipoDesconhecido: the type byte

  static ErroDeMoldura grande_demais(std::uint64_t tamanho) { return {Tipo::GrandeDemais, tamanho, 0}; }
  static ErroDeMoldura tipo_desconhecido(std::uint8_t tipo) { return {Tipo::TipoDesconhecido, 0, tipo}; }
  static ErroDeMoldura truncada() { return {Tipo::Truncada, 0, 0}; }

  // "moldura de 33554433 bytes passa do teto de 33554432",
  // "tipo de moldura desconhecido: 4", "moldura truncada: faltam bytes".
  std::string texto() const;

  friend bool operator==(const ErroDeMoldura&, const ErroDeMoldura&) = default;
};

// The type byte is not checked: any frame can be built. One allocation, of
// the payload's length plus 5.
std::expected<std::vector<std::uint8_t>, ErroDeMoldura> montar_moldura(std::uint8_t tipo,
                                                                       std::span<const std::uint8_t> payload);
std::expected<std::vector<std::uint8_t>, ErroDeMoldura> montar_moldura(std::uint8_t tipo, std::string_view payload);

struct CabecalhoDeMoldura {
  std::uint8_t tipo = 0;
  std::uint32_t tamanho = 0;
  friend bool operator==(const CabecalhoDeMoldura&, const CabecalhoDeMoldura&) = default;
};

// The five header bytes of a received frame. The type is checked before the
// length, so a bad type with a huge length reports the type; a length past
// the ceiling is refused before anything of the payload is read.
std::expected<CabecalhoDeMoldura, ErroDeMoldura> ler_cabecalho(
    std::span<const std::uint8_t, kCabecalhoDaMoldura> bytes);

// One encoded video frame as it crosses the pipe.
struct QuadroDoAjudante {
  bool chave = false;
  std::uint64_t carimbo_us = 0;  // capture time
  std::vector<std::uint8_t> dados;
  friend bool operator==(const QuadroDoAjudante&, const QuadroDoAjudante&) = default;
};

// A received frame's payload, by its type. Json is not yet parsed.
struct Moldura {
  struct Json {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Json&, const Json&) = default;
  };
  struct Nitidez {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Nitidez&, const Nitidez&) = default;
  };
  std::variant<Json, QuadroDoAjudante, Nitidez> v;
  friend bool operator==(const Moldura&, const Moldura&) = default;
};

// A type-2 payload shorter than its 9 fixed bytes is Truncada; a type other
// than 1, 2 or 3 is TipoDesconhecido.
std::expected<Moldura, ErroDeMoldura> ler_moldura(std::uint8_t tipo, std::span<const std::uint8_t> payload);

}  // namespace qor::proto
