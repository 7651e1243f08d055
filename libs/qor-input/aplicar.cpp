#include "qor-input/aplicar.hpp"

#include <array>
#include <variant>

#include "qor-base/log.hpp"

namespace qor::input {

namespace {

constexpr std::string_view kAlvo = "qor_input";

constexpr std::array<Key, 8> kVarreduraDeModificadores = {Key::ControlLeft, Key::ControlRight, Key::ShiftLeft,
                                                          Key::ShiftRight,  Key::AltLeft,      Key::AltRight,
                                                          Key::MetaLeft,    Key::MetaRight};

template <class... F>
struct Visitante : F... {
  using F::operator()...;
};

using E = proto::InputEvent;

// A key as its debug name when a log may name it, else the quoted stand-in.
log::Campo campo_da_tecla(Key k) {
  if (tecla_pode_ir_ao_log(k)) return log::campo_bruto("k", std::string(proto::nome(k)));
  return log::campo("k", nome_para_log(k));
}

}  // namespace

ResultadoDeEntrada aplicar_evento(Injetor& injetor, Pressionados& pressionados, const Mapeamento& mapeamento,
                                  proto::InputEvent evento) {
  auto passo = std::visit(
      Visitante{
          [&](const E::MouseMove& m) {
            auto [x, y] = mapeamento.mapear_coordenadas(m.x, m.y);
            return injetor.mover_mouse(x, y);
          },
          [&](const E::MouseMoveRelativo& m) { return injetor.mover_mouse_relativo(m.dx, m.dy); },
          [&](const E::MouseButton& b) {
            auto r = injetor.botao_mouse(b.button, b.pressed);
            if (r) pressionados.registrar_botao(b.button, b.pressed);
            return r;
          },
          [&](const E::Scroll& s) { return injetor.rolar(s.dx, s.dy); },
          [&](const E::Key& k) {
            auto r = injetor.tecla(k.key, k.pressed);
            if (r) pressionados.registrar_tecla(k.key, k.pressed);
            return r;
          },
          [&](const E::Text& t) { return injetor.texto(t.text); },
          // soltar_pendentes calls concluir itself.
          [&](const E::ReleaseAll&) { return soltar_pendentes(injetor, pressionados); },
      },
      evento.v);
  if (!passo || std::holds_alternative<E::ReleaseAll>(evento.v)) return passo;
  return injetor.concluir();
}

ResultadoDeEntrada soltar_pendentes(Injetor& injetor, Pressionados& pressionados) {
  auto soltura = pressionados.drenar_ordenados();
  if (!soltura.teclas.empty() || !soltura.botoes.empty())
    QOR_LOG_DEBUG(kAlvo, "soltando entradas pendentes", log::campo("teclas", soltura.teclas.size()),
                  log::campo("botoes", soltura.botoes.size()));
  for (auto b : soltura.botoes)
    if (auto r = injetor.botao_mouse(b, false); !r)
      QOR_LOG_WARN(kAlvo, "falha ao soltar botão", log::campo_bruto("b", std::string(proto::nome(b))),
                   log::campo("erro", r.error()));
  for (auto k : soltura.teclas)
    if (auto r = injetor.tecla(k, false); !r)
      QOR_LOG_WARN(kAlvo, "falha ao soltar tecla", campo_da_tecla(k),
                   log::campo("erro", r.error()));
  for (auto k : kVarreduraDeModificadores)
    if (auto r = injetor.tecla(k, false); !r)
      QOR_LOG_DEBUG(kAlvo, "falha ao soltar modificador (provavelmente já solto)",
                    campo_da_tecla(k), log::campo("erro", r.error()));
  return injetor.concluir();
}

}  // namespace qor::input

