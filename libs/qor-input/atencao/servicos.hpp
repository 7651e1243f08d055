#pragma once
// The seam to the program's own service, through which a process without the
// right to raise the secure attention sequence asks the service to. A code
// carries no authority of its own: the service answering it checks who asks.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace qor::input {

class ServicoAberto {
 public:
  virtual ~ServicoAberto() = default;
  // Whether the service accepted the user-defined control code.
  virtual bool controlar(std::uint32_t codigo) = 0;
};

class GerenciadorDeServicos {
 public:
  virtual ~GerenciadorDeServicos() = default;
  // The refusal's text (the system's error).
  virtual std::expected<std::unique_ptr<ServicoAberto>, std::string> abrir_servico(std::string_view nome) = 0;
};

}  // namespace qor::input
