#include "qor-capture/capturador_falso.hpp"

#include <algorithm>

namespace qor::capture {

CapturadorFalso::CapturadorFalso(std::vector<MonitorDaCaptura> monitores) : monitores_(std::move(monitores)) {
  if (!monitores_.empty()) {
    selecionada_ = monitores_.front().id;
    dimensoes_ = {monitores_.front().largura, monitores_.front().altura};
  }
}

std::expected<std::vector<MonitorDaCaptura>, ErroCaptura> CapturadorFalso::telas() {
  if (erro_telas_) return std::unexpected(*erro_telas_);
  return monitores_;
}

std::expected<Quadro, ErroCaptura> CapturadorFalso::capturar() {
  if (respostas_.empty()) return std::unexpected(erro::SemQuadroNovo{});
  auto r = std::move(respostas_.front());
  respostas_.pop_front();
  return r;
}

std::expected<void, ErroCaptura> CapturadorFalso::selecionar_tela(std::uint32_t id) {
  auto it = std::ranges::find(monitores_, id, &MonitorDaCaptura::id);
  if (it == monitores_.end()) return std::unexpected(erro::MonitorInexistente{id});
  selecionada_ = id;
  dimensoes_ = {it->largura, it->altura};
  return {};
}

std::expected<void, ErroCaptura> CapturadorFalso::reiniciar() {
  ++reinicios_;
  return {};
}

}  // namespace qor::capture
