#include "qor-proto/endereco.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace qor::proto {
namespace {

bool eh_digito(char c) { return c >= '0' && c <= '9'; }

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal digits only, at least one, within `maximo`.
template <class T>
std::optional<T> ler_decimal(std::string_view t, T maximo) {
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (!eh_digito(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > maximo) return std::nullopt;
  }
  return static_cast<T>(v);
}

std::optional<std::array<std::uint8_t, 4>> ler_v4(std::string_view t) {
  std::array<std::uint8_t, 4> o{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto fim = i < 3 ? t.find('.') : t.size();
    if (fim == std::string_view::npos) return std::nullopt;
    auto parte = t.substr(0, fim);
    if (parte.size() > 1 && parte[0] == '0') return std::nullopt;
    auto v = ler_decimal<std::uint8_t>(parte, 255);
    if (!v) return std::nullopt;
    o[i] = *v;
    t.remove_prefix(i < 3 ? fim + 1 : fim);
  }
  return o;
}

// Groups separated by ':', each 1 to 4 hex digits; the last may be a dotted
// IPv4 address (two groups) when `v4_no_fim`.
bool ler_grupos(std::string_view t, bool v4_no_fim, std::vector<std::uint16_t>& grupos) {
  if (t.empty()) return true;
  for (;;) {
    auto fim = t.find(':');
    auto parte = t.substr(0, fim);
    if (fim == std::string_view::npos && v4_no_fim && parte.find('.') != std::string_view::npos) {
      auto o = ler_v4(parte);
      if (!o) return false;
      grupos.push_back(static_cast<std::uint16_t>((*o)[0] << 8 | (*o)[1]));
      grupos.push_back(static_cast<std::uint16_t>((*o)[2] << 8 | (*o)[3]));
      return true;
    }
    if (parte.empty() || parte.size() > 4) return false;
    std::uint16_t g = 0;
    for (char c : parte) {
      int h = valor_hex(c);
      if (h < 0) return false;
      g = static_cast<std::uint16_t>(g << 4 | h);
    }
    grupos.push_back(g);
    if (fim == std::string_view::npos) return true;
    t.remove_prefix(fim + 1);
  }
}

std::optional<std::array<std::uint8_t, 16>> ler_v6(std::string_view t) {
  std::vector<std::uint16_t> antes, depois;
  auto dupla = t.find("::");
  if (dupla == std::string_view::npos) {
    if (!ler_grupos(t, true, antes) || antes.size() != 8) return std::nullopt;
  } else {
    auto resto = t.substr(dupla + 2);
    if (resto.find("::") != std::string_view::npos) return std::nullopt;
    if (!ler_grupos(t.substr(0, dupla), false, antes) || !ler_grupos(resto, true, depois)) return std::nullopt;
    if (antes.size() + depois.size() > 7) return std::nullopt;
    antes.resize(8 - depois.size(), 0);
    antes.insert(antes.end(), depois.begin(), depois.end());
  }
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < 8; ++i) {
    b[2 * i] = static_cast<std::uint8_t>(antes[i] >> 8);
    b[2 * i + 1] = static_cast<std::uint8_t>(antes[i] & 0xff);
  }
  return b;
}

void anexar_v4(std::string& s, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  s += fmt::format("{}.{}.{}.{}", a, b, c, d);
}

void anexar_v6(std::string& s, const std::array<std::uint8_t, 16>& b) {
  bool mapeado = b[10] == 0xff && b[11] == 0xff;
  for (std::size_t i = 0; i < 10 && mapeado; ++i) mapeado = b[i] == 0;
  if (mapeado) {
    s += "::ffff:";
    anexar_v4(s, b[12], b[13], b[14], b[15]);
    return;
  }
  std::array<std::uint16_t, 8> g{};
  for (std::size_t i = 0; i < 8; ++i) g[i] = static_cast<std::uint16_t>(b[2 * i] << 8 | b[2 * i + 1]);
  // The longest run of two or more zero groups, the first of equal runs.
  std::size_t inicio = 8, tamanho = 0;
  for (std::size_t i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i >= 2 && j - i > tamanho) {
      inicio = i;
      tamanho = j - i;
    }
    i = j;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == inicio) {
      s += "::";
      i += tamanho - 1;
      continue;
    }
    if (i > 0 && s.back() != ':') s += ':';
    s += fmt::format("{:x}", g[i]);
  }
}

}  // namespace

EnderecoIp EnderecoIp::v4(std::array<std::uint8_t, 4> o) {
  EnderecoIp e;
  e.bytes_ = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, o[0], o[1], o[2], o[3]};
  return e;
}

EnderecoIp EnderecoIp::v6(std::array<std::uint8_t, 16> bytes) {
  EnderecoIp e;
  e.bytes_ = bytes;
  e.v6_ = true;
  return e;
}

std::optional<EnderecoIp> EnderecoIp::from_str(std::string_view t) {
  if (t.find(':') == std::string_view::npos) {
    auto o = ler_v4(t);
    if (!o) return std::nullopt;
    return v4(*o);
  }
  auto b = ler_v6(t);
  if (!b) return std::nullopt;
  return v6(*b);
}

std::string EnderecoIp::para_texto() const {
  std::string s;
  if (v6_) anexar_v6(s, bytes_);
  else anexar_v4(s, bytes_[12], bytes_[13], bytes_[14], bytes_[15]);
  return s;
}

std::optional<EnderecoSocket> EnderecoSocket::from_str(std::string_view t) {
  EnderecoSocket e;
  std::string_view resto;
  if (!t.empty() && t[0] == '[') {
    auto fecha = t.find(']');
    if (fecha == std::string_view::npos) return std::nullopt;
    auto dentro = t.substr(1, fecha - 1);
    auto pct = dentro.find('%');
    if (pct != std::string_view::npos) {
      auto z = ler_decimal<std::uint32_t>(dentro.substr(pct + 1), UINT32_MAX);
      if (!z) return std::nullopt;
      e.zona = *z;
      dentro = dentro.substr(0, pct);
    }
    auto b = ler_v6(dentro);
    if (!b) return std::nullopt;
    e.ip = EnderecoIp::v6(*b);
    resto = t.substr(fecha + 1);
  } else {
    auto dois = t.find(':');
    if (dois == std::string_view::npos) return std::nullopt;
    auto o = ler_v4(t.substr(0, dois));
    if (!o) return std::nullopt;
    e.ip = EnderecoIp::v4(*o);
    resto = t.substr(dois);
  }
  if (resto.empty() || resto[0] != ':') return std::nullopt;
  auto porta = ler_decimal<std::uint16_t>(resto.substr(1), 65535);
  if (!porta) return std::nullopt;
  e.porta = *porta;
  return e;
}

std::string EnderecoSocket::para_texto() const {
  if (ip.eh_v4()) return fmt::format("{}:{}", ip.para_texto(), porta);
  if (zona != 0) return fmt::format("[{}%{}]:{}", ip.para_texto(), zona, porta);
  return fmt::format("[{}]:{}", ip.para_texto(), porta);
}

}  // namespace qor::proto

namespace qor::json {

namespace {

template <class T>
Resultado<T> ler_endereco(Leitor& l, std::string_view esperado, std::string_view sintaxe) {
  if (l.espiar() != '"') return std::unexpected(l.tipo_invalido(esperado));
  auto texto = QOR_TRY(ler_string(l));
  auto v = T::from_str(texto);
  if (!v) return std::unexpected(l.erro(TipoDeErro::Proprio, std::string(sintaxe)));
  return *v;
}

}  // namespace

Resultado<proto::EnderecoIp> Texto<proto::EnderecoIp>::ler(Leitor& l) {
  return ler_endereco<proto::EnderecoIp>(l, "IP address", proto::kSintaxeDeIpInvalida);
}

Resultado<proto::EnderecoSocket> Texto<proto::EnderecoSocket>::ler(Leitor& l) {
  return ler_endereco<proto::EnderecoSocket>(l, "socket address", proto::kSintaxeDeSocketInvalida);
}

}  // namespace qor::json
