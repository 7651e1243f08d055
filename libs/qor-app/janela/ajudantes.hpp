#pragma once
// Small helpers of the window: the machine's name, a strong password, the
// window icon, the advanced-mode switch, opening a folder or address.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::app {

// COMPUTERNAME, else HOSTNAME, else the kernel's host name, unchanged when
// not blank; "computador" otherwise (also for a set but blank COMPUTERNAME).
std::string nome_da_maquina();

std::string gerar_senha_forte();  // 14 characters of sortear_senha

struct Icone {
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};
// 128 x 128: a blue rounded square carrying a white mark, drawn in code.
Icone icone_da_janela();

// QOR_MODO_AVANCADO is exactly "1"; read once per process.
bool modo_avancado();

// Hands an http(s):// address or an existing folder to xdg-open (found on
// PATH, no shell, one argument, not waited for). False for anything else,
// or when it cannot be started.
bool abrir_no_explorer(std::string_view alvo);

}  // namespace qor::app
