#pragma once
// An injector that only records what it is asked, for tests of whatever
// drives an injector (the input thread, the host session). Each call is one
// line: "mover_mouse 3 3", "tecla KeyA desce", "botao Left sobe", "concluir".
// The record is shared, so it can be read after the injector has moved to
// another thread (read it once that thread is joined, or through `linhas`).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qor-input/injetor.hpp"

namespace qor::input {

struct RegistroDoInjetorFalso {
  // Given the line about to be recorded, an error makes that call fail (the
  // line is still recorded).
  std::function<std::optional<ErroEntrada>(const std::string& linha)> falhar;
  bool digita_texto = true;

  std::vector<std::string> linhas() const;
  void anotar(std::string linha);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> linhas_;
};

class InjetorFalso final : public Injetor {
 public:
  explicit InjetorFalso(std::shared_ptr<RegistroDoInjetorFalso> registro) : r_(std::move(registro)) {}

  ResultadoDeEntrada mover_mouse(std::int32_t x, std::int32_t y) override;
  ResultadoDeEntrada mover_mouse_relativo(std::int32_t dx, std::int32_t dy) override;
  ResultadoDeEntrada botao_mouse(MouseButton botao, bool pressionado) override;
  ResultadoDeEntrada rolar(std::int32_t dx, std::int32_t dy) override;
  bool digita_texto() override { return r_->digita_texto; }
  ResultadoDeEntrada tecla(Key tecla, bool pressionada) override;
  ResultadoDeEntrada texto(std::string_view utf8) override;
  ResultadoDeEntrada concluir() override;

 private:
  ResultadoDeEntrada chamada(std::string linha);
  std::shared_ptr<RegistroDoInjetorFalso> r_;
};

}  // namespace qor::input
