#pragma once
// The session tabs of the window: one active (`aba_ativa`), the others in
// the background (`abas`, strip order), the strip that shows them and the
// operations that change which tab is in front. Main thread, in a frame.
//
// Strip order: the background tabs in list order with the active one at
// `posicao_da_aba_ativa`. Only the active tab's keys are captured: a tab
// brought forward gets the keyboard capture as an opening does.
#include <cstddef>
#include <optional>
#include <string>

namespace qor::app {

struct Aplicativo;
struct AbaDeSessao;

struct PedidosDaFaixa {
  std::optional<std::size_t> ir_para;
  std::optional<std::size_t> fechar;
};

// The body of the strip's panel: the tab buttons in a wrapping row, and the
// one request of this frame carried out (a close before a go-to).
void faixa_de_abas(Aplicativo& app);
PedidosDaFaixa desenhar_abas(const Aplicativo& app);

// The label a strip position shows.
std::string rotulo_da_aba(const AbaDeSessao& aba, bool ativa);

// Positions that do not exist change nothing.
void ir_para_aba(Aplicativo& app, std::size_t posicao);
void fechar_aba(Aplicativo& app, std::size_t posicao);
// Ends the active tab's session: the next live background tab comes to the
// front, else the home screen shows.
void encerrar_aba_ativa(Aplicativo& app);

}  // namespace qor::app
