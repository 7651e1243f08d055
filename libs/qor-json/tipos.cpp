/*
 * Holds the parts of the typed reader that do not depend on the target type: the wording of shared
 * errors, string reading, and finding a name in a table. ler_indice_de_nome returns a position in
 * the table it was given, so callers can turn it into an enum value or a variant alternative. Its
 * string form and object form share the same lookup and the same fallback index.
 */
#include "qor-json/tipos.hpp"

#include <algorithm>

namespace qor::json {

std::string lista_de_nomes(std::span<const std::string_view> nomes) {
  switch (nomes.size()) {
    case 0: return "there are no variants";
    case 1: return fmt::format("`{}`", nomes[0]);
    case 2: return fmt::format("`{}` or `{}`", nomes[0], nomes[1]);
    default: break;
  }
  std::string t = "one of ";
  for (std::size_t i = 0; i < nomes.size(); ++i) {
    if (i > 0) t += ", ";
    t += '`';
    t += nomes[i];
    t += '`';
  }
  return t;
}

Erro variante_desconhecida(const Leitor& l, std::string_view recebido, std::span<const std::string_view> nomes) {
  return l.erro(TipoDeErro::VarianteDesconhecida,
                fmt::format("unknown variant `{}`, expected {}", recebido, lista_de_nomes(nomes)));
}

Erro comprimento_invalido(std::size_t recebido, std::string esperado) {
  return Erro{TipoDeErro::Comprimento, fmt::format("invalid length {}, expected {}", recebido, esperado), std::nullopt};
}

std::string elementos_em_sequencia(std::size_t n) {
  return fmt::format("{} element{} in sequence", n, n == 1 ? "" : "s");
}

std::string com_elementos(const Descricao& d, std::size_t n) {
  // A record TelaInfo with 2 fields gives "struct TelaInfo with 2 elements".
  return fmt::format("{} with {} element{}", d.texto(), n, n == 1 ? "" : "s");
}

Resultado<std::string> ler_string(Leitor& l) {
  if (l.espiar() != '"') return std::unexpected(l.tipo_invalido("a string"));
  std::string buffer;
  auto s = QOR_TRY(l.ler_string(buffer));
  // A result that points at the buffer was put together there, so the buffer itself is returned;
  // otherwise the text lies elsewhere and is copied out.
  if (s.data() == buffer.data()) return buffer;
  return std::string(s);
}

namespace {

std::optional<std::size_t> procurar(std::span<const std::string_view> nomes, std::string_view nome) {
  auto it = std::find(nomes.begin(), nomes.end(), nome);
  if (it == nomes.end()) return std::nullopt;
  return static_cast<std::size_t>(it - nomes.begin());
}

Erro mapa_de_uma_chave(const Leitor& l) {
  return l.erro(TipoDeErro::ValorInvalido, "invalid value: map, expected map with a single key");
}

}  // namespace

// A name as a string, or as an object with one member whose key is the name
// and whose value is null or {}.
Resultado<std::size_t> ler_indice_de_nome(Leitor& l, std::span<const std::string_view> nomes,
                                          std::optional<std::size_t> desconhecido) {
  int c = l.espiar();
  if (c == '"') {
    std::string buffer;
    auto s = QOR_TRY(l.ler_string(buffer));
    auto i = procurar(nomes, s);
    if (!i) i = desconhecido;
    if (!i) return std::unexpected(variante_desconhecida(l, s, nomes));
    return *i;
  }
  if (c != '{') return std::unexpected(l.tipo_invalido("string or map"));
  QOR_TRY(l.entrar());
  auto m = Membros::do_leitor(l);
  bool ha = QOR_TRY(m.proximo());
  if (!ha) return std::unexpected(mapa_de_uma_chave(l));
  // Copied because m moves on to look for a second member before the name is used.
  std::string nome(m.chave());
  auto bruto = QOR_TRY(m.reter());
  bool mais = QOR_TRY(m.proximo());
  if (mais) return std::unexpected(mapa_de_uma_chave(l));
  auto i = procurar(nomes, nome);
  if (!i) i = desconhecido;
  if (!i) return std::unexpected(variante_desconhecida(l, nome, nomes));
  // The value was kept as text, so a second reader checks it, and a wrong type is reported through
  // the outer reader l. Both {"Left":null} and {"Left":{}} give the index of Left, while
  // {"Left":1} fails.
  Leitor valor(bruto, true);
  int v = valor.espiar();
  if (v == 'n') return *i;
  if (v == '{') {
    QOR_TRY(valor.entrar());
    bool cheio = QOR_TRY(valor.primeiro_membro());
    if (!cheio) return *i;
    return std::unexpected(l.erro(TipoDeErro::TipoInvalido, "invalid type: map, expected unit"));
  }
  auto e = valor.tipo_invalido("unit");
  return std::unexpected(l.erro(e.tipo, e.mensagem));
}

}  // namespace qor::json
