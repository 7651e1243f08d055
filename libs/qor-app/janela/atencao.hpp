#pragma once
// Drawing the person's attention to the main window while a connection
// request waits, and taking it back. The window belongs to the main thread
// and its toolkit; these calls go through a display connection of their own,
// owned by whoever holds this object (the window loop), so they never touch
// the toolkit's. A window id of 0 does nothing; failures are ignored.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qor::app {

class AtencaoDaJanela {
 public:
  // `display` empty: $DISPLAY. Opened at the first call that needs it.
  explicit AtencaoDaJanela(std::string display = {});
  ~AtencaoDaJanela();
  AtencaoDaJanela(const AtencaoDaJanela&) = delete;
  AtencaoDaJanela& operator=(const AtencaoDaJanela&) = delete;

  // Maps and raises the window without giving it the focus, asks the window
  // manager to keep it above the others and to mark it as wanting
  // attention, sets the urgency hint, and rings the bell.
  void chamar_atencao(std::uint64_t janela);
  // Withdraws the above and attention requests and clears the urgency hint.
  void parar_de_chamar_atencao(std::uint64_t janela);

 private:
  struct Estado;
  std::unique_ptr<Estado> e_;
};

// Finds a top-level window of $DISPLAY whose title is exactly `titulo`
// (mapped or not), maps it, takes it out of the maximised state, raises it
// and asks for it to become the active window with the focus. One attempt:
// no display, no such window or a refusal does nothing and reports nothing.
void trazer_janela_para_frente(std::string_view titulo);

}  // namespace qor::app
