#include "qor-capture/erro_captura.hpp"

#include <fmt/format.h>

namespace qor::capture {

std::string ErroCaptura::texto() const {
  struct Visitante {
    std::string operator()(const erro::SemBackend&) const {
      return "nenhum backend de captura disponível nesta plataforma";
    }
    std::string operator()(const erro::SemConexaoGrafica& e) const {
      return fmt::format("não foi possível conectar ao servidor gráfico: {}", e.texto);
    }
    std::string operator()(const erro::SemQuadroNovo&) const { return "nenhum quadro novo disponível"; }
    std::string operator()(const erro::MonitorInexistente& e) const { return fmt::format("monitor {} não existe", e.id); }
    std::string operator()(const erro::QuadroInvalido& e) const { return fmt::format("quadro inválido: {}", e.texto); }
    std::string operator()(const erro::AcessoPerdido& e) const {
      return fmt::format("acesso à captura temporariamente perdido: {}", e.motivo);
    }
    std::string operator()(const erro::Falha& e) const { return fmt::format("falha na captura: {}", e.texto); }
    std::string operator()(const erro::Mensagem& e) const { return e.texto; }
    std::string operator()(const erro::RecusadaPorPermissao& e) const { return e.motivo; }
  };
  return std::visit(Visitante{}, v_);
}

ErroCaptura captura_negada(std::string_view motivo) {
  return erro::AcessoPerdido{fmt::format("captura negada pelo sistema: {}", motivo)};
}

}  // namespace qor::capture
