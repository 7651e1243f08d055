// The policy file's text form. toml++ parses the document; the schema walk,
// its refusals and the writer's fixed layout are ours.
#define TOML_ENABLE_UNRELEASED_FEATURES 1  // the newer TOML: \e, \x, multi-line inline tables
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "qor-json/numero.hpp"
#include "qor-json/leitor.hpp"
#include "qor-json/tipos.hpp"
#include "qor-session/session_config.hpp"
#include "qor-session/utf8.hpp"

namespace qor::session {
namespace {

// Converts the policy between TOML text and `SessionConfig`. Reading parses the document, retrying
// when an integer fits only in unsigned 64 bits, and then walks the tables key by key, stopping at
// the first unknown key, wrong type or bad value. A reading refusal passes through
// `erro_de_leitura`, which quotes the line of the original text and marks the place with carets.
// Writing composes the text by hand in a fixed order and can fail only on strings that are not
// UTF-8. Both directions share the value names below.
constexpr std::array<std::string_view, 8> kChavesDaRaiz = {
    "politica",         "senha_nao_supervisionada", "controle_de_peers", "peers_permitidos",
    "peers_bloqueados", "limites",                  "clipboard",         "arquivo_de_auditoria"};
// Like the root list, this one only feeds the "expected" part of an unknown-key refusal. The
// comparisons in the reader decide what is accepted, so a new key has to be added in both places.
constexpr std::array<std::string_view, 6> kChavesDeLimites = {
    "max_tentativas",          "backoff_base_segundos",        "backoff_maximo_segundos",
    "max_sessoes_simultaneas", "ocioso_ate_encerrar_segundos", "eventos_de_auditoria_em_memoria"};
constexpr std::array<std::string_view, 3> kChavesDoClipboard = {"host_para_viewer", "viewer_para_host",
                                                                "limite_bytes"};
// The position of a name in this list and the next two is the number of its enum value: the reader
// casts the index to the enum and the writer indexes with the enum. Reordering a list changes the
// meaning of existing files.
constexpr std::array<std::string_view, 3> kPoliticas = {"prompt_and_password", "password_only",
                                                        "unattended_fixed_password"};
constexpr std::array<std::string_view, 2> kControles = {"somente_lista", "qualquer_um"};
constexpr std::array<std::string_view, 3> kModos = {"desligado", "manual", "automatico"};

// ---- the report of a reading error ----

std::string_view linha_de(std::string_view texto, std::uint32_t numero) {
  // Lines are numbered from 1. A number past the last line gives an empty view; otherwise the
  // result points into `texto` and lives no longer than it.
  std::size_t inicio = 0;
  for (std::uint32_t l = 1; l < numero; ++l) {
    auto fim = texto.find('\n', inicio);
    if (fim == std::string_view::npos) return {};
    inicio = fim + 1;
  }
  auto fim = texto.find('\n', inicio);
  auto linha = texto.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
  // With CRLF line ends the carriage return would otherwise be quoted in the report and counted in
  // the line's length.
  if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
  return linha;
}

ErroDoToml erro_de_leitura(std::string_view texto, std::uint32_t linha, std::uint32_t coluna,
                           std::uint32_t largura, std::string causa) {
  // A position of 0 is raised to 1, so the unsigned subtraction below cannot wrap and the report
  // still has a line to show.
  linha = std::max<std::uint32_t>(linha, 1);
  coluna = std::max<std::uint32_t>(coluna, 1);
  auto trecho = linha_de(texto, linha);
  auto na_linha = caracteres(trecho);
  // At least one caret, and none past the end of the line.
  std::size_t resta = na_linha >= coluna ? na_linha - coluna + 1 : 1;
  // In a line of 10 characters, column 8 leaves room for 3, so a width of 20 is cut to three
  // carets. A column past the end still gets one.
  std::size_t marcas = std::clamp<std::size_t>(largura, 1, std::max<std::size_t>(resta, 1));
  std::string margem(fmt::formatted_size("{}", linha) + 1, ' ');
  ErroDoToml e;
  e.linha = linha;
  e.coluna = coluna;
  // The quoted text starts one space after its bar, so padding the caret line with `coluna` spaces
  // puts the first caret right under that column.
  e.mensagem = fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}\n", linha, coluna,
                           margem, linha, trecho, margem, std::string(coluna, ' '), std::string(marcas, '^'),
                           causa);
  e.causa = std::move(causa);
  return e;
}

// ---- integers beyond the signed 64-bit range ----

// toml++ holds integers as signed 64-bit and refuses larger ones, while the
// unsigned fields take the whole unsigned range. Such a literal is swapped
// for a zero of the same length (so every position stays put), the document
// is parsed again, and its true value is looked up by position.
using Grandes = std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t>;

// Columns count characters and the string is indexed by bytes, so UTF-8 continuation bytes are
// skipped. In "é=1", column 2 is byte 2, because the first letter takes two bytes. The walk stops
// at the end of the line.
std::size_t byte_da_coluna(std::string_view texto, std::size_t inicio_da_linha, std::uint32_t coluna) {
  std::size_t i = inicio_da_linha;
  for (std::uint32_t c = 1; c < coluna && i < texto.size() && texto[i] != '\n'; ++c) {
    ++i;
    while (i < texto.size() && (static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// Reads a TOML integer literal as unsigned 64-bit. "0xFFFF_FFFF_FFFF_FFFF" loses its prefix and
// underscores and gives 18446744073709551615. Anything larger, empty or not wholly numeric gives
// nothing.
std::optional<std::uint64_t> sem_sinal(std::string_view literal) {
  // from_chars does not accept a leading plus, and TOML allows one.
  if (!literal.empty() && literal.front() == '+') literal.remove_prefix(1);
  int base = 10;
  if (literal.size() > 2 && literal[0] == '0') {
    switch (literal[1]) {
      case 'x': base = 16; break;
      case 'o': base = 8; break;
      case 'b': base = 2; break;
      default: break;
    }
    if (base != 10) literal.remove_prefix(2);
  }
  std::string digitos;
  for (char c : literal)
    if (c != '_') digitos += c;
  std::uint64_t v = 0;
  auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), v, base);
  // from_chars stops at the first unsuitable character without reporting an error, so the end
  // position must be compared as well.
  if (erro != std::errc{} || fim != digitos.data() + digitos.size() || digitos.empty()) return std::nullopt;
  return v;
}

// True when one literal was swapped and parsing should be tried again; false leaves the parse
// error to be reported. For `x = 9223372036854775808` the error is at column 24, the 19-character
// literal starts at column 5, and the value is stored under that line and column 5.
bool trocar_inteiro_grande(std::string& texto, const toml::parse_error& e, Grandes& grandes) {
  // toml++ tells this case apart only by its message, so the match depends on the library's
  // wording. If that changes, large integers are reported as ordinary parse errors.
  if (e.description().find("is not representable in 64 bits") == std::string_view::npos) return false;
  const auto linha = e.source().begin.line;
  const auto coluna = e.source().begin.column;  // just after the literal
  std::size_t inicio_da_linha = 0;
  for (std::uint32_t l = 1; l < linha; ++l) {
    auto fim = texto.find('\n', inicio_da_linha);
    if (fim == std::string::npos) return false;
    inicio_da_linha = fim + 1;
  }
  std::size_t fim = byte_da_coluna(texto, inicio_da_linha, coluna);
  std::size_t inicio = fim;
  // Walking back from the end covers digits, letters of a base prefix or hexadecimal number,
  // underscores and a plus sign, and stops at a space, an equals sign or a bracket.
  auto do_literal = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '+';
  };
  while (inicio > inicio_da_linha && do_literal(texto[inicio - 1])) --inicio;
  // A negative literal that does not fit in 64 bits suits no field, so the original error stands.
  if (inicio > inicio_da_linha && texto[inicio - 1] == '-') return false;
  auto valor = sem_sinal(std::string_view(texto).substr(inicio, fim - inicio));
  // A value within the signed range would mean that the error was about something else. Being
  // above it also guarantees a literal of at least 16 characters, so `largura - 2` below cannot
  // wrap.
  if (!valor || *valor <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  const std::size_t largura = fim - inicio;
  // The zero is written in hexadecimal because TOML forbids leading zeros in a decimal number,
  // while "0x000" is valid at any length.
  texto.replace(inicio, largura, "0x" + std::string(largura - 2, '0'));
  // The literal is plain ASCII, so its length in bytes is also its length in columns, and the
  // difference is the column where the node will begin.
  grandes[{linha, static_cast<std::uint32_t>(coluna - largura)}] = *valor;
  return true;
}

// ---- the schema walk ----

class LeitorDePolitica {
 public:
  // Only a view is kept, so the text has to outlive the reader.
  explicit LeitorDePolitica(std::string_view original) : original_(original) {}

  std::expected<SessionConfig, ErroDoToml> ler() {
    // Swaps are made in this copy. Error reports quote `original_`, so the user sees the number as
    // it was written and not the zero that replaced it.
    std::string texto(original_);
    toml::table raiz;
    // The parser stops at its first error, so several large integers take several rounds. Each
    // swap removes one of them for good, which is why the loop ends.
    for (;;) {
      try {
        raiz = toml::parse(texto);
        break;
      } catch (const toml::parse_error& e) {
        if (!trocar_inteiro_grande(texto, e, grandes_))
          return std::unexpected(erro_de_leitura(original_, e.source().begin.line, e.source().begin.column, 1,
                                                 std::string(e.description())));
      }
    }
    // Starts from the defaults, so a key absent from the file keeps its default and an empty
    // document gives a default policy.
    SessionConfig c;
    // toml++ keeps a table's keys in byte order, the order the checks run in.
    for (auto&& [chave, no] : raiz) {
      const auto k = chave.str();
      if (k == "arquivo_de_auditoria") {
        auto s = QOR_TRY(texto_de(no, "path string"));
        c.arquivo_de_auditoria = std::filesystem::path(s);
      } else if (k == "clipboard") {
        c.clipboard = QOR_TRY(ler_clipboard(no));
      } else if (k == "controle_de_peers") {
        c.controle_de_peers = static_cast<ControleDePeers>(QOR_TRY(nome_de(no, kControles)));
      } else if (k == "limites") {
        c.limites = QOR_TRY(ler_limites(no));
      } else if (k == "peers_bloqueados") {
        c.peers_bloqueados = QOR_TRY(peers_de(no));
      } else if (k == "peers_permitidos") {
        c.peers_permitidos = QOR_TRY(peers_de(no));
      } else if (k == "politica") {
        c.politica = static_cast<AccessPolicy>(QOR_TRY(nome_de(no, kPoliticas)));
      } else if (k == "senha_nao_supervisionada") {
        c.senha_nao_supervisionada = QOR_TRY(texto_de(no, "a string"));
      } else {
        // A misspelt key stops the reading instead of being skipped, which would leave a default
        // in force without the user knowing.
        return std::unexpected(chave_desconhecida(chave, kChavesDaRaiz));
      }
    }
    return c;
  }

 private:
  std::uint32_t largura(const toml::source_region& r) const {
    // A region over several lines gets the largest width, which `erro_de_leitura` then cuts at the
    // end of the first line.
    if (r.end.line != r.begin.line) return std::numeric_limits<std::uint32_t>::max();
    return r.end.column > r.begin.column ? r.end.column - r.begin.column : 1;
  }

  ErroDoToml erro_em(const toml::source_region& r, std::string causa) const {
    return erro_de_leitura(original_, r.begin.line, r.begin.column, largura(r), std::move(causa));
  }

  template <std::size_t N>
  ErroDoToml chave_desconhecida(const toml::key& chave, const std::array<std::string_view, N>& nomes) const {
    return erro_em(chave.source(), fmt::format("unknown field `{}`, expected {}", chave.str(),
                                               json::lista_de_nomes(std::span<const std::string_view>(nomes))));
  }

  // How a found value is named in the wrong-type and bad-value causes.
  std::string descrever(const toml::node& no) const {
    switch (no.type()) {
      case toml::node_type::integer: return fmt::format("integer `{}`", inteiro(no));
      case toml::node_type::floating_point:
        return json::descrever(json::Numero{json::Numero::Tipo::F64, 0, 0, *no.value<double>()});
      case toml::node_type::boolean: return fmt::format("boolean `{}`", *no.value<bool>());
      case toml::node_type::string: return json::descrever_string(*no.value<std::string_view>());
      case toml::node_type::array: return "sequence";
      default: return "map";
    }
  }

  // The integer as written: a big one was swapped for a zero at parse time.
  std::string inteiro(const toml::node& no) const {
    // The swap kept the literal's length and place, so the node's starting position finds the
    // stored value.
    auto g = grandes_.find({no.source().begin.line, no.source().begin.column});
    if (g != grandes_.end()) return fmt::format("{}", g->second);
    return fmt::format("{}", *no.value<std::int64_t>());
  }

  ErroDoToml tipo_invalido(const toml::node& no, std::string_view esperado) const {
    return erro_em(no.source(), fmt::format("invalid type: {}, expected {}", descrever(no), esperado));
  }

  template <class T>
  std::expected<T, ErroDoToml> inteiro_de(const toml::node& no, std::string_view nome) const {
    // Three refusals in order: not an integer, negative, too large for `T`. For a 32-bit field
    // 4294967295 passes and 4294967296 does not.
    if (!no.is_integer()) return std::unexpected(tipo_invalido(no, nome));
    std::uint64_t v;
    auto g = grandes_.find({no.source().begin.line, no.source().begin.column});
    // The map must be asked before the node, because a swapped literal reads as 0 there.
    if (g != grandes_.end()) {
      v = g->second;
    } else {
      auto s = *no.value<std::int64_t>();
      // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
      if (s < 0)
        return std::unexpected(erro_em(no.source(), fmt::format("invalid value: integer `{}`, expected {}", s, nome)));
      v = static_cast<std::uint64_t>(s);
    }
    // Never true when `T` is a 64-bit type; the check matters for the narrower ones.
    if (v > std::numeric_limits<T>::max())
      return std::unexpected(erro_em(no.source(), fmt::format("invalid value: integer `{}`, expected {}", v, nome)));
    return static_cast<T>(v);
  }

  std::expected<std::string, ErroDoToml> texto_de(const toml::node& no, std::string_view esperado) const {
    if (!no.is_string()) return std::unexpected(tipo_invalido(no, esperado));
    return std::string(*no.value<std::string_view>());
  }

  template <std::size_t N>
  std::expected<std::size_t, ErroDoToml> nome_de(const toml::node& no,
                                                 const std::array<std::string_view, N>& nomes) const {
    // Gives the index of the name, so "manual" in `kModos` is 1. The comparison is exact, capitals
    // included. A table and any other non-string are refused with different wording.
    if (no.is_table()) return std::unexpected(tipo_invalido(no, "a variant name"));
    if (!no.is_string()) return std::unexpected(erro_em(no.source(), "wanted string or table"));
    auto s = *no.value<std::string_view>();
    for (std::size_t i = 0; i < N; ++i)
      if (nomes[i] == s) return i;
    auto lista = json::lista_de_nomes(std::span<const std::string_view>(nomes));
    return std::unexpected(erro_em(no.source(), fmt::format("unknown variant `{}`, expected {}", s, lista)));
  }

  std::expected<std::vector<proto::PeerId>, ErroDoToml> peers_de(const toml::node& no) const {
    const auto* lista = no.as_array();
    if (!lista) return std::unexpected(tipo_invalido(no, "a sequence"));
    std::vector<proto::PeerId> peers;
    // Stops at the first bad entry and points the error at that entry, not at the list. Order and
    // duplicates are kept as written.
    for (const auto& elemento : *lista) {
      auto s = QOR_TRY(texto_de(elemento, "a string"));
      auto id = proto::PeerId::from_str(s);
      if (!id) return std::unexpected(erro_em(elemento.source(), id.error().texto()));
      peers.push_back(*id);
    }
    return peers;
  }

  std::expected<Limites, ErroDoToml> ler_limites(const toml::node& no) const {
    const auto* tabela = no.as_table();
    if (!tabela) return std::unexpected(tipo_invalido(no, "struct Limites"));
    // Keys that are left out keep the defaults of `Limites`. Only type and width are checked here:
    // a 0 is read as 0, and the limits are not compared with one another.
    Limites l;
    for (auto&& [chave, valor] : *tabela) {
      const auto k = chave.str();
      if (k == "backoff_base_segundos")
        l.backoff_base_segundos = QOR_TRY(inteiro_de<std::uint64_t>(valor, "u64"));
      else if (k == "backoff_maximo_segundos")
        l.backoff_maximo_segundos = QOR_TRY(inteiro_de<std::uint64_t>(valor, "u64"));
      else if (k == "eventos_de_auditoria_em_memoria")
        l.eventos_de_auditoria_em_memoria = QOR_TRY(inteiro_de<std::size_t>(valor, "usize"));
      else if (k == "max_sessoes_simultaneas")
        l.max_sessoes_simultaneas = QOR_TRY(inteiro_de<std::size_t>(valor, "usize"));
      else if (k == "max_tentativas")
        l.max_tentativas = QOR_TRY(inteiro_de<std::uint32_t>(valor, "u32"));
      else if (k == "ocioso_ate_encerrar_segundos")
        l.ocioso_ate_encerrar_segundos = QOR_TRY(inteiro_de<std::uint64_t>(valor, "u64"));
      else return std::unexpected(chave_desconhecida(chave, kChavesDeLimites));
    }
    return l;
  }

  std::expected<ClipboardConfig, ErroDoToml> ler_clipboard(const toml::node& no) const {
    const auto* tabela = no.as_table();
    if (!tabela) return std::unexpected(tipo_invalido(no, "struct ClipboardConfig"));
    // A direction left out of the table stays `desligado`, and a missing limit stays at 3145728
    // bytes.
    ClipboardConfig c;
    for (auto&& [chave, valor] : *tabela) {
      const auto k = chave.str();
      if (k == "host_para_viewer")
        c.host_para_viewer = static_cast<ModoClipboard>(QOR_TRY(nome_de(valor, kModos)));
      else if (k == "limite_bytes")
        c.limite_bytes = QOR_TRY(inteiro_de<std::size_t>(valor, "usize"));
      else if (k == "viewer_para_host")
        c.viewer_para_host = static_cast<ModoClipboard>(QOR_TRY(nome_de(valor, kModos)));
      else return std::unexpected(chave_desconhecida(chave, kChavesDoClipboard));
    }
    return c;
  }

  std::string_view original_;
  // Filled while parsing and only looked up during the walk, which is why the walking methods can
  // be const.
  Grandes grandes_;
};

// ---- the writer ----

bool controle(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Picks the plainest TOML form that can hold the text. Ordinary text goes in double quotes; `C:\x`
// goes in single quotes, where a backslash needs no escape; `a"b'c` fits neither and becomes
// `"a\"b'c"`.
std::string string_toml(std::string_view s) {
  bool basica = true;
  bool literal = true;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || controle(c)) basica = false;
    if (c == '\'' || controle(c)) literal = false;
  }
  std::string saida;
  if (basica) {
    saida += '"';
    for (char c : s) {
      // A tab does not rule out this form, but it is written as an escape so that it stays visible
      // in the file.
      if (c == '\t') saida += "\\t"; else saida += c;
    }
    saida += '"';
  } else if (literal) {
    saida = fmt::format("'{}'", s);
  } else {
    // Neither plain form can hold it; the escaped basic string holds anything.
    saida += '"';
    for (unsigned char c : s) {
      switch (c) {
        case '"': saida += "\\\""; break;
        case '\\': saida += "\\\\"; break;
        case '\b': saida += "\\b"; break;
        case '\t': saida += "\\t"; break;
        case '\n': saida += "\\n"; break;
        case '\f': saida += "\\f"; break;
        case '\r': saida += "\\r"; break;
        default:
          if (controle(c)) saida += fmt::format("\\u{:04X}", c); else saida += static_cast<char>(c);
      }
    }
    saida += '"';
  }
  return saida;
}

// None or one peer stays on a single line; from two on, each gets its own line with a trailing
// comma, which TOML allows in arrays. The peer's text is quoted without escaping, so it must not
// contain quotes or backslashes.
std::string lista_de_peers(const std::vector<proto::PeerId>& peers) {
  if (peers.empty()) return "[]";
  if (peers.size() == 1) return fmt::format("[\"{}\"]", peers[0].para_texto());
  std::string s = "[\n";
  for (const auto& p : peers) s += fmt::format("    \"{}\",\n", p.para_texto());
  s += "]";
  return s;
}

}  // namespace

std::expected<SessionConfig, ErroDoToml> SessionConfig::de_toml(std::string_view texto) {
  return LeitorDePolitica(texto).ler();
}

std::expected<std::string, ErroDoToml> SessionConfig::para_toml() const {
  // A writing failure has no place in a document to point at, so the message is the bare cause,
  // without line or column.
  auto falha = [](std::string causa) {
    ErroDoToml e;
    e.mensagem = causa;
    e.causa = std::move(causa);
    return std::unexpected(std::move(e));
  };
  std::string t;
  auto linha = [&t](std::string_view chave, std::string_view valor) { t += fmt::format("{} = {}\n", chave, valor); };
  // The enum value is used directly as an index, so it must be one of the declared ones.
  linha("politica", string_toml(kPoliticas[static_cast<std::size_t>(politica)]));
  // An absent password writes no key at all, and reading the text back leaves it absent. An empty
  // password is written as an empty string, so the two stay distinct.
  if (senha_nao_supervisionada) {
    if (!utf8_valido(*senha_nao_supervisionada)) return falha("string contains invalid UTF-8 characters");
    linha("senha_nao_supervisionada", string_toml(*senha_nao_supervisionada));
  }
  linha("controle_de_peers", string_toml(kControles[static_cast<std::size_t>(controle_de_peers)]));
  linha("peers_permitidos", lista_de_peers(peers_permitidos));
  linha("peers_bloqueados", lista_de_peers(peers_bloqueados));
  if (arquivo_de_auditoria) {
    // A path on Linux may hold any bytes except zero, while a TOML document must be UTF-8, so such
    // a path is refused here instead of producing a file that cannot be read back.
    const auto& nativo = arquivo_de_auditoria->native();
    if (!utf8_valido(nativo)) return falha("path contains invalid UTF-8 characters");
    linha("arquivo_de_auditoria", string_toml(nativo));
  }
  // The root keys have to be written before this header, since in TOML a key after a table header
  // belongs to that table.
  t += "\n[limites]\n";
  linha("max_tentativas", fmt::format("{}", limites.max_tentativas));
  // A value above 9223372036854775807 is written in full; `de_toml` reads it back through
  // `trocar_inteiro_grande`.
  linha("backoff_base_segundos", fmt::format("{}", limites.backoff_base_segundos));
  linha("backoff_maximo_segundos", fmt::format("{}", limites.backoff_maximo_segundos));
  linha("max_sessoes_simultaneas", fmt::format("{}", limites.max_sessoes_simultaneas));
  linha("ocioso_ate_encerrar_segundos", fmt::format("{}", limites.ocioso_ate_encerrar_segundos));
  linha("eventos_de_auditoria_em_memoria", fmt::format("{}", limites.eventos_de_auditoria_em_memoria));
  t += "\n[clipboard]\n";
  linha("host_para_viewer", string_toml(kModos[static_cast<std::size_t>(clipboard.host_para_viewer)]));
  linha("viewer_para_host", string_toml(kModos[static_cast<std::size_t>(clipboard.viewer_para_host)]));
  linha("limite_bytes", fmt::format("{}", clipboard.limite_bytes));
  return t;
}

}  // namespace qor::session
