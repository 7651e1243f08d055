#include "qor-input/erro_entrada.hpp"

#include <fmt/format.h>

#include "qor-input/teclas.hpp"

namespace qor::input {

namespace {
template <class... F>
struct Visitante : F... {
  using F::operator()...;
};
}  // namespace

std::string ErroEntrada::texto() const {
  return std::visit(
      Visitante{
          [](const erro::SemBackend&) { return std::string("nenhum backend de injeção disponível nesta plataforma"); },
          [](const erro::ServidorGrafico& e) { return "não foi possível conectar ao servidor gráfico: " + e.texto; },
          [](const erro::Extensao& e) { return "extensão de injeção indisponível: " + e.texto; },
          [](const erro::TeclaNaoMapeada& e) {
            return fmt::format("tecla {} não pôde ser mapeada nesta plataforma", nome_para_log(e.tecla));
          },
          [](const erro::DimensaoInvalida& e) { return "dimensão inválida: " + e.texto; },
          [](const erro::FalhaNaInjecao& e) { return "falha na injeção: " + e.texto; },
          [](const erro::Outro& e) { return e.texto; },
      },
      v_);
}

}  // namespace qor::input
