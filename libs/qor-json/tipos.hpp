/*
 * Maps C++ types to JSON and back, with the form of a type chosen at compile time from its table
 * or its standard type. ler and escrever choose the branch and call themselves for nested values.
 * Records are matched by key in objects and by position in arrays. A tagged value first finds its
 * tag, keeps the other members as raw text, and then reads them as the alternative the tag names.
 * Failures come back through Resultado and end the read. The order of campos and nomes matters:
 * array positions, variant indices and enum numbers follow it.
 */
#pragma once
// Typed JSON reading and writing, driven by small tables that each codec
// writes once per type:
//
//   template <> struct qor::json::Registro<TelaInfo> {          // a record
//     static constexpr std::string_view nome = "TelaInfo";
//     static constexpr auto campos = std::tuple{
//         campo("id", &TelaInfo::id), campo("nome", &TelaInfo::nome)};
//   };
//   template <> struct qor::json::Etiquetado<Controle> {        // tagged
//     static constexpr std::string_view nome = "Controle";
//     static constexpr std::string_view chave = "t";
//     static constexpr std::array<std::string_view, 26> nomes = {...};
//   };
//   template <> struct qor::json::Nomes<MouseButton> {          // names only
//     static constexpr std::array<std::string_view, 5> nomes = {...};
//   };
//   template <> struct qor::json::Envelope<Entrada> {           // a variant
//     static constexpr auto membro = &Entrada::evento;          // that carries
//   };                                                          // one value
//   template <> struct qor::json::Texto<PeerId> {               // own parser
//     static Resultado<PeerId> ler(Leitor&);
//     static void escrever(Escritor&, const PeerId&);
//   };
//
// A tagged type is a std::variant (or a struct whose member `v` is one) whose
// alternatives are records, envelopes, or empty structs (variants without
// fields), in the order of `nomes`. Enumerations of names are enums numbered
// from 0 in the order of `nomes`. Every record field type must be default
// constructible.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "qor-base/erro.hpp"
#include "qor-json/escritor.hpp"
#include "qor-json/leitor.hpp"
#include "qor-json/membros.hpp"
#include "qor-json/valor.hpp"

namespace qor::json {

// Declared without a body, so for a type with no specialisation the requires expressions below are
// false instead of an error.
template <class T> struct Registro;
template <class T> struct Etiquetado;
template <class T> struct Nomes;
template <class T> struct Envelope;
template <class T> struct Texto;

template <class T>
concept EhRegistro = requires { Registro<T>::campos; };
template <class T>
concept EhEtiquetado = requires { Etiquetado<T>::chave; };
template <class T>
concept EhNomes = requires { Nomes<T>::nomes; };
template <class T>
concept EhEnvelope = requires { Envelope<T>::membro; };
// Tested before the other forms in ler and escrever, so a Texto specialisation overrides whatever
// form the type would otherwise get.
template <class T>
concept EhProprio = requires(Leitor& l) { Texto<T>::ler(l); };

// Field options.
inline constexpr unsigned kOmitirSeVazio = 1;  // left out when empty, false or absent; reads as such
inline constexpr unsigned kPadrao = 2;         // a missing member takes the default
// The array form looks at this option and no other: a field with just kPadrao still needs its
// element there. In turn, a field with just kPadraoNoArray still needs its member in an object,
// unless its type is optional.
inline constexpr unsigned kPadraoNoArray = 4;  // may be left off the end of the array form

struct SemPadrao {};

template <class C, class M, class F = SemPadrao, bool A = false>
struct Campo {
  using Tipo = M;
  static constexpr bool achatado = A;  // the value's members stand in the enclosing object
  std::string_view chave;
  M C::*membro;
  unsigned opcoes = 0;
  // A callable without arguments, not a value: aplicar_padrao calls it when the field is missing.
  F padrao = {};
};

template <class C, class M>
constexpr Campo<C, M> campo(std::string_view chave, M C::*membro, unsigned opcoes = 0) {
  return {chave, membro, opcoes, {}};
}
template <class C, class M, class F>
constexpr Campo<C, M, F> campo(std::string_view chave, M C::*membro, unsigned opcoes, F padrao) {
  // Giving a default is enough to let the member be missing: kPadraoNoArray (4) becomes 4 | 2 = 6.
  return {chave, membro, opcoes | kPadrao, padrao};
}
// A record or tagged value whose members are written into the enclosing
// object; reading collects every member no other field names.
template <class C, class M>
constexpr Campo<C, M, SemPadrao, true> campo_achatado(M C::*membro) {
  // The key is left empty and the reading loops skip the field by achatado, so a member whose key
  // really is "" is not taken for it.
  return {"", membro, 0, {}};
}

// How a record is named in errors: "struct TelaInfo", "struct variant Controle::Nitidez".
struct Descricao {
  std::string_view prefixo;
  std::string_view pai;
  std::string_view nome;
  std::string texto() const {
    return pai.empty() ? fmt::format("{}{}", prefixo, nome) : fmt::format("{}{}::{}", prefixo, pai, nome);
  }
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string lista_de_nomes(std::span<const std::string_view> nomes);
Erro variante_desconhecida(const Leitor& l, std::string_view recebido, std::span<const std::string_view> nomes);
Erro comprimento_invalido(std::size_t recebido, std::string esperado);
std::string elementos_em_sequencia(std::size_t n);
std::string com_elementos(const Descricao& d, std::size_t n);

namespace detalhe {

template <class T> struct EhOptional : std::false_type {};
template <class T> struct EhOptional<std::optional<T>> : std::true_type {};
template <class T> struct EhVector : std::false_type {};
template <class T, class A> struct EhVector<std::vector<T, A>> : std::true_type {};
template <class T> struct EhMapa : std::false_type {};
template <class V, class C, class A> struct EhMapa<std::map<std::string, V, C, A>> : std::true_type {};
template <class T> struct EhVariant : std::false_type {};
template <class... A> struct EhVariant<std::variant<A...>> : std::true_type {};

// Depends on T so that a static_assert using it fires only when its branch is instantiated.
template <class T> constexpr bool falso = false;

// Finds the std::variant behind a tagged type: the type of member v here, the type itself in the
// specialisation below.
template <class T>
struct VarianteDe {
  using tipo = std::remove_cvref_t<decltype(std::declval<T&>().v)>;
};
template <class... A>
struct VarianteDe<std::variant<A...>> {
  using tipo = std::variant<A...>;
};
template <class T> using Variante = typename VarianteDe<T>::tipo;

template <class T>
const Variante<T>& variante(const T& t) {
  if constexpr (EhVariant<T>::value) return t; else return t.v;
}
template <class T, std::size_t I, class A>
T construir(A&& a) {
  if constexpr (EhVariant<T>::value)
    return T(std::in_place_index<I>, std::forward<A>(a));
  else
    return T{Variante<T>(std::in_place_index<I>, std::forward<A>(a))};
}

// The comma fold visits the fields in table order and passes each one's position. It cannot be cut
// short, so callers that have finished or failed set a flag and let the remaining calls do
// nothing.
template <class Tupla, class F>
constexpr void para_cada(const Tupla& t, F&& f) {
  std::apply([&](const auto&... c) {
    std::size_t i = 0;
    (f(c, i++), ...);
  }, t);
}

template <class T>
constexpr std::size_t numero_de_campos() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Registro<T>::campos)>>;
}
template <class T>
constexpr bool tem_achatado() {
  bool r = false;
  para_cada(Registro<T>::campos, [&](const auto& c, std::size_t) { r = r || c.achatado; });
  return r;
}

// Types outside these cases never count as empty, so a number 0 is still written under
// kOmitirSeVazio.
template <class M>
bool vazio(const M& v) {
  if constexpr (std::is_same_v<M, bool>) return !v;
  else if constexpr (EhOptional<M>::value) return !v.has_value();
  else if constexpr (requires { v.empty(); }) return v.empty();
  else return false;
}

template <class T>
constexpr std::string_view nome_do_inteiro() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

}  // namespace detalhe

// Declared ahead because readers and writers are mutually recursive: a record reads its fields
// with ler, which may lead back to a record.
template <class T> Resultado<T> ler(Leitor& l);
template <class T> void escrever(Escritor& e, const T& v);
template <class T> Resultado<T> ler_de_membros(Membros& m, const Descricao& d);
template <class T> Resultado<T> ler_de_elementos(Elementos& e, const Descricao& d);
template <class T> void escrever_membros(Escritor& e, const T& v);

template <class T>
constexpr Descricao descricao_de() {
  if constexpr (EhRegistro<T>) return {"struct ", "", Registro<T>::nome};
  else if constexpr (EhEtiquetado<T>) return {"internally tagged enum ", "", Etiquetado<T>::nome};
  else return {"", "", ""};
}

// ---- scalars ----

template <class T>
Resultado<T> ler_inteiro(Leitor& l) {
  constexpr auto nome = detalhe::nome_do_inteiro<T>();
  int c = l.espiar();
  if (c != '-' && (c < '0' || c > '9')) return std::unexpected(l.tipo_invalido(nome));
  auto n = QOR_TRY(l.ler_numero());
  switch (n.tipo) {
    case Numero::Tipo::U64:
      // For u8, 255 passes and 256 falls through to valor_invalido below.
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n.u);
      break;
    case Numero::Tipo::I64:
      // Negative integers arrive as I64. For i8, -128 passes and -129 falls through; an unsigned
      // target has no test here, so -1 is refused for it.
      if constexpr (std::is_signed_v<T>)
        if (n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) return static_cast<T>(n.i);
      break;
    // A fraction or an exponent is refused even when the value is whole: 1e2 for u8 is a type
    // error that reports "floating point `100.0`", not a range error.
    case Numero::Tipo::F64:
      return std::unexpected(
          l.erro(TipoDeErro::TipoInvalido, fmt::format("invalid type: {}, expected {}", descrever(n), nome)));
  }
  return std::unexpected(l.valor_invalido(n, nome));
}

template <class T>
Resultado<T> ler_flutuante(Leitor& l) {
  int c = l.espiar();
  if (c != '-' && (c < '0' || c > '9'))
    return std::unexpected(l.tipo_invalido(std::is_same_v<T, float> ? "f32" : "f64"));
  auto n = QOR_TRY(l.ler_numero());
  switch (n.tipo) {
    // Large integers are rounded to what T can hold: 16777217 read as a float gives 16777216.
    case Numero::Tipo::U64: return static_cast<T>(n.u);
    case Numero::Tipo::I64: return static_cast<T>(n.i);
    case Numero::Tipo::F64: break;
  }
  return static_cast<T>(n.f);
}

Resultado<std::string> ler_string(Leitor& l);

// ---- names only ----

// With `desconhecido`, a name outside `nomes` reads as that index instead of
// failing (the object form still needs null or {} under the name).
Resultado<std::size_t> ler_indice_de_nome(Leitor& l, std::span<const std::string_view> nomes,
                                          std::optional<std::size_t> desconhecido = std::nullopt);

template <class T>
Resultado<T> ler_nome(Leitor& l) {
  auto i = QOR_TRY(ler_indice_de_nome(l, Nomes<T>::nomes));
  return static_cast<T>(i);
}

// ---- records ----

template <class T>
Resultado<T> ler_registro(Leitor& l, const Descricao& d) {
  int c = l.espiar();
  if (c == '{') {
    QOR_TRY(l.entrar());
    auto m = Membros::do_leitor(l);
    return ler_de_membros<T>(m, d);
  }
  // The members of a flattened field have no positions of their own, so such a record has no array
  // form and '[' ends in the type error below.
  if (c == '[' && !detalhe::tem_achatado<T>()) {
    QOR_TRY(l.entrar());
    auto e = Elementos::do_leitor(l);
    return ler_de_elementos<T>(e, d);
  }
  return std::unexpected(l.tipo_invalido(d.texto()));
}

template <class T, class C>
void aplicar_padrao(T& v, const C& c) {
  using M = typename C::Tipo;
  if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(c.padrao)>, SemPadrao>)
    v.*c.membro = c.padrao();
  else
    v.*c.membro = M{};
}

template <class C>
constexpr bool pode_faltar(const C& c) {
  return (c.opcoes & (kOmitirSeVazio | kPadrao)) != 0 || detalhe::EhOptional<typename C::Tipo>::value;
}

// Works in three steps: members go to the field with the same key in whatever order they come,
// unseen fields then take a default or fail, and flattened fields are read last from the members
// left over. The last step has to wait, since only the end of the object shows that the leftovers
// are complete.
template <class T>
Resultado<T> ler_registro_de_membros(Membros& m, const Descricao&) {
  constexpr std::size_t n = detalhe::numero_de_campos<T>();
  constexpr bool achatado = detalhe::tem_achatado<T>();
  T valor{};
  std::array<bool, n> visto{};
  std::vector<MembroRetido> outros;
  for (;;) {
    bool ha = QOR_TRY(m.proximo());
    if (!ha) break;
    std::string_view k = m.chave();
    bool achou = false;
    // The lambda cannot return from the enclosing function, so it leaves its error in r and
    // QOR_TRY passes it on after the loop over the fields.
    Resultado<void> r{};
    detalhe::para_cada(Registro<T>::campos, [&](const auto& c, std::size_t i) {
      if (achou || c.achatado || c.chave != k) return;
      achou = true;
      if (visto[i]) {
        r = std::unexpected(m.erro_na_chave(TipoDeErro::CampoRepetido, fmt::format("duplicate field `{}`", k)));
        return;
      }
      visto[i] = true;
      auto lido = ler<typename std::remove_cvref_t<decltype(c)>::Tipo>(m.valor());
      if (!lido) r = std::unexpected(std::move(lido).error());
      else valor.*c.membro = std::move(*lido);
    });
    QOR_TRY(std::move(r));
    if (achou) continue;
    if constexpr (achatado) {
      auto bruto = QOR_TRY(m.reter());
      outros.push_back({std::string(k), bruto});
    } else {
      // Without a flattened field to receive them, unknown members are skipped rather than
      // refused.
      QOR_TRY(m.pular());
    }
  }
  Resultado<void> r{};
  detalhe::para_cada(Registro<T>::campos, [&](const auto& c, std::size_t i) {
    // Once r holds an error the rest is skipped, so the first missing field in table order is the
    // one reported. Flattened fields are left out because their own reader reports what they lack.
    if (!r || visto[i] || c.achatado) return;
    if (pode_faltar(c))
      aplicar_padrao(valor, c);
    else
      r = std::unexpected(m.erro(TipoDeErro::CampoFaltando, fmt::format("missing field `{}`", c.chave)));
  });
  QOR_TRY(std::move(r));
  if constexpr (achatado) {
    detalhe::para_cada(Registro<T>::campos, [&](const auto& c, std::size_t) {
      using C = std::remove_cvref_t<decltype(c)>;
      if constexpr (C::achatado) {
        if (!r) return;
        // A fresh source for each flattened field: two of them both see all the leftover members,
        // not just those the first did not use.
        auto fonte = Membros::retidos(outros);
        auto lido = ler_de_membros<typename C::Tipo>(fonte, descricao_de<typename C::Tipo>());
        if (!lido) r = std::unexpected(std::move(lido).error());
        else valor.*c.membro = std::move(*lido);
      }
    });
    QOR_TRY(std::move(r));
  }
  return valor;
}

template <class T>
Resultado<T> ler_registro_de_elementos(Elementos& e, const Descricao& d) {
  constexpr std::size_t n = detalhe::numero_de_campos<T>();
  // ler_registro already turns such records away from arrays, but the tagged readers reach this
  // function directly.
  if constexpr (detalhe::tem_achatado<T>())
    return std::unexpected(e.erro(TipoDeErro::TipoInvalido, fmt::format("invalid type: sequence, expected {}", d.texto())));
  T valor{};
  Resultado<void> r{};
  bool acabou = false;
  std::size_t lidos = 0;
  detalhe::para_cada(Registro<T>::campos, [&](const auto& c, std::size_t) {
    if (!r) return;
    if (!acabou) {
      auto ha = e.proximo();
      if (!ha) {
        r = std::unexpected(std::move(ha).error());
        return;
      }
      acabou = !*ha;
    }
    // Once the end is seen, e.proximo() is not called again and each later field must carry
    // kPadraoNoArray. With 3 fields and the array [1,2], the third field either takes its default
    // or fails with lidos = 2: "invalid length 2, expected ... with 3 elements".
    if (acabou) {
      if (c.opcoes & kPadraoNoArray)
        aplicar_padrao(valor, c);
      else
        r = std::unexpected(comprimento_invalido(lidos, com_elementos(d, n)));
      return;
    }
    auto lido = ler<typename std::remove_cvref_t<decltype(c)>::Tipo>(e.valor());
    if (!lido) r = std::unexpected(std::move(lido).error());
    else valor.*c.membro = std::move(*lido);
    ++lidos;
  });
  QOR_TRY(std::move(r));
  // If the end was already seen there is nothing left to check. Otherwise all n fields took an
  // element, and one more is an error; the length reported is n plus the count of the rest.
  if (!acabou) {
    bool mais = QOR_TRY(e.proximo());
    if (mais) {
      auto resto = QOR_TRY(e.contar_resto());
      return std::unexpected(comprimento_invalido(n + resto, elementos_em_sequencia(n)));
    }
  }
  return valor;
}

template <class T>
void escrever_membros_registro(Escritor& e, const T& v) {
  // Writes members only, with no braces, so that flattened fields and variants can share the
  // object the caller opened. The return below leaves out just the one field; an empty optional
  // without kOmitirSeVazio is still written, as null.
  detalhe::para_cada(Registro<T>::campos, [&](const auto& c, std::size_t) {
    using C = std::remove_cvref_t<decltype(c)>;
    if constexpr (C::achatado) {
      escrever_membros<typename C::Tipo>(e, v.*c.membro);
    } else {
      if ((c.opcoes & kOmitirSeVazio) && detalhe::vazio(v.*c.membro)) return;
      e.chave(c.chave);
      escrever<typename C::Tipo>(e, v.*c.membro);
    }
  });
}

// ---- tagged values ----

template <class T>
Resultado<std::size_t> ler_etiqueta(Leitor& l) {
  constexpr auto& nomes = Etiquetado<T>::nomes;
  int c = l.espiar();
  if (c == '"') return ler_indice_de_nome(l, nomes);
  // A number is taken as a position in nomes only when l.retido() holds. With 26 names, 0 to 25
  // pass and 26 fails with "variant index 0 <= i < 26". A leading '-' does not pass the digit test
  // and ends in the type error at the bottom.
  if (l.retido() && c >= '0' && c <= '9') {
    auto n = QOR_TRY(l.ler_numero());
    if (n.tipo == Numero::Tipo::U64) {
      if (n.u < nomes.size()) return static_cast<std::size_t>(n.u);
      return std::unexpected(l.valor_invalido(n, fmt::format("variant index 0 <= i < {}", nomes.size())));
    }
    return std::unexpected(l.erro(TipoDeErro::TipoInvalido,
                                  fmt::format("invalid type: {}, expected variant identifier", descrever(n))));
  }
  return std::unexpected(l.tipo_invalido("variant identifier"));
}

template <class T, std::size_t I>
Resultado<T> ler_corpo_membros(std::span<const MembroRetido> resto) {
  using A = std::variant_alternative_t<I, detalhe::Variante<T>>;
  auto m = Membros::retidos(resto);
  // The carried value is read from the same member list, so its members stand beside the tag. The
  // outer tag is not in resto, so a tagged type carried here needs a different chave to find its
  // own tag.
  if constexpr (EhEnvelope<A>) {
    using In = std::remove_cvref_t<decltype(std::declval<A&>().*Envelope<A>::membro)>;
    auto dentro = QOR_TRY(ler_de_membros<In>(m, descricao_de<In>()));
    A a{};
    a.*Envelope<A>::membro = std::move(dentro);
    return detalhe::construir<T, I>(std::move(a));
  } else if constexpr (EhRegistro<A>) {
    auto a = QOR_TRY(ler_registro_de_membros<A>(m, {"struct variant ", Etiquetado<T>::nome, Registro<A>::nome}));
    return detalhe::construir<T, I>(std::move(a));
  } else {
    static_assert(std::is_empty_v<A>, "a variant is a record, an envelope or an empty struct");
    // Leftover members are ignored for a variant without fields, whereas the array form refuses
    // leftover elements.
    return detalhe::construir<T, I>(A{});
  }
}

template <class T, std::size_t I>
Resultado<T> ler_corpo_elementos(std::span<const std::string_view> resto) {
  using A = std::variant_alternative_t<I, detalhe::Variante<T>>;
  auto e = Elementos::retidos(resto);
  if constexpr (EhEnvelope<A>) {
    using In = std::remove_cvref_t<decltype(std::declval<A&>().*Envelope<A>::membro)>;
    auto dentro = QOR_TRY(ler_de_elementos<In>(e, descricao_de<In>()));
    A a{};
    a.*Envelope<A>::membro = std::move(dentro);
    return detalhe::construir<T, I>(std::move(a));
  } else if constexpr (EhRegistro<A>) {
    auto a = QOR_TRY(ler_registro_de_elementos<A>(e, {"struct variant ", Etiquetado<T>::nome, Registro<A>::nome}));
    return detalhe::construir<T, I>(std::move(a));
  } else {
    if (!resto.empty()) return std::unexpected(comprimento_invalido(resto.size(), elementos_em_sequencia(0)));
    return detalhe::construir<T, I>(A{});
  }
}

// Turns the runtime index into a template argument through a table with one function per
// alternative; Fonte decides between the member and the element readers. The index is not checked
// here: ler_etiqueta returns one below nomes.size(), and the static_assert makes that the number
// of alternatives.
template <class T, class Fonte, class F>
Resultado<T> despachar_corpo(std::size_t indice, std::span<const Fonte> resto, F) {
  constexpr std::size_t n = std::variant_size_v<detalhe::Variante<T>>;
  static_assert(n == Etiquetado<T>::nomes.size(), "one name per variant");
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    using Funcao = Resultado<T> (*)(std::span<const Fonte>);
    constexpr Funcao tabela[] = {[] {
      if constexpr (std::is_same_v<Fonte, MembroRetido>) return &ler_corpo_membros<T, I>;
      else return &ler_corpo_elementos<T, I>;
    }()...};
    return tabela[indice](resto);
  }(std::make_index_sequence<n>{});
}

// The tag may stand anywhere in the object, so the other members are kept as text until the whole
// object has been seen. In {"x":1,"t":"Nitidez"}, x is kept as the text 1, t selects the
// alternative, and only then is x read with its field's type.
template <class T>
Resultado<T> ler_etiquetado_de_membros(Membros& m) {
  constexpr auto chave = Etiquetado<T>::chave;
  std::optional<std::size_t> indice;
  std::vector<MembroRetido> resto;
  for (;;) {
    bool ha = QOR_TRY(m.proximo());
    if (!ha) break;
    if (m.chave() == chave) {
      if (indice)
        return std::unexpected(m.erro_na_chave(TipoDeErro::CampoRepetido, fmt::format("duplicate field `{}`", chave)));
      indice = QOR_TRY(ler_etiqueta<T>(m.valor()));
      continue;
    }
    std::string k(m.chave());
    auto bruto = QOR_TRY(m.reter());
    resto.push_back({std::move(k), bruto});
  }
  if (!indice) return std::unexpected(m.erro(TipoDeErro::CampoFaltando, fmt::format("missing field `{}`", chave)));
  return despachar_corpo<T>(*indice, std::span<const MembroRetido>(resto), 0);
}

// In the array form the tag must come first, and the remaining elements fill the fields in table
// order. They are kept as text so that the body reader gets a list without the tag.
template <class T>
Resultado<T> ler_etiquetado_de_elementos(Elementos& e) {
  bool ha = QOR_TRY(e.proximo());
  if (!ha)
    return std::unexpected(e.erro(TipoDeErro::CampoFaltando, fmt::format("missing field `{}`", Etiquetado<T>::chave)));
  auto indice = QOR_TRY(ler_etiqueta<T>(e.valor()));
  std::vector<std::string_view> resto;
  for (;;) {
    bool mais = QOR_TRY(e.proximo());
    if (!mais) break;
    resto.push_back(QOR_TRY(e.reter()));
  }
  return despachar_corpo<T>(indice, std::span<const std::string_view>(resto), 0);
}

template <class T>
Resultado<T> ler_etiquetado(Leitor& l) {
  int c = l.espiar();
  if (c == '{') {
    QOR_TRY(l.entrar());
    auto m = Membros::do_leitor(l);
    return ler_etiquetado_de_membros<T>(m);
  }
  if (c == '[') {
    QOR_TRY(l.entrar());
    auto e = Elementos::do_leitor(l);
    return ler_etiquetado_de_elementos<T>(e);
  }
  return std::unexpected(l.tipo_invalido(descricao_de<T>().texto()));
}

template <class T>
void escrever_membros_etiquetado(Escritor& e, const T& v) {
  const auto& var = detalhe::variante(v);
  // The tag goes before the fields, and var.index() picks its name, so nomes must follow the order
  // of the alternatives. A variant without fields writes nothing more, giving {"t":"name"} for the
  // key "t".
  e.chave(Etiquetado<T>::chave);
  e.texto(Etiquetado<T>::nomes[var.index()]);
  std::visit([&](const auto& a) {
    using A = std::remove_cvref_t<decltype(a)>;
    if constexpr (EhEnvelope<A>) {
      using In = std::remove_cvref_t<decltype(a.*Envelope<A>::membro)>;
      escrever_membros<In>(e, a.*Envelope<A>::membro);
    } else if constexpr (EhRegistro<A>) {
      escrever_membros_registro<A>(e, a);
    }
  }, var);
}

// ---- dispatch ----

template <class T>
Resultado<T> ler_de_membros(Membros& m, const Descricao& d) {
  if constexpr (EhEtiquetado<T>) return ler_etiquetado_de_membros<T>(m);
  else if constexpr (EhRegistro<T>) return ler_registro_de_membros<T>(m, d);
  else static_assert(detalhe::falso<T>, "only records and tagged values read from members");
}

template <class T>
Resultado<T> ler_de_elementos(Elementos& e, const Descricao& d) {
  if constexpr (EhEtiquetado<T>) return ler_etiquetado_de_elementos<T>(e);
  else if constexpr (EhRegistro<T>) return ler_registro_de_elementos<T>(e, d);
  else static_assert(detalhe::falso<T>, "only records and tagged values read from elements");
}

template <class T>
void escrever_membros(Escritor& e, const T& v) {
  if constexpr (EhEtiquetado<T>) escrever_membros_etiquetado(e, v);
  else if constexpr (EhRegistro<T>) escrever_membros_registro(e, v);
  else static_assert(detalhe::falso<T>, "only records and tagged values write members");
}

template <class T>
Resultado<T> ler(Leitor& l) {
  // The order of the tests matters. Texto comes first so that a type's own parser wins, and bool
  // comes before the integers because std::is_integral_v<bool> is true.
  if constexpr (EhProprio<T>) {
    return Texto<T>::ler(l);
  } else if constexpr (std::is_same_v<T, bool>) {
    int c = l.espiar();
    if (c == 't' || c == 'f') return l.ler_literal_bool();
    return std::unexpected(l.tipo_invalido("a boolean"));
  } else if constexpr (std::is_integral_v<T>) {
    return ler_inteiro<T>(l);
  } else if constexpr (std::is_floating_point_v<T>) {
    return ler_flutuante<T>(l);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ler_string(l);
  } else if constexpr (std::is_same_v<T, Valor>) {
    return ler_valor(l);
  } else if constexpr (detalhe::EhOptional<T>::value) {
    if (l.espiar() == 'n') {
      QOR_TRY(l.ler_nulo());
      return T{};
    }
    auto x = QOR_TRY(ler<typename T::value_type>(l));
    return T{std::move(x)};
  } else if constexpr (detalhe::EhVector<T>::value) {
    if (l.espiar() != '[') return std::unexpected(l.tipo_invalido("a sequence"));
    QOR_TRY(l.entrar());
    T lista;
    for (bool ha = QOR_TRY(l.primeiro_elemento()); ha; ha = QOR_TRY(l.proximo_elemento())) {
      // ler_bytes_simples may append bytes to the list directly; when it returns false, the
      // element goes through ler with its range check. After continue the loop still calls
      // l.proximo_elemento(), so the reader must then stand just after an element.
      if constexpr (std::is_same_v<typename T::value_type, std::uint8_t>) {
        l.espiar();
        if (l.ler_bytes_simples(lista)) continue;
      }
      lista.push_back(QOR_TRY(ler<typename T::value_type>(l)));
    }
    return lista;
  } else if constexpr (detalhe::EhMapa<T>::value) {
    if (l.espiar() != '{') return std::unexpected(l.tipo_invalido("a map"));
    QOR_TRY(l.entrar());
    auto m = Membros::do_leitor(l);
    T mapa;
    for (bool ha = QOR_TRY(m.proximo()); ha; ha = QOR_TRY(m.proximo())) {
      std::string k(m.chave());
      // A repeated key replaces the earlier value, unlike in records, where it is an error:
      // {"a":1,"a":2} gives 2.
      mapa.insert_or_assign(std::move(k), QOR_TRY(ler<typename T::mapped_type>(m.valor())));
    }
    return mapa;
  } else if constexpr (EhRegistro<T>) {
    return ler_registro<T>(l, descricao_de<T>());
  } else if constexpr (EhEtiquetado<T>) {
    return ler_etiquetado<T>(l);
  } else if constexpr (EhNomes<T>) {
    return ler_nome<T>(l);
  } else {
    static_assert(detalhe::falso<T>, "no JSON form for this type");
  }
}

template <class T>
void escrever(Escritor& e, const T& v) {
  if constexpr (EhProprio<T>) {
    Texto<T>::escrever(e, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    e.booleano(v);
  } else if constexpr (std::is_integral_v<T>) {
    e.inteiro(v);
  } else if constexpr (std::is_same_v<T, float>) {
    // Kept apart from double because widening changes the shortest text: 0.1f as a double would
    // need 0.10000000149011612.
    e.f32(v);
  } else if constexpr (std::is_same_v<T, double>) {
    e.f64(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    e.texto(v);
  } else if constexpr (std::is_same_v<T, Valor>) {
    escrever_valor(e, v);
  } else if constexpr (detalhe::EhOptional<T>::value) {
    if (v) escrever<typename T::value_type>(e, *v); else e.nulo();
  } else if constexpr (detalhe::EhVector<T>::value) {
    e.abrir_lista();
    for (const auto& x : v) escrever<typename T::value_type>(e, x);
    e.fechar_lista();
  } else if constexpr (detalhe::EhMapa<T>::value) {
    e.abrir_objeto();
    for (const auto& [k, x] : v) {
      e.chave(k);
      escrever<typename T::mapped_type>(e, x);
    }
    e.fechar_objeto();
  } else if constexpr (EhRegistro<T> || EhEtiquetado<T>) {
    // The braces are written here and not in escrever_membros, which also runs inside an object
    // that is already open.
    e.abrir_objeto();
    escrever_membros<T>(e, v);
    e.fechar_objeto();
  } else if constexpr (EhNomes<T>) {
    e.texto(Nomes<T>::nomes[static_cast<std::size_t>(v)]);
  } else {
    static_assert(detalhe::falso<T>, "no JSON form for this type");
  }
}

// ---- whole texts ----

// Exactly one value, with only whitespace around it.
template <class T>
Resultado<T> ler_texto(std::string_view entrada) {
  Leitor l(entrada);
  auto v = QOR_TRY(ler<T>(l));
  // Without this, text after the value would go unnoticed and "1 2" would read as 1.
  QOR_TRY(l.terminar());
  return v;
}

template <class T>
std::string escrever_texto(const T& v) {
  Escritor e;
  escrever(e, v);
  return std::move(e).terminar();
}

// Conversions to and from a generic value (a payload carried inside another
// message). Reading back applies the typed rules; the value's own syntax was
// settled when it was read.
template <class T>
Valor para_valor(const T& v) {
  // Goes through text, so the result has the same shape as a written and reread value. This relies
  // on escrever<T> producing one well-formed value, a rule that binds Texto writers too.
  auto texto = escrever_texto(v);
  Leitor l(texto);
  return *ler_valor(l);
}

template <class T>
Resultado<T> de_valor(const Valor& v) {
  auto texto = escrever_texto(v);
  // Built with true, as ler_indice_de_nome does for kept text. No l.terminar() is needed after the
  // read, because the text was just written from a single Valor.
  Leitor l(texto, true);
  return ler<T>(l);
}

}  // namespace qor::json
