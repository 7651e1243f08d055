#include "qor-app/tela/sessao/entrada_da_janela.hpp"

#include <GLFW/glfw3.h>

#include <cmath>
#include <string>

namespace qor::app {

namespace {

using proto::InputEvent;
using proto::Key;

std::string utf8(unsigned ponto) {
  std::string s;
  if (ponto < 0x80) {
    s += static_cast<char>(ponto);
  } else if (ponto < 0x800) {
    s += static_cast<char>(0xC0 | (ponto >> 6));
    s += static_cast<char>(0x80 | (ponto & 0x3F));
  } else if (ponto < 0x10000) {
    s += static_cast<char>(0xE0 | (ponto >> 12));
    s += static_cast<char>(0x80 | ((ponto >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ponto & 0x3F));
  } else if (ponto < 0x110000) {
    s += static_cast<char>(0xF0 | (ponto >> 18));
    s += static_cast<char>(0x80 | ((ponto >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((ponto >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ponto & 0x3F));
  }
  return s;
}

std::optional<proto::MouseButton> botao_do_toolkit(int botao) {
  switch (botao) {
    case GLFW_MOUSE_BUTTON_LEFT: return proto::MouseButton::Left;
    case GLFW_MOUSE_BUTTON_RIGHT: return proto::MouseButton::Right;
    case GLFW_MOUSE_BUTTON_MIDDLE: return proto::MouseButton::Middle;
    case GLFW_MOUSE_BUTTON_4: return proto::MouseButton::Back;
    case GLFW_MOUSE_BUTTON_5: return proto::MouseButton::Forward;
    default: return std::nullopt;
  }
}

void converter_tecla(const entrada::Tecla& t, bool sem_teclas, std::vector<InputEvent>& saida) {
  bool pressao = t.acao != GLFW_RELEASE;
  if (pressao && sem_teclas) return;
  auto k = tecla_do_toolkit(t.tecla);
  if (!k) return;
  bool com_modificador = (t.modificadores & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)) != 0;
  if (t.acao == GLFW_REPEAT && tecla_de_texto(*k) && !com_modificador) return;
  // Copy, cut and paste go whole on the release, so the host sees the chord
  // the local system may have kept the press of.
  bool atalho = (t.modificadores & (GLFW_MOD_CONTROL | GLFW_MOD_SUPER)) != 0 &&
                (*k == Key::KeyC || *k == Key::KeyV || *k == Key::KeyX);
  if (atalho) {
    if (!pressao) {
      acrescentar<InputEvent::Key>(saida, {*k, true});
      acrescentar<InputEvent::Key>(saida, {*k, false});
    }
    return;
  }
  // A text key's press comes as its text.
  if (pressao && tecla_de_texto(*k) && !com_modificador) return;
  acrescentar<InputEvent::Key>(saida, {*k, pressao});
}

}  // namespace

std::optional<Key> tecla_do_toolkit(int tecla) {
  if (tecla >= GLFW_KEY_A && tecla <= GLFW_KEY_Z) return static_cast<Key>(static_cast<int>(Key::KeyA) + tecla - GLFW_KEY_A);
  if (tecla >= GLFW_KEY_0 && tecla <= GLFW_KEY_9)
    return static_cast<Key>(static_cast<int>(Key::Digit0) + tecla - GLFW_KEY_0);
  if (tecla >= GLFW_KEY_F1 && tecla <= GLFW_KEY_F12) return static_cast<Key>(static_cast<int>(Key::F1) + tecla - GLFW_KEY_F1);
  switch (tecla) {
    case GLFW_KEY_UP: return Key::ArrowUp;
    case GLFW_KEY_DOWN: return Key::ArrowDown;
    case GLFW_KEY_LEFT: return Key::ArrowLeft;
    case GLFW_KEY_RIGHT: return Key::ArrowRight;
    case GLFW_KEY_ESCAPE: return Key::Escape;
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    case GLFW_KEY_ENTER: return Key::Enter;
    case GLFW_KEY_SPACE: return Key::Space;
    case GLFW_KEY_INSERT: return Key::Insert;
    case GLFW_KEY_DELETE: return Key::Delete;
    case GLFW_KEY_HOME: return Key::Home;
    case GLFW_KEY_END: return Key::End;
    case GLFW_KEY_PAGE_UP: return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
    case GLFW_KEY_COMMA: return Key::Comma;
    case GLFW_KEY_BACKSLASH: return Key::Backslash;
    case GLFW_KEY_SLASH: return Key::Slash;
    case GLFW_KEY_MINUS: return Key::Minus;
    case GLFW_KEY_PERIOD: return Key::Period;
    case GLFW_KEY_SEMICOLON: return Key::Semicolon;
    case GLFW_KEY_APOSTROPHE: return Key::Quote;
    case GLFW_KEY_LEFT_BRACKET: return Key::BracketLeft;
    case GLFW_KEY_RIGHT_BRACKET: return Key::BracketRight;
    case GLFW_KEY_GRAVE_ACCENT: return Key::Backquote;
    case GLFW_KEY_EQUAL: return Key::Equal;
    default: return std::nullopt;
  }
}

bool tecla_de_texto(Key k) {
  switch (k) {
    case Key::Space:
    case Key::Comma:
    case Key::Backslash:
    case Key::Slash:
    case Key::Minus:
    case Key::Period:
    case Key::Semicolon:
    case Key::Quote:
    case Key::BracketLeft:
    case Key::BracketRight:
    case Key::Backquote:
    case Key::Equal:
      return true;
    default:
      return (k >= Key::KeyA && k <= Key::KeyZ) || (k >= Key::Digit0 && k <= Key::Digit9);
  }
}

std::int32_t para_i32(float valor) {
  if (std::isnan(valor)) return 0;
  if (valor > 2147483520.0f) return INT32_MAX;
  if (valor < -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(valor);
}

void converter_eventos_da_janela(const std::vector<EventoDeEntrada>& eventos, bool chat_focado, bool raw_entregando,
                                 bool ponteiro_na_imagem, std::vector<InputEvent>& saida) {
  bool sem_teclas = chat_focado || raw_entregando;
  double rolagem_x = 0, rolagem_y = 0;
  for (const auto& evento : eventos) {
    if (auto* c = std::get_if<entrada::Caractere>(&evento)) {
      if (!sem_teclas) acrescentar<InputEvent::Text>(saida, {utf8(c->ponto)});
    } else if (auto* t = std::get_if<entrada::Tecla>(&evento)) {
      converter_tecla(*t, sem_teclas, saida);
    } else if (auto* b = std::get_if<entrada::BotaoDoMouse>(&evento)) {
      bool pressao = b->acao == GLFW_PRESS;
      auto botao = botao_do_toolkit(b->botao);
      if (botao && (!pressao || ponteiro_na_imagem)) acrescentar<InputEvent::MouseButton>(saida, {*botao, pressao});
    } else if (std::holds_alternative<entrada::Foco>(evento)) {
      acrescentar<InputEvent::ReleaseAll>(saida, {});
    } else if (auto* r = std::get_if<entrada::Rolagem>(&evento)) {
      rolagem_x += r->dx;
      rolagem_y += r->dy;
    }
  }
  // The window reports wheel lines; a line is one step for the host.
  std::int32_t dx = -para_i32(static_cast<float>(std::round(rolagem_x)));
  std::int32_t dy = para_i32(static_cast<float>(std::round(rolagem_y)));
  if (dx != 0 || dy != 0) acrescentar<InputEvent::Scroll>(saida, {dx, dy});
}

}  // namespace qor::app
