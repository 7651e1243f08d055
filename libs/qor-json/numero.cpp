/*
 * Formats floating-point numbers the way the writer emits them and describes numbers for error
 * messages. The two public writers turn non-finite values into null and pass the rest to one
 * shared template, which descrever also uses for finite doubles.
 */
#include "qor-json/numero.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace qor::json {
namespace {

// to_chars writes "1e+20" and "1e-07"; JSON readers take either, but the short
// form is ours: no "+" and no leading zeros in the exponent.
template <class F>
void anexar_curto(std::string& saida, F v) {
  char buf[64];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view t(buf, static_cast<std::size_t>(fim - buf));
  auto e = t.find('e');
  if (e == std::string_view::npos) {
    saida += t;
    // A whole number such as 5 comes out of to_chars as "5"; the added ".0" keeps it a double when
    // read back, not an integer.
    if (t.find('.') == std::string_view::npos) saida += ".0";
    return;
  }
  saida += t.substr(0, e + 1);
  std::string_view exp = t.substr(e + 1);
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  if (!exp.empty() && exp.front() == '-') {
    saida += '-';
    exp.remove_prefix(1);
  }
  while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
  saida += exp;
}

}  // namespace

void anexar_f64(std::string& saida, double v) {
  if (!std::isfinite(v)) {
    saida += "null";
    return;
  }
  anexar_curto(saida, v);
}

void anexar_f32(std::string& saida, float v) {
  if (!std::isfinite(v)) {
    saida += "null";
    return;
  }
  anexar_curto(saida, v);
}

std::string descrever(const Numero& n) {
  switch (n.tipo) {
    case Numero::Tipo::U64: return fmt::format("integer `{}`", n.u);
    case Numero::Tipo::I64: return fmt::format("integer `{}`", n.i);
    case Numero::Tipo::F64: break;
  }
  std::string t = "floating point `";
  // These go by name because anexar_curto is meant for finite values: "inf" would gain a ".0".
  if (std::isnan(n.f))
    t += "NaN";
  else if (std::isinf(n.f))
    t += n.f < 0 ? "-inf" : "inf";
  else
    anexar_curto(t, n.f);
  t += '`';
  return t;
}

}  // namespace qor::json
