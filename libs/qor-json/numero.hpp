#pragma once
#include <cstdint>
#include <string>

namespace qor::json {

// A number as read: integers stay integers (unsigned when not negative),
// everything else (fraction, exponent, beyond 64 bits, minus zero) is a double.
struct Numero {
  enum class Tipo : std::uint8_t { U64, I64, F64 } tipo;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// Shortest text that reads back to the same value at the given precision,
// always with a point or an exponent ("0.0", "1.5", "1e20"); null when not
// finite. These are the forms the writer uses.
void anexar_f64(std::string& saida, double v);
void anexar_f32(std::string& saida, float v);

// Descriptions of found values in reading errors: "integer `5`",
// "floating point `1.0`".
std::string descrever(const Numero& n);

}  // namespace qor::json
