#include "qor-input/captura/gancho.hpp"

#include "qor-input/captura/estado.hpp"

namespace qor::input {

DecisaoDoGancho gancho_teclado(const EventoDoGancho& e) {
  DecisaoDoGancho d;
  if (e.tipo != TipoDeEventoDeTecla::Outro && e.tecla)
    d.evento = proto::InputEvent::Key{*e.tecla, e.tipo == TipoDeEventoDeTecla::Pressao};
  if (!e.captura_ativa) return d;
  d.bruta = true;
  if (e.injetado || e.tipo == TipoDeEventoDeTecla::Outro) return d;
  if (!e.tecla) {
    d.sem_tecla = e.keycode;
    return d;
  }
  // F11 stays with the session window, which toggles full screen with it.
  if (*e.tecla == proto::Key::F11) return d;
  d.vista = true;
  d.reportar = true;
  return d;
}

SaidaDoGancho aplicar_gancho(const EventoDoGancho& e) {
  DecisaoDoGancho d = gancho_teclado(e);
  EstadoDaCaptura& s = estado_da_captura();
  if (d.bruta) {
    s.ultimo_evento_do_gancho.store(agora_ms(base_do_gancho()));
    s.brutas.fetch_add(1);
  }
  if (d.vista) s.vistas.fetch_add(1);
  if (d.sem_tecla) s.ultimo_sem_tecla.store(*d.sem_tecla);
  if (d.reportar && d.evento && reportar_no_slot(s.slot_do_gancho, *d.evento)) {
    s.entregues.fetch_add(1);
    return {.engolido = true, .evento = std::nullopt};
  }
  return {.engolido = false, .evento = d.evento};
}

}  // namespace qor::input
