#pragma once
// The session toolbar above the picture and its "…" menu: they act on the
// active tab, whose choices they show, and reach its viewer session through
// one non-blocking attempt on the tab's command or input channel.
#include <array>
#include <cstdint>
#include <string>

#include "qor-app/tela/redesenho.hpp"
#include "qor-proto/key.hpp"

namespace qor::app {

struct Aplicativo;
struct Retangulo;

inline constexpr std::array<std::uint32_t, 3> KBPS_DO_PRESET = {1500, 5000, 8000};

void barra_da_sessao(Aplicativo& app);
void botoes_da_sessao(Aplicativo& app);
void menu_da_sessao(Aplicativo& app);

// What the lists do with a choice.
void escolher_preset(Aplicativo& app, std::uint8_t preset);
void escolher_teto_de_quadros(Aplicativo& app, std::uint32_t fps);
void escolher_tela(Aplicativo& app, std::uint32_t id);
// "Auto" or the number and " fps".
std::string rotulo_do_teto(std::uint32_t fps);
// "—" when no screen is chosen or the one chosen is gone.
std::string rotulo_da_tela_escolhida(const Aplicativo& app);
// "Arquivos" and "Chat": the open one closes, the other opens.
void alternar_painel(Aplicativo& app, std::uint8_t painel);
// "+ Máquina": the home screen over the running session, the form empty.
void abrir_outra_maquina(Aplicativo& app);

// The menu's switches.
void definir_ajuste_de_resolucao(Aplicativo& app, bool ligado, Relogio::time_point agora);
void definir_mouse_relativo(Aplicativo& app, bool ligado);
// The special keys, each event tried once on the input channel.
void enviar_tecla(Aplicativo& app, proto::Key tecla);
void enviar_alt_com_tecla(Aplicativo& app, proto::Key tecla);

// Every frame of the session view while fit-resolution is on: after the
// area has settled for 600 ms, asks the host for its size in physical
// pixels (at least 320×240, and only beyond 16 px from the last request).
void pedir_ajuste_de_resolucao(Aplicativo& app, float largura_em_pontos, float altura_em_pontos,
                               float pixels_por_ponto, Relogio::time_point agora, Redesenho& redesenho);

}  // namespace qor::app
