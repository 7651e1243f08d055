#pragma once
// The program without options: the window.
namespace qor::app {

// Opens "Qor Bridge" and runs it until it closes: its exit code.
int rodar_papel_da_janela();

}  // namespace qor::app
