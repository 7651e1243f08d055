#include "qor-json/leitor.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "qor-base/texto.hpp"
#include "qor-json/corrida.hpp"

namespace qor::json {
namespace {

constexpr std::string_view kEofValor = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofObjeto = "EOF while parsing an object";
constexpr std::string_view kEofLista = "EOF while parsing a list";

bool eh_digito(int c) { return c >= '0' && c <= '9'; }

void anexar_utf8(std::string& s, std::uint32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at p (p[0] >= 0x80), or 0.
std::size_t sequencia_utf8(const unsigned char* p, std::size_t resta) {
  unsigned char c = p[0];
  std::size_t n;
  unsigned char min2 = 0x80, max2 = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) min2 = 0xA0;
    if (c == 0xED) max2 = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) min2 = 0x90;
    if (c == 0xF4) max2 = 0x8F;
  } else {
    return 0;
  }
  if (resta < n) return 0;
  if (p[1] < min2 || p[1] > max2) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

// The leading digits among the four bytes at p, all four readable: how many
// (4 when all are) and the value of the first three at most. Nothing here
// branches on the data, so arrays of random bytes read at a steady pace.
struct Digitos {
  unsigned n;
  unsigned valor;
  bool zero_a_esquerda;
};
[[gnu::always_inline]] inline Digitos digitos_iniciais(const char* p) {
  auto d = [p](int k) { return static_cast<unsigned>(static_cast<unsigned char>(p[k])) - '0'; };
  const unsigned d0 = d(0), d1 = d(1), d2 = d(2), d3 = d(3);
  const unsigned m = unsigned{d0 < 10} | unsigned{d1 < 10} << 1 | unsigned{d2 < 10} << 2 | unsigned{d3 < 10} << 3;
  const auto n = static_cast<unsigned>(std::countr_one(m));
  // Bytes past the digits weigh nothing.
  static constexpr unsigned kPesos[5][3] = {{0, 0, 0}, {1, 0, 0}, {10, 1, 0}, {100, 10, 1}, {100, 10, 1}};
  const unsigned valor = d0 * kPesos[n][0] + d1 * kPesos[n][1] + d2 * kPesos[n][2];
  return {n, valor, static_cast<bool>((n > 1) & (d0 == 0))};
}

bool continua_o_numero(char c) { return c == '.' || c == 'e' || c == 'E'; }

}  // namespace

std::string descrever_string(std::string_view s) { return "string " + entre_aspas(s); }

int Leitor::espiar() {
  while (pos_ < entrada_.size()) {
    char c = entrada_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return -1;
}

Erro Leitor::erro_em(TipoDeErro tipo, std::string mensagem, std::size_t pos) const {
  Erro e{tipo, std::move(mensagem), std::nullopt};
  if (retido_) return e;
  pos = std::min(pos, entrada_.size());
  auto antes = entrada_.substr(0, pos);
  std::size_t linha = 1 + static_cast<std::size_t>(std::count(antes.begin(), antes.end(), '\n'));
  auto ultimo_lf = antes.rfind('\n');
  std::size_t coluna = ultimo_lf == std::string_view::npos ? pos : pos - ultimo_lf - 1;
  e.posicao = Posicao{linha, coluna};
  return e;
}

Resultado<void> Leitor::ler_ident(std::string_view resto) {
  for (char c : resto) {
    if (pos_ >= entrada_.size()) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofValor)));
    if (entrada_[pos_] != c) return std::unexpected(erro_no_byte("expected ident"));
    ++pos_;
  }
  return {};
}

Resultado<bool> Leitor::ler_literal_bool() {
  bool verdadeiro = entrada_[pos_] == 't';
  ++pos_;
  auto r = ler_ident(verdadeiro ? "rue" : "alse");
  if (!r) return std::unexpected(std::move(r).error());
  return verdadeiro;
}

Resultado<void> Leitor::ler_nulo() {
  ++pos_;
  return ler_ident("ull");
}

Resultado<Numero> Leitor::ler_numero() {
  std::size_t inicio = pos_;
  const std::size_t n = entrada_.size();
  auto byte = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(entrada_[i]) : -1; };
  auto invalido = [&] { return std::unexpected(erro_no_byte("invalid number")); };
  auto eof = [&] { return std::unexpected(erro_em(TipoDeErro::Sintaxe, std::string(kEofValor), n)); };

  bool negativo = byte(pos_) == '-';
  if (negativo) ++pos_;
  std::uint64_t magnitude = 0;
  bool estourou = false;
  int digitos_inteiros = 0;  // significant digits before the point
  if (byte(pos_) == -1) return eof();
  if (byte(pos_) == '0') {
    ++pos_;
    if (eh_digito(byte(pos_))) return invalido();
  } else if (eh_digito(byte(pos_))) {
    while (eh_digito(byte(pos_))) {
      auto d = static_cast<std::uint64_t>(byte(pos_) - '0');
      if (magnitude > (UINT64_MAX - d) / 10) estourou = true;
      if (!estourou) magnitude = magnitude * 10 + d;
      ++digitos_inteiros;
      ++pos_;
    }
  } else {
    return invalido();
  }
  bool inteiro = true;
  int zeros_na_fracao = 0;
  bool fracao_so_zeros = true;
  if (byte(pos_) == '.') {
    inteiro = false;
    ++pos_;
    if (byte(pos_) == -1) return eof();
    if (!eh_digito(byte(pos_))) return invalido();
    while (eh_digito(byte(pos_))) {
      if (fracao_so_zeros && byte(pos_) == '0') ++zeros_na_fracao;
      if (byte(pos_) != '0') fracao_so_zeros = false;
      ++pos_;
    }
  }
  long expoente = 0;
  if (byte(pos_) == 'e' || byte(pos_) == 'E') {
    inteiro = false;
    ++pos_;
    bool exp_negativo = false;
    if (byte(pos_) == '+' || byte(pos_) == '-') {
      exp_negativo = byte(pos_) == '-';
      ++pos_;
    }
    if (byte(pos_) == -1) return eof();
    if (!eh_digito(byte(pos_))) return invalido();
    while (eh_digito(byte(pos_))) {
      if (expoente < 100000) expoente = expoente * 10 + (byte(pos_) - '0');
      ++pos_;
    }
    if (exp_negativo) expoente = -expoente;
  }

  Numero r{};
  if (inteiro && !estourou) {
    if (!negativo) {
      r.tipo = Numero::Tipo::U64;
      r.u = magnitude;
      return r;
    }
    if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
      r.tipo = Numero::Tipo::I64;
      r.i = magnitude == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
      return r;
    }
  }
  r.tipo = Numero::Tipo::F64;
  const char* p = entrada_.data() + inicio + (negativo ? 1 : 0);
  auto [fim, ec] = std::from_chars(p, entrada_.data() + pos_, r.f);
  if (ec == std::errc::result_out_of_range) {
    // from_chars does not say which way it fell: a value whose decimal point
    // lies to the right of its first digit overflowed, any other underflowed.
    long ordem = digitos_inteiros > 0 ? digitos_inteiros + expoente : expoente - zeros_na_fracao;
    if (ordem > 0 && !(digitos_inteiros == 0 && fracao_so_zeros))
      return std::unexpected(erro(TipoDeErro::Sintaxe, "number out of range"));
    r.f = 0.0;
  } else if (ec != std::errc()) {
    return invalido();
  }
  if (negativo) r.f = -r.f;
  return r;
}

bool Leitor::tentar_u8(std::uint8_t& saida) {
  const std::size_t n = entrada_.size();
  if (n - pos_ >= 4) {
    const char* p = entrada_.data() + pos_;
    auto d = digitos_iniciais(p);
    if (d.n == 0 || d.n > 3 || d.valor > 255 || d.zero_a_esquerda || continua_o_numero(p[d.n])) return false;
    saida = static_cast<std::uint8_t>(d.valor);
    pos_ += d.n;
    return true;
  }
  std::size_t i = pos_;
  unsigned v = 0;
  std::size_t digitos = 0;
  while (i < n && digitos < 4 && eh_digito(static_cast<unsigned char>(entrada_[i]))) {
    v = v * 10 + static_cast<unsigned>(entrada_[i] - '0');
    ++i;
    ++digitos;
  }
  if (digitos == 0 || digitos > 3 || v > 255 || (digitos > 1 && entrada_[pos_] == '0')) return false;
  if (i < n) {
    char c = entrada_[i];
    if (c == '.' || c == 'e' || c == 'E') return false;
  }
  saida = static_cast<std::uint8_t>(v);
  pos_ = i;
  return true;
}

// A plain non-negative integer (no leading zero, no fraction or exponent)
// needs no conversion to be passed over; a held byte array is millions of
// them. Anything else is left to ler_numero, with its errors.
bool Leitor::pular_inteiro_simples() {
  const std::size_t n = entrada_.size();
  if (n - pos_ >= 4) {
    const char* p = entrada_.data() + pos_;
    auto d = digitos_iniciais(p);
    if (d.n >= 1 && d.n <= 3) {
      if (d.zero_a_esquerda || continua_o_numero(p[d.n])) return false;
      pos_ += d.n;
      return true;
    }
  }
  std::size_t i = pos_;
  if (entrada_[i] == '0') {
    ++i;
  } else {
    while (i < n && eh_digito(static_cast<unsigned char>(entrada_[i]))) ++i;
  }
  if (i == pos_ || i - pos_ > 19) return false;
  if (i < n) {
    char c = entrada_[i];
    if (c == '.' || c == 'e' || c == 'E' || eh_digito(static_cast<unsigned char>(c))) return false;
  }
  pos_ = i;
  return true;
}

// The rest of a run ",12,0,255" after one plain integer in an array, up to
// the first thing that is not one more of them.
void Leitor::pular_mais_inteiros_simples() {
  while (pos_ + 1 < entrada_.size() && entrada_[pos_] == ',' && eh_digito(static_cast<unsigned char>(entrada_[pos_ + 1]))) {
    ++pos_;
    if (!pular_inteiro_simples()) {
      --pos_;
      return;
    }
  }
}

bool Leitor::ler_bytes_simples(std::vector<std::uint8_t>& saida) {
  std::uint8_t b;
  if (!tentar_u8(b)) return false;
  saida.push_back(b);
  while (pos_ + 1 < entrada_.size() && entrada_[pos_] == ',' && eh_digito(static_cast<unsigned char>(entrada_[pos_ + 1]))) {
    ++pos_;
    if (!tentar_u8(b)) {
      --pos_;
      break;
    }
    saida.push_back(b);
  }
  return true;
}

Resultado<std::uint32_t> Leitor::ler_hex4() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= entrada_.size())
      return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofString)));
    char c = entrada_[pos_];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::unexpected(erro_no_byte("invalid escape"));
    v = v << 4 | static_cast<std::uint32_t>(d);
    ++pos_;
  }
  return v;
}

Resultado<std::string_view> Leitor::ler_string(std::string& buffer) {
  ++pos_;  // the opening quote
  const auto* dados = reinterpret_cast<const unsigned char*>(entrada_.data());
  const std::size_t n = entrada_.size();
  std::size_t inicio = pos_;
  bool com_escapes = false;
  for (;;) {
    // Plain run.
    std::size_t i = detalhe::pular_corrida(dados, pos_, n, true);
    while (i < n) {
      unsigned char c = dados[i];
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) {
        std::size_t len = sequencia_utf8(dados + i, n - i);
        if (len == 0) {
          pos_ = i + 1;
          return std::unexpected(erro(TipoDeErro::Sintaxe, "invalid unicode code point"));
        }
        i += len;
      } else {
        ++i;
      }
    }
    if (com_escapes) buffer.append(entrada_.data() + pos_, i - pos_);
    pos_ = i;
    if (pos_ >= n) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofString)));
    unsigned char c = dados[pos_];
    if (c == '"') {
      ++pos_;
      if (!com_escapes) return entrada_.substr(inicio, pos_ - 1 - inicio);
      return std::string_view(buffer);
    }
    if (c < 0x20)
      return std::unexpected(erro_no_byte("control character (\\u0000-\\u001F) found while parsing a string"));
    // An escape.
    if (!com_escapes) {
      com_escapes = true;
      buffer.assign(entrada_.data() + inicio, pos_ - inicio);
    }
    ++pos_;
    if (pos_ >= n) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofString)));
    char e = entrada_[pos_];
    switch (e) {
      case '"': buffer += '"'; break;
      case '\\': buffer += '\\'; break;
      case '/': buffer += '/'; break;
      case 'b': buffer += '\b'; break;
      case 'f': buffer += '\f'; break;
      case 'n': buffer += '\n'; break;
      case 'r': buffer += '\r'; break;
      case 't': buffer += '\t'; break;
      case 'u': {
        ++pos_;
        auto alto = ler_hex4();
        if (!alto) return std::unexpected(std::move(alto).error());
        std::uint32_t cp = *alto;
        if (cp >= 0xDC00 && cp <= 0xDFFF)
          return std::unexpected(erro(TipoDeErro::Sintaxe, "lone leading surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (pos_ >= n) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofString)));
          if (entrada_[pos_] != '\\')
            return std::unexpected(erro_no_byte("lone leading surrogate in hex escape"));
          ++pos_;
          if (pos_ >= n) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofString)));
          if (entrada_[pos_] != 'u') return std::unexpected(erro_no_byte("unexpected end of hex escape"));
          ++pos_;
          auto baixo = ler_hex4();
          if (!baixo) return std::unexpected(std::move(baixo).error());
          if (*baixo < 0xDC00 || *baixo > 0xDFFF)
            return std::unexpected(erro(TipoDeErro::Sintaxe, "lone leading surrogate in hex escape"));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*baixo - 0xDC00);
        }
        anexar_utf8(buffer, cp);
        continue;  // ler_hex4 already moved past the digits
      }
      default: return std::unexpected(erro_no_byte("invalid escape"));
    }
    ++pos_;
  }
}

Resultado<void> Leitor::entrar() {
  if (profundidade_ + 1 > kProfundidadeMaxima)
    return std::unexpected(erro_em(TipoDeErro::Profundidade, "recursion limit exceeded", pos_ + 1));
  ++profundidade_;
  ++pos_;
  return {};
}

Resultado<bool> Leitor::primeiro_membro() {
  int c = espiar();
  if (c == -1) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofObjeto)));
  if (c == '}') {
    ++pos_;
    --profundidade_;
    return false;
  }
  if (c == '"') return true;
  return std::unexpected(erro_no_byte("key must be a string"));
}

Resultado<bool> Leitor::proximo_membro() {
  int c = espiar();
  if (c == ',') {
    ++pos_;
    int d = espiar();
    if (d == '"') return true;
    if (d == '}') return std::unexpected(erro_no_byte("trailing comma"));
    if (d == -1) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofValor)));
    return std::unexpected(erro_no_byte("key must be a string"));
  }
  if (c == '}') {
    ++pos_;
    --profundidade_;
    return false;
  }
  if (c == -1) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofObjeto)));
  return std::unexpected(erro_no_byte("expected `,` or `}`"));
}

Resultado<std::string_view> Leitor::ler_chave(std::string& buffer) {
  auto chave = ler_string(buffer);
  if (!chave) return chave;
  int c = espiar();
  if (c == ':') {
    ++pos_;
    return chave;
  }
  if (c == -1) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofObjeto)));
  return std::unexpected(erro_no_byte("expected `:`"));
}

Resultado<bool> Leitor::primeiro_elemento() {
  int c = espiar();
  if (c == -1) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofLista)));
  if (c == ']') {
    ++pos_;
    --profundidade_;
    return false;
  }
  return true;
}

Resultado<bool> Leitor::proximo_elemento() {
  int c = espiar();
  if (c == ',') {
    ++pos_;
    int d = espiar();
    if (d == ']') return std::unexpected(erro_no_byte("trailing comma"));
    if (d == -1) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofValor)));
    return true;
  }
  if (c == ']') {
    ++pos_;
    --profundidade_;
    return false;
  }
  if (c == -1) return std::unexpected(erro(TipoDeErro::Sintaxe, std::string(kEofLista)));
  return std::unexpected(erro_no_byte("expected `,` or `]`"));
}

Resultado<std::string_view> Leitor::pular(bool com_limite) {
  std::string descarte;
  std::vector<char> pilha;  // '[' or '{' for each open container
  int c = espiar();
  std::size_t inicio = pos_;
  auto falha = [](Erro e) -> Resultado<std::string_view> { return std::unexpected(std::move(e)); };
  for (;;) {
    // A value starts here.
    c = espiar();
    switch (c) {
      case '"': {
        auto s = ler_string(descarte);
        if (!s) return falha(std::move(s).error());
        break;
      }
      case 't':
      case 'f': {
        auto b = ler_literal_bool();
        if (!b) return falha(std::move(b).error());
        break;
      }
      case 'n': {
        auto z = ler_nulo();
        if (!z) return falha(std::move(z).error());
        break;
      }
      case '[':
      case '{': {
        if (com_limite) {
          auto e = entrar();
          if (!e) return falha(std::move(e).error());
        } else {
          ++pos_;
          ++profundidade_;
        }
        pilha.push_back(static_cast<char>(c));
        auto ha = c == '[' ? primeiro_elemento() : primeiro_membro();
        if (!ha) return falha(std::move(ha).error());
        if (*ha) {
          if (c == '{') {
            auto k = ler_chave(descarte);
            if (!k) return falha(std::move(k).error());
          }
          continue;  // the container's first value
        }
        pilha.pop_back();
        break;
      }
      case -1: return falha(erro(TipoDeErro::Sintaxe, std::string(kEofValor)));
      default:
        if (c == '-' || eh_digito(c)) {
          if (pular_inteiro_simples()) {
            if (!pilha.empty() && pilha.back() == '[') pular_mais_inteiros_simples();
            break;
          }
          auto num = ler_numero();
          if (!num) return falha(std::move(num).error());
          break;
        }
        return falha(erro_no_byte("expected value"));
    }
    // After a value: close containers until one takes another value.
    for (;;) {
      if (pilha.empty()) return entrada_.substr(inicio, pos_ - inicio);
      auto mais = pilha.back() == '[' ? proximo_elemento() : proximo_membro();
      if (!mais) return falha(std::move(mais).error());
      if (*mais) {
        if (pilha.back() == '{') {
          auto k = ler_chave(descarte);
          if (!k) return falha(std::move(k).error());
        }
        break;
      }
      pilha.pop_back();
    }
  }
}

Erro Leitor::tipo_invalido(std::string_view esperado) {
  std::string achado;
  int c = espiar();
  switch (c) {
    case '"': {
      std::string buf;
      auto s = ler_string(buf);
      if (!s) return std::move(s).error();
      achado = descrever_string(*s);
      break;
    }
    case 't':
    case 'f': {
      auto b = ler_literal_bool();
      if (!b) return std::move(b).error();
      achado = *b ? "boolean `true`" : "boolean `false`";
      break;
    }
    case 'n': {
      auto z = ler_nulo();
      if (!z) return std::move(z).error();
      achado = "null";
      break;
    }
    case '[': achado = "sequence"; break;
    case '{': achado = "map"; break;
    case -1: return erro(TipoDeErro::Sintaxe, std::string(kEofValor));
    default:
      if (c == '-' || eh_digito(c)) {
        auto num = ler_numero();
        if (!num) return std::move(num).error();
        achado = descrever(*num);
        break;
      }
      return erro_no_byte("expected value");
  }
  return erro(TipoDeErro::TipoInvalido, fmt::format("invalid type: {}, expected {}", achado, esperado));
}

Erro Leitor::valor_invalido(const Numero& n, std::string_view esperado) const {
  return erro(TipoDeErro::ValorInvalido, fmt::format("invalid value: {}, expected {}", descrever(n), esperado));
}

Resultado<void> Leitor::terminar() {
  if (espiar() == -1) return {};
  return std::unexpected(erro_em(TipoDeErro::Sobra, "trailing characters", pos_ + 1));
}

}  // namespace qor::json
