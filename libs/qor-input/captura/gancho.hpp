#pragma once
// What the keyboard hook does with one key event it took from the desktop,
// as a pure function of what it knows about the event, so every rule can be
// read (and tested) apart from the X server and the process-wide counters.
// `aplicar_gancho` is the thin part around it that counts, tries the report
// slot and sends.
#include <cstdint>
#include <optional>

#include "qor-proto/input_event.hpp"
#include "qor-proto/key.hpp"

namespace qor::input {

enum class TipoDeEventoDeTecla { Pressao, Soltura, Outro };

struct EventoDoGancho {
  bool captura_ativa = false;
  TipoDeEventoDeTecla tipo = TipoDeEventoDeTecla::Outro;
  // The X keycode: the scan code this capture stores.
  std::uint32_t keycode = 0;
  // Found from the keycode's XKB name; none for a position no Key has.
  std::optional<proto::Key> tecla;
  bool injetado = false;
};

struct DecisaoDoGancho {
  // Stamps the last hook event and counts in `brutas`.
  bool bruta = false;
  // Counts in `vistas`.
  bool vista = false;
  // Becomes the last unmapped scan code.
  std::optional<std::uint32_t> sem_tecla;
  // The event as a Key transition, whenever it is one, reported or not.
  std::optional<proto::InputEvent::Key> evento;
  // Try the hook's report slot: sent means swallowed; otherwise it passes.
  bool reportar = false;
};

DecisaoDoGancho gancho_teclado(const EventoDoGancho& e);

struct SaidaDoGancho {
  // Taken from the desktop: it went into the hook's channel.
  bool engolido = false;
  // For a key that passes: the transition Raw Input would have seen.
  std::optional<proto::InputEvent::Key> evento;
};

// Never waits: counts, stores the unmapped code and only tries the slot.
SaidaDoGancho aplicar_gancho(const EventoDoGancho& e);

}  // namespace qor::input
