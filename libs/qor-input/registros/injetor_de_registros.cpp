#include "qor-input/registros/injetor_de_registros.hpp"

#include <fmt/format.h>

#include "qor-base/erro.hpp"

namespace qor::input {

ResultadoDeEntrada verificar_tela_virtual(const TelaVirtual& tela) {
  if (tela.largura > 0 && tela.altura > 0) return {};
  return std::unexpected(erro::DimensaoInvalida{fmt::format(
      "desktop virtual com dimensão {}x{}; sessão sem desktop interativo?", tela.largura, tela.altura)});
}

std::expected<std::unique_ptr<InjetorDeRegistros>, ErroEntrada> InjetorDeRegistros::criar(
    std::unique_ptr<EnviadorDeRegistros> enviador, RelogioMonotonico relogio) {
  QOR_TRY(verificar_tela_virtual(enviador->tela_virtual()));
  return std::unique_ptr<InjetorDeRegistros>(new InjetorDeRegistros(std::move(enviador), std::move(relogio)));
}

InjetorDeRegistros::InjetorDeRegistros(std::unique_ptr<EnviadorDeRegistros> enviador, RelogioMonotonico relogio)
    : enviador_(std::move(enviador)), envio_(*enviador_, std::move(relogio)) {}

ResultadoDeEntrada InjetorDeRegistros::um(const Registro& r) { return envio_.enviar_input(std::span(&r, 1)); }

ResultadoDeEntrada InjetorDeRegistros::mover_mouse(std::int32_t x, std::int32_t y) {
  auto tela = enviador_->tela_virtual();
  QOR_TRY(verificar_tela_virtual(tela));
  return um(registro_de_movimento(x, y, tela));
}

ResultadoDeEntrada InjetorDeRegistros::mover_mouse_relativo(std::int32_t dx, std::int32_t dy) {
  return um(registro_relativo(dx, dy));
}

ResultadoDeEntrada InjetorDeRegistros::botao_mouse(MouseButton botao, bool pressionado) {
  return um(registro_de_botao(botao, pressionado));
}

ResultadoDeEntrada InjetorDeRegistros::rolar(std::int32_t dx, std::int32_t dy) {
  auto r = registros_de_rolagem(dx, dy);
  return envio_.enviar_input(r);
}

bool InjetorDeRegistros::digita_texto() { return enviador_->digita_texto(); }

ResultadoDeEntrada InjetorDeRegistros::tecla(Key tecla, bool pressionada) {
  if (!enviador_->tecla_disponivel(tecla)) return std::unexpected(erro::TeclaNaoMapeada{tecla});
  return um(registro_de_tecla(tecla, pressionada));
}

ResultadoDeEntrada InjetorDeRegistros::texto(std::string_view utf8) {
  auto r = registros_de_texto(utf8);
  return envio_.enviar_input(r);
}

ResultadoDeEntrada InjetorDeRegistros::concluir() { return enviador_->concluir(); }

}  // namespace qor::input
