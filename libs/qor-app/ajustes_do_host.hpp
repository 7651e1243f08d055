#pragma once
// How this machine lets itself be reached and what a hosted session may do.
// Each hosting process holds one record, shared behind a mutex: readers copy
// it under a short lock and never hold the lock across a wait.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "qor-host/sessao/preset_de_qualidade.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-session/session_config.hpp"

namespace qor::app {

struct AjustesDoHost {
  std::vector<proto::PeerId> bloqueados;                // from the policy's blocked IDs
  std::optional<std::vector<proto::PeerId>> favoritos;  // when present, only these are admitted
  session::Limites limites;                             // from the policy
  std::uint32_t ocioso_minutos = 0;                     // 0: no idle limit
  bool aceitar_arquivos = true;
  bool clipboard_host_para_viewer = true;
  bool clipboard_viewer_para_host = true;
  bool permitir_navegacao = false;
  bool somente_visualizacao = false;
  bool gravar = false;
  bool transmitir_audio = true;
  host::PresetDeQualidade qualidade = host::kPresetPadrao;

  friend bool operator==(const AjustesDoHost&, const AjustesDoHost&) = default;
};

// Whole minutes of an idle limit in seconds; a limit under a minute is one
// minute, never "no limit" (only 0 is that).
std::uint32_t minutos_de_ocio(std::uint64_t segundos);

// Reloads the user's policy and takes its blocked IDs and limits (and the
// idle minutes from them); the favourites and the switches stay.
AjustesDoHost aplicar_politica(AjustesDoHost ajustes);

// The agent's record: the defaults, the policy, and with favourites-only on,
// every contact of the catalogue as a favourite, most recently accessed
// first and never-accessed ones last (an empty catalogue admits no one).
AjustesDoHost ajustes_do_agente();

// The one record of a process. C++ locks are never poisoned, so a reader
// always gets the record.
class AjustesCompartilhados {
 public:
  explicit AjustesCompartilhados(AjustesDoHost inicial) : ajustes_(std::move(inicial)) {}
  AjustesDoHost copia() const {
    std::lock_guard trava(mutex_);
    return ajustes_;
  }
  void substituir(AjustesDoHost novos) {
    std::lock_guard trava(mutex_);
    ajustes_ = std::move(novos);
  }

 private:
  mutable std::mutex mutex_;
  AjustesDoHost ajustes_;
};

}  // namespace qor::app
