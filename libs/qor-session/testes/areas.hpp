#pragma once
// The clipboard backends the shared tests run against, each with a way to
// act as another program on the same clipboard.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qor-session/clipboard/area.hpp"

namespace qor::session::testes {

class AreaDeTeste {
 public:
  virtual ~AreaDeTeste() = default;
  // Another program copies a text, or files (with a text beside them).
  virtual std::expected<void, std::string> copiar_texto(const std::string& texto) = 0;
  virtual std::expected<void, std::string> copiar_caminhos(const std::vector<std::filesystem::path>& caminhos) = 0;
  // The file list another program would paste.
  virtual std::expected<std::vector<std::filesystem::path>, std::string> caminhos() = 0;

  std::shared_ptr<Area> area;
};

struct FabricaDeArea {
  std::string nome;
  std::function<std::expected<std::unique_ptr<AreaDeTeste>, std::string>()> criar;
};

inline void PrintTo(const FabricaDeArea& f, std::ostream* os) { *os << f.nome; }

std::vector<FabricaDeArea> fabricas_de_area();

}  // namespace qor::session::testes
