#pragma once
// The capture error. Variants in this order, each with its text:
//   SemBackend            "nenhum backend de captura disponível nesta plataforma"
//   SemConexaoGrafica     "não foi possível conectar ao servidor gráfico: {}"
//   SemQuadroNovo         "nenhum quadro novo disponível"
//   MonitorInexistente    "monitor {} não existe"
//   QuadroInvalido        "quadro inválido: {}"
//   AcessoPerdido         "acesso à captura temporariamente perdido: {}"
//   Falha                 "falha na captura: {}"
//   Mensagem              its text as it is
//   RecusadaPorPermissao  its reason as it is
// The capture loop keeps the video alive through SemQuadroNovo and
// AcessoPerdido (the capturer rebuilds itself on later calls) and ends it on
// the others.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qor::capture {

namespace erro {
struct SemBackend {};
struct SemConexaoGrafica { std::string texto; };
struct SemQuadroNovo {};
struct MonitorInexistente { std::uint32_t id = 0; };
struct QuadroInvalido { std::string texto; };
struct AcessoPerdido { std::string motivo; };
struct Falha { std::string texto; };
struct Mensagem { std::string texto; };
// Never produced by the X11 back end: a denial by the system is an
// AcessoPerdido whose reason begins "captura negada pelo sistema: ".
struct RecusadaPorPermissao { std::string motivo; };
}  // namespace erro

class ErroCaptura {
 public:
  using Variante = std::variant<erro::SemBackend, erro::SemConexaoGrafica, erro::SemQuadroNovo,
                                erro::MonitorInexistente, erro::QuadroInvalido, erro::AcessoPerdido, erro::Falha,
                                erro::Mensagem, erro::RecusadaPorPermissao>;

  template <class V>
    requires std::constructible_from<Variante, V>
  ErroCaptura(V v) : v_(std::move(v)) {}

  const Variante& variante() const { return v_; }
  template <class V>
  bool eh() const {
    return std::holds_alternative<V>(v_);
  }
  template <class V>
  const V* como() const {
    return std::get_if<V>(&v_);
  }
  std::string texto() const;


 private:
  Variante v_;
};

// The denial texts: a temporary loss whose reason begins "captura negada pelo
// sistema: ".
ErroCaptura captura_negada(std::string_view motivo);

}  // namespace qor::capture
