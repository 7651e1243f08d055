#include "qor-input/injetor_falso.hpp"

#include <fmt/format.h>

namespace qor::input {

namespace {
std::string_view lado(bool desce) { return desce ? "desce" : "sobe"; }
}  // namespace

std::vector<std::string> RegistroDoInjetorFalso::linhas() const {
  std::lock_guard g(mutex_);
  return linhas_;
}

void RegistroDoInjetorFalso::anotar(std::string linha) {
  std::lock_guard g(mutex_);
  linhas_.push_back(std::move(linha));
}

ResultadoDeEntrada InjetorFalso::chamada(std::string linha) {
  std::optional<ErroEntrada> e;
  if (r_->falhar) e = r_->falhar(linha);
  r_->anotar(std::move(linha));
  if (e) return std::unexpected(*e);
  return {};
}

ResultadoDeEntrada InjetorFalso::mover_mouse(std::int32_t x, std::int32_t y) {
  return chamada(fmt::format("mover_mouse {} {}", x, y));
}
ResultadoDeEntrada InjetorFalso::mover_mouse_relativo(std::int32_t dx, std::int32_t dy) {
  return chamada(fmt::format("mover_mouse_relativo {} {}", dx, dy));
}
ResultadoDeEntrada InjetorFalso::botao_mouse(MouseButton botao, bool pressionado) {
  return chamada(fmt::format("botao {} {}", proto::nome(botao), lado(pressionado)));
}
ResultadoDeEntrada InjetorFalso::rolar(std::int32_t dx, std::int32_t dy) {
  return chamada(fmt::format("rolar {} {}", dx, dy));
}
ResultadoDeEntrada InjetorFalso::tecla(Key tecla, bool pressionada) {
  return chamada(fmt::format("tecla {} {}", proto::nome(tecla), lado(pressionada)));
}
ResultadoDeEntrada InjetorFalso::texto(std::string_view utf8) { return chamada(fmt::format("texto {}", utf8)); }
ResultadoDeEntrada InjetorFalso::concluir() { return chamada("concluir"); }

}  // namespace qor::input
