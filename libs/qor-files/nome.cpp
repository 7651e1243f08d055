/*
 * Checks an offered file name against a fixed sequence of rules and describes the first one
 * broken. `validar` scans the raw bytes for the simple rules and decodes characters, through
 * `primeiro`, for the rules about code points. A failure becomes a `NomeInvalido` holding just
 * what its two text forms print, so `texto` and `depuracao` need nothing but the value itself.
 */
#include "qor-files/nome.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "qor-base/texto.hpp"
#include "qor-base/unicode.hpp"

namespace qor::files {
namespace {

using Tipo = NomeInvalido::Tipo;

// Indexed by the numeric value of `Tipo`, so the order here must follow the enum's declaration.
constexpr std::array<std::string_view, 9> kNomesDasVariantes = {
    "Vazio",        "ByteNulo", "SeparadorDeCaminho", "ReferenciaDeDiretorio", "CaractereProibido",
    "CaractereDeControle", "ReservadoNoWindows", "TerminacaoAmbigua", "LongoDemais"};

constexpr std::array<std::string_view, 22> kDispositivos = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool proibido(char32_t c) { return std::u32string_view(U"\"*:<>?|").find(c) != std::u32string_view::npos; }

// Covers U+0000 to U+001F, and U+007F to U+009F, so U+0085 counts although UTF-8 spells it in two
// bytes.
bool de_controle(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Characters that hide or reorder what the user reads of a name.
bool invisivel(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

// Folds ASCII letters only, independent of the locale. Ranges of different length are unequal, so
// "CONSOLE" does not match "CON".
bool igual_sem_caixa(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto maiuscula = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return maiuscula(x) == maiuscula(y);
  });
}

// The first character for which `teste` holds, going from the start; an
// ill-formed byte is no character and matches nothing.
template <class Teste>
std::optional<char32_t> primeiro(std::string_view nome, Teste teste) {
  std::size_t i = 0;
  while (i < nome.size()) {
    // The loop relies on this call moving `i` forward, also when it yields no character.
    auto c = unicode::proximo_caractere(nome, i);
    if (c && teste(*c)) return c;
  }
  return std::nullopt;
}

NomeInvalido com_nome(Tipo tipo, std::string_view nome) { return NomeInvalido{tipo, std::string(nome), 0, 0}; }

}  // namespace

std::string NomeInvalido::texto() const {
  auto q = entre_aspas(nome);
  switch (tipo) {
    case Tipo::Vazio: return "nome de arquivo vazio";
    case Tipo::ByteNulo: return "nome de arquivo contém byte nulo";
    case Tipo::SeparadorDeCaminho: return "nome de arquivo contém separador de caminho: " + q;
    case Tipo::ReferenciaDeDiretorio: return "nome de arquivo é uma referência a diretório: " + q;
    case Tipo::CaractereProibido:
      return fmt::format("nome de arquivo contém caractere proibido {}: {}", caractere_entre_aspas(caractere), q);
    case Tipo::CaractereDeControle: return "nome de arquivo contém caractere de controle: " + q;
    case Tipo::ReservadoNoWindows: return "nome de arquivo é reservado pelo Windows: " + q;
    case Tipo::TerminacaoAmbigua: return "nome de arquivo termina em ponto ou espaço: " + q;
    case Tipo::LongoDemais:
      return fmt::format("nome de arquivo tem {} bytes, acima do limite de {}", bytes, kLimiteDoNome);
  }
  // Reached only by a value outside the enum.
  return {};
}

std::string NomeInvalido::depuracao() const {
  std::string s(kNomesDasVariantes[static_cast<std::size_t>(tipo)]);
  switch (tipo) {
    case Tipo::Vazio:
    case Tipo::ByteNulo: return s;
    case Tipo::CaractereProibido:
      return fmt::format("{}({}, {})", s, entre_aspas(nome), caractere_entre_aspas(caractere));
    case Tipo::LongoDemais: return fmt::format("{}({})", s, bytes);
    default: return fmt::format("{}({})", s, entre_aspas(nome));
  }
}

namespace nome {

std::expected<std::string, NomeInvalido> validar(std::string_view nome) {
  if (nome.empty()) return std::unexpected(NomeInvalido{Tipo::Vazio});
  // The error carries the length and not the name, which may be of any size.
  if (nome.size() > kLimiteDoNome) return std::unexpected(NomeInvalido{Tipo::LongoDemais, {}, 0, nome.size()});
  if (nome.find('\0') != std::string_view::npos) return std::unexpected(NomeInvalido{Tipo::ByteNulo});
  if (nome.find_first_of("/\\") != std::string_view::npos)
    return std::unexpected(com_nome(Tipo::SeparadorDeCaminho, nome));
  // Must come before the test for a final dot, which would also catch these two names and report
  // them differently.
  if (nome == "." || nome == "..") return std::unexpected(com_nome(Tipo::ReferenciaDeDiretorio, nome));
  if (auto c = primeiro(nome, proibido))
    return std::unexpected(NomeInvalido{Tipo::CaractereProibido, std::string(nome), *c, 0});
  if (primeiro(nome, de_controle)) return std::unexpected(com_nome(Tipo::CaractereDeControle, nome));
  // Shares its variant with the forbidden punctuation but runs after the control test: a name with
  // both a tab and U+202E is reported for the tab.
  if (auto c = primeiro(nome, invisivel))
    return std::unexpected(NomeInvalido{Tipo::CaractereProibido, std::string(nome), *c, 0});
  // `back` needs a non-empty name, which the first test ensures.
  if (nome.back() == '.' || nome.back() == ' ') return std::unexpected(com_nome(Tipo::TerminacaoAmbigua, nome));
  // Windows reserves a device name whatever extension follows: "lpt1.tar.gz" is compared as
  // "lpt1". Without a dot the whole name is compared, and ".con" leaves an empty part that matches
  // no device.
  auto antes_do_ponto = nome.substr(0, nome.find('.'));
  if (std::ranges::any_of(kDispositivos, [&](std::string_view d) { return igual_sem_caixa(antes_do_ponto, d); }))
    return std::unexpected(com_nome(Tipo::ReservadoNoWindows, nome));
  return std::string(nome);
}

}  // namespace nome
}  // namespace qor::files
