#pragma once
// Ctrl+Alt+Del and the screen lock. The secure attention sequence can never be
// injected as keys; it goes through the system's own call, under the machine
// policy `SoftwareSASGeneration` (0 nobody, 1 services, 2 applications,
// 3 both; unreadable forbids both). This system has no such call: the seam
// below is absent here, so every raise answers false after the policy gate,
// as on a machine where the call's library is missing.
//
// Every function answers true when the request was handed on, and logs its
// own refusals (target qor_input::windows). No state is kept: each call reads
// the policy afresh. Safe from any thread as long as the seams are.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "qor-input/atencao/politicas.hpp"
#include "qor-input/atencao/servicos.hpp"

namespace qor::input {

// The user-defined control the program's service answers with the sequence.
inline constexpr std::uint32_t kControleDeTelaSegura = 128;

// Where the system's raise call lives; nothing when it is missing.
class FonteDeSas {
 public:
  virtual ~FonteDeSas() = default;
  // The call, taking whether it acts as the user (else as a service).
  virtual std::function<void(bool como_usuario)> localizar() = 0;
};

// This system's: no raise call.
class SasAusente final : public FonteDeSas {
 public:
  std::function<void(bool)> localizar() override { return {}; }
};

struct ConfigDeAtencaoSegura {
  std::filesystem::path pasta_de_politicas = std::filesystem::path(kPastaDePoliticas);
  std::shared_ptr<FonteDeSas> sas = std::make_shared<SasAusente>();
  // Nothing when the service manager cannot be reached; here there is none
  // until the program's service backs it.
  std::function<std::unique_ptr<GerenciadorDeServicos>()> conectar_gerenciador = [] {
    return std::unique_ptr<GerenciadorDeServicos>();
  };
  // Run as `loginctl lock-session`, without a shell.
  std::filesystem::path loginctl = "/usr/bin/loginctl";
};

class AtencaoSegura {
 public:
  explicit AtencaoSegura(ConfigDeAtencaoSegura config = {});

  // From the user's own process: the policy must allow applications.
  bool ctrl_alt_del();
  // As the system's service: the policy must allow services.
  bool ctrl_alt_del_como_sistema();
  bool sas_por_software_permitido() const;
  // Asks the named service with the control code above.
  bool pedir_sas_ao_servico(std::string_view servico);
  bool bloquear_tela();
  std::optional<std::uint32_t> ler_politica_sas() const;
  // False only when `EnableLUA` reads 0.
  bool ler_uac_ligado() const;

 private:
  ConfigDeAtencaoSegura config_;
  PoliticasDaMaquina politicas_;
};

}  // namespace qor::input
