#pragma once
// For the secure attention tests: a private folder for the machine policies,
// and a raise call that only records.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qor-input/atencao/atencao_segura.hpp"

namespace qor::input::testes {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "qor-atencao-XXXXXX").string();
    caminho_ = mkdtemp(modelo.data());
  }
  ~PastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  const std::filesystem::path& caminho() const { return caminho_; }
  void escrever(const std::string& nome, const std::string& conteudo,
                std::filesystem::perms modo = std::filesystem::perms::owner_read) const {
    std::ofstream(caminho_ / nome) << conteudo;
    std::filesystem::permissions(caminho_ / nome, modo);
  }

 private:
  std::filesystem::path caminho_;
};

// Records each raise of the sequence: true for "as the user".
class SasGravado final : public FonteDeSas {
 public:
  std::function<void(bool)> localizar() override {
    return [this](bool como_usuario) { chamadas.push_back(como_usuario); };
  }
  std::vector<bool> chamadas;
};

}  // namespace qor::input::testes
