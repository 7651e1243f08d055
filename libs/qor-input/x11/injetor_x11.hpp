#pragma once
// The injection records played on an X server through XTest, over a
// connection of its own to $DISPLAY (or the display given):
// - a key record's scan code becomes its Key, then the keycode the server
//   gives that key's XKB name, so the host's layout picks the character;
// - absolute positions go back to the root pixel they came from; buttons are
//   1, 2, 3 and 8, 9; wheel steps are clicks of 4/5 (positive 4) and 7/6
//   (positive 7), at most 100 per record;
// - text is typed through keycodes that already carry the character's keysym
//   (with Shift for the second level), else through a few spare keycodes
//   remapped before the key and kept for reuse; "\n", "\r\n" and "\r" are
//   Return, "\t" is Tab, other control characters are skipped.
// The virtual screen is the root window, its size followed through RandR.
// "Attaching" (re)opens the connection when it is missing or broken; no X
// error or lost server ends the process: a broken connection delivers none
// of a batch.
//
// One thread at a time uses an InjetorX11 (Xlib connections are not shared).
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor-input/registros/enviador.hpp"
#include "qor-x11/conexao.hpp"

namespace qor::input {

class InjetorX11 final : public EnviadorDeRegistros {
 public:
  // `display` empty: $DISPLAY. ServidorGrafico when it cannot be reached,
  // Extensao when it has no XTest.
  static std::expected<std::unique_ptr<InjetorX11>, ErroEntrada> abrir(std::string display = {});
  ~InjetorX11() override;

  TelaVirtual tela_virtual() override;
  std::expected<void, std::string> anexar() override;
  Entrega enviar(std::span<const Registro> registros) override;
  std::optional<std::string> nome_do_desktop_da_thread() override;
  std::optional<std::string> nome_do_desktop_de_entrada() override;
  bool digita_texto() override;
  ResultadoDeEntrada concluir() override;
  bool tecla_disponivel(Key k) override;

 private:
  struct Teclado;
  explicit InjetorX11(std::string display);
  std::expected<void, ErroEntrada> conectar();
  // Each plays one record; the text of what stopped it.
  std::expected<void, std::string> tocar(const RegistroDeMouse& r);
  std::expected<void, std::string> tocar(const RegistroDeTeclado& r);
  std::expected<void, std::string> caractere(char32_t c, bool desce);
  void clicar(unsigned botao, std::int32_t dados);

  std::string display_;
  std::optional<x11::Conexao> conexao_;
  std::unique_ptr<Teclado> teclado_;
  int evento_randr_ = -1;
  TelaVirtual tela_;
  // A high surrogate waiting for its pair, on the way down and up.
  std::uint16_t alto_descendo_ = 0;
  std::uint16_t alto_subindo_ = 0;
  bool ultimo_foi_cr_ = false;
};

}  // namespace qor::input
