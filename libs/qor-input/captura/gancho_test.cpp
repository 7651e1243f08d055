#include <gtest/gtest.h>

#include <unistd.h>

#include <string_view>
#include <thread>
#include <vector>

#include "qor-input/captura/captura_de_teclado.hpp"
#include "qor-input/captura/estado.hpp"
#include "qor-input/captura/gancho.hpp"
#include "qor-input/teclas.hpp"

namespace qor::input {
namespace {

using E = proto::InputEvent;
using T = TipoDeEventoDeTecla;
using proto::Key;

TEST(GanchoTeclado, DecideOQueContarReportarEDeixarPassar) {
  struct Caso {
    const char* nome;
    EventoDoGancho e;
    DecisaoDoGancho d;
  };
  const E::Key a_desce{Key::KeyA, true};
  const E::Key a_sobe{Key::KeyA, false};
  const E::Key f11{Key::F11, true};
  const std::vector<Caso> casos = {
      {"desligado passa sem contar", {false, T::Pressao, 38, Key::KeyA, false}, {.evento = a_desce}},
      {"desligado, sem tecla, nada guarda", {false, T::Pressao, 135, std::nullopt, false}, {}},
      {"injetada conta só em brutas", {true, T::Pressao, 38, Key::KeyA, true}, {.bruta = true, .evento = a_desce}},
      {"injetada sem tecla não guarda o código", {true, T::Pressao, 135, std::nullopt, true}, {.bruta = true}},
      {"F11 conta só em brutas", {true, T::Pressao, 95, Key::F11, false}, {.bruta = true, .evento = f11}},
      {"sem tecla guarda o keycode", {true, T::Soltura, 135, std::nullopt, false},
       {.bruta = true, .sem_tecla = 135u}},
      {"outro tipo passa", {true, T::Outro, 38, Key::KeyA, false}, {.bruta = true}},
      {"pressão mapeada é reportada", {true, T::Pressao, 38, Key::KeyA, false},
       {.bruta = true, .vista = true, .evento = a_desce, .reportar = true}},
      {"soltura mapeada é reportada", {true, T::Soltura, 38, Key::KeyA, false},
       {.bruta = true, .vista = true, .evento = a_sobe, .reportar = true}},
  };
  for (const auto& c : casos) {
    DecisaoDoGancho d = gancho_teclado(c.e);
    EXPECT_EQ(d.bruta, c.d.bruta) << c.nome;
    EXPECT_EQ(d.vista, c.d.vista) << c.nome;
    EXPECT_EQ(d.sem_tecla, c.d.sem_tecla) << c.nome;
    EXPECT_EQ(d.evento, c.d.evento) << c.nome;
    EXPECT_EQ(d.reportar, c.d.reportar) << c.nome;
  }
}

// The slot is the process's: each case puts its own sender there.
TEST(GanchoTeclado, EngoleSoOQueEntrouNoCanal) {
  EstadoDaCaptura& s = estado_da_captura();
  const EventoDoGancho a{true, T::Pressao, 38, Key::KeyA, false};
  struct Caso {
    const char* nome;
    bool com_remetente;
    bool receptor_vivo;
    bool engolido;
  };
  for (const Caso& c : {Caso{"sem remetente", false, true, false}, Caso{"canal fechado", true, false, false},
                        Caso{"enviada", true, true, true}}) {
    auto [tx, rx] = criar_canal_entre_threads<E>();
    if (!c.receptor_vivo) rx.fechar();
    {
      std::lock_guard g(s.slot_do_gancho.mutex);
      s.slot_do_gancho.remetente.reset();
      if (c.com_remetente) s.slot_do_gancho.remetente = tx;
    }
    ContadoresDoGancho antes = contadores_do_gancho();
    SaidaDoGancho saida = aplicar_gancho(a);
    ContadoresDoGancho depois = contadores_do_gancho();
    EXPECT_EQ(saida.engolido, c.engolido) << c.nome;
    EXPECT_EQ(saida.evento.has_value(), !c.engolido) << c.nome;
    EXPECT_EQ(depois.brutas, antes.brutas + 1) << c.nome;
    EXPECT_EQ(depois.vistas, antes.vistas + 1) << c.nome;
    EXPECT_EQ(depois.entregues, antes.entregues + (c.engolido ? 1 : 0)) << c.nome;
    std::optional<E> esperado;
    if (c.engolido) esperado = E{E::Key{Key::KeyA, true}};
    EXPECT_EQ(rx.tentar_receber(), esperado) << c.nome;
  }
  std::lock_guard g(s.slot_do_gancho.mutex);
  s.slot_do_gancho.remetente.reset();
}

TEST(GanchoTeclado, SlotOcupadoDeixaPassar) {
  EstadoDaCaptura& s = estado_da_captura();
  auto [tx, rx] = criar_canal_entre_threads<E>();
  std::unique_lock g(s.slot_do_gancho.mutex);
  s.slot_do_gancho.remetente = tx;
  // Another thread is where the capture threads run; the slot is held here.
  SaidaDoGancho saida;
  std::thread([&] { saida = aplicar_gancho({true, T::Pressao, 38, Key::KeyA, false}); }).join();
  EXPECT_FALSE(saida.engolido);
  EXPECT_FALSE(rx.tentar_receber());
  s.slot_do_gancho.remetente.reset();
}

TEST(GanchoTeclado, SemTeclaGuardaOUltimoKeycode) {
  aplicar_gancho({true, T::Pressao, 135, std::nullopt, false});
  EXPECT_EQ(ultimo_scancode_sem_tecla(), 135u);
  EXPECT_TRUE(ms_desde_ultimo_evento_do_gancho().has_value());
}

// Run alone (one process per test): no key has been seen in this process.
TEST(CapturaDeTeclado, TemposSaoNenhumAntesDoPrimeiroEvento) {
  EXPECT_EQ(ms_desde_ultimo_evento_do_gancho(), std::nullopt);
  EXPECT_EQ(ms_desde_ultimo_raw_input(), std::nullopt);
  EXPECT_EQ(ultimo_scancode_sem_tecla(), std::nullopt);
  EXPECT_FALSE(captura_ativa());
}

TEST(CapturaDeTeclado, NomesXkbDasTeclasDuplasDaoAsDuasTeclas) {
  struct Par {
    std::string_view nome;
    std::optional<Key> tecla;
  };
  for (const Par& p : {Par{"LCTL", Key::ControlLeft}, Par{"RCTL", Key::ControlRight}, Par{"LALT", Key::AltLeft},
                       Par{"RALT", Key::AltRight}, Par{"RTRN", Key::Enter}, Par{"KPEN", Key::NumpadEnter},
                       Par{"AB10", Key::Slash}, Par{"KPDV", Key::NumpadDivide}, Par{"KPMU", Key::NumpadMultiply},
                       Par{"PRSC", Key::PrintScreen}, Par{"NMLK", Key::NumLock}, Par{"PAUS", Key::Pause},
                       Par{"COMP", std::nullopt}})
    EXPECT_EQ(tecla_do_nome_xkb(p.nome), p.tecla) << p.nome;
}

TEST(CapturaDeTeclado, ProcessoElevadoDizOPidEORoot) {
  ProcessoElevado p = processo_elevado();
  EXPECT_EQ(p.pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(p.elevado, geteuid() == 0);
}

}  // namespace
}  // namespace qor::input
