#pragma once
// The injector that turns each operation into injection records and hands
// them to `EnvioDeEntrada`: one record per move, button or key, up to two per
// scroll, all of a text in one batch. The platform part is the sender below.
#include <memory>

#include "qor-input/injetor.hpp"
#include "qor-input/registros/envio.hpp"

namespace qor::input {

class InjetorDeRegistros final : public Injetor {
 public:
  // Refuses a virtual screen without area: the process then has no
  // interactive display to inject into.
  static std::expected<std::unique_ptr<InjetorDeRegistros>, ErroEntrada> criar(
      std::unique_ptr<EnviadorDeRegistros> enviador, RelogioMonotonico relogio = std::chrono::steady_clock::now);

  ResultadoDeEntrada mover_mouse(std::int32_t x, std::int32_t y) override;
  ResultadoDeEntrada mover_mouse_relativo(std::int32_t dx, std::int32_t dy) override;
  ResultadoDeEntrada botao_mouse(MouseButton botao, bool pressionado) override;
  ResultadoDeEntrada rolar(std::int32_t dx, std::int32_t dy) override;
  bool digita_texto() override;
  ResultadoDeEntrada tecla(Key tecla, bool pressionada) override;
  ResultadoDeEntrada texto(std::string_view utf8) override;
  ResultadoDeEntrada concluir() override;

 private:
  InjetorDeRegistros(std::unique_ptr<EnviadorDeRegistros> enviador, RelogioMonotonico relogio);
  ResultadoDeEntrada um(const Registro& r);

  std::unique_ptr<EnviadorDeRegistros> enviador_;
  EnvioDeEntrada envio_;
};

// "desktop virtual com dimensão {}x{}; sessão sem desktop interativo?" when
// the screen has no area.
ResultadoDeEntrada verificar_tela_virtual(const TelaVirtual& tela);

}  // namespace qor::input
