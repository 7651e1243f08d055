#pragma once
// The diagnostic text form of protocol values, for log lines and error
// texts that people read (nothing reads it back). It is driven by the same
// tables as the JSON form:
//   - a record:                  Nome { campo: valor, outro: valor }
//   - a variant with fields:     ConnectionRequest { session: SessionId(7), ... }
//   - a variant carrying a value: Injetar(MouseMove { x: 1, y: 2 })
//   - a variant without fields, a name-only value: Pong, PeerGone
// Variant names come from the JSON tag, each word capitalised and the
// underscores dropped ("peer_gone" -> PeerGone); a variant with fields shows
// its record's name. Inside: integers in decimal, true/false, floats in
// their shortest form with a point (NaN, inf, -inf), texts quoted with
// escapes, None / Some(...), [a, b], a JSON value as its compact text.
//
// A type with its own form offers `std::string depuracao() const` (PeerId,
// SessionId, addresses, and every secret, which shows "<redigida>"), or a
// specialisation of Depuracao<T> with `static void escrever(std::string&,
// const T&)`, which wins over everything else. A record with flattened
// members needs such a specialisation, since its table names no field for
// them. A type without a JSON form (an event handed between our own
// modules) may still declare Registro / Etiquetado tables for this form.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "qor-base/log.hpp"
#include "qor-json/tipos.hpp"

namespace qor::proto {

template <class T> struct Depuracao;

// "peer_gone" -> "PeerGone", "h264" -> "H264", "KeyA" -> "KeyA".
std::string nome_de_depuracao(std::string_view nome_json);
// A text shown quoted with escapes, and with the value of every SDP
// "a=ice-pwd:" line (the ICE session's password) redacted.
void depurar_texto(std::string& saida, std::string_view texto);
// `texto` with the value after each "a=ice-pwd:" replaced by "<redigida>",
// up to the end of its line, raw or escaped as in a JSON text.
std::string sem_senha_do_ice(std::string_view texto);
void depurar_f64(std::string& saida, double v);
void depurar_f32(std::string& saida, float v);

template <class T> void depurar(std::string& saida, const T& v);

namespace detalhe {

template <class T>
void depurar_campos(std::string& saida, std::string_view nome, const T& v) {
  saida += nome;
  saida += " {";
  json::detalhe::para_cada(json::Registro<T>::campos, [&](const auto& c, std::size_t i) {
    using C = std::remove_cvref_t<decltype(c)>;
    static_assert(!C::achatado, "a record with flattened members needs its own Depuracao<T>");
    saida += i == 0 ? " " : ", ";
    saida += c.chave;
    saida += ": ";
    depurar<typename C::Tipo>(saida, v.*c.membro);
  });
  saida += " }";
}

template <class T>
void depurar_variante(std::string& saida, const T& v) {
  const auto& var = json::detalhe::variante(v);
  std::visit([&](const auto& a) {
    using A = std::remove_cvref_t<decltype(a)>;
    auto etiqueta = json::Etiquetado<T>::nomes[var.index()];
    if constexpr (json::EhEnvelope<A>) {
      saida += nome_de_depuracao(etiqueta);
      saida += '(';
      depurar(saida, a.*json::Envelope<A>::membro);
      saida += ')';
    } else if constexpr (json::EhRegistro<A>) {
      depurar_campos(saida, json::Registro<A>::nome, a);
    } else {
      saida += nome_de_depuracao(etiqueta);
    }
  }, var);
}

}  // namespace detalhe

template <class T>
void depurar(std::string& saida, const T& v) {
  namespace jd = json::detalhe;
  if constexpr (requires { Depuracao<T>::escrever(saida, v); }) {
    Depuracao<T>::escrever(saida, v);
  } else if constexpr (requires { { v.depuracao() } -> std::convertible_to<std::string>; }) {
    saida += v.depuracao();
  } else if constexpr (std::is_same_v<T, bool>) {
    saida += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    saida += fmt::format("{}", static_cast<std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>(v));
  } else if constexpr (std::is_same_v<T, double>) {
    depurar_f64(saida, v);
  } else if constexpr (std::is_same_v<T, float>) {
    depurar_f32(saida, v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    depurar_texto(saida, v);
  } else if constexpr (jd::EhOptional<T>::value) {
    if (!v) {
      saida += "None";
    } else {
      saida += "Some(";
      depurar(saida, *v);
      saida += ')';
    }
  } else if constexpr (jd::EhVector<T>::value) {
    saida += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) saida += ", ";
      depurar(saida, v[i]);
    }
    saida += ']';
  } else if constexpr (std::is_same_v<T, json::Valor>) {
    saida += sem_senha_do_ice(json::escrever_texto(v));
  } else if constexpr (json::EhRegistro<T>) {
    detalhe::depurar_campos(saida, json::Registro<T>::nome, v);
  } else if constexpr (json::EhEtiquetado<T>) {
    detalhe::depurar_variante(saida, v);
  } else if constexpr (json::EhNomes<T>) {
    saida += nome_de_depuracao(json::Nomes<T>::nomes[static_cast<std::size_t>(v)]);
  } else {
    static_assert(jd::falso<T>, "no diagnostic form for this type");
  }
}

template <class T>
std::string depuracao(const T& v) {
  std::string s;
  depurar(s, v);
  return s;
}

// The name a tagged value shows: "Hello", "ConnectionRequest", "Pong".
template <class T>
  requires json::EhEtiquetado<T>
std::string nome_da_variante(const T& v) {
  const auto& var = json::detalhe::variante(v);
  return std::visit([&](const auto& a) -> std::string {
    using A = std::remove_cvref_t<decltype(a)>;
    if constexpr (json::EhRegistro<A>) return std::string(json::Registro<A>::nome);
    else return nome_de_depuracao(json::Etiquetado<T>::nomes[var.index()]);
  }, var);
}

// A log field holding a value's diagnostic form.
template <class T>
log::Campo campo_depuracao(std::string_view nome, const T& v) {
  return log::campo_bruto(nome, depuracao(v));
}

}  // namespace qor::proto
