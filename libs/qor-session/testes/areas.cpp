#include "qor-session/testes/areas.hpp"

#include "qor-session/clipboard/area_falsa.hpp"

namespace qor::session::testes {

namespace {

class AreaFalsaDeTeste : public AreaDeTeste {
 public:
  AreaFalsaDeTeste() : falsa_(std::make_shared<AreaFalsa>()) { area = falsa_; }
  std::expected<void, std::string> copiar_texto(const std::string& texto) override {
    falsa_->copiar_texto(texto);
    return {};
  }
  std::expected<void, std::string> copiar_caminhos(const std::vector<std::filesystem::path>& caminhos) override {
    falsa_->copiar_caminhos(caminhos);
    return {};
  }
  std::expected<std::vector<std::filesystem::path>, std::string> caminhos() override {
    auto c = falsa_->estado().caminhos;
    if (!c) return std::unexpected("a área não tem arquivos");
    return *c;
  }

 private:
  std::shared_ptr<AreaFalsa> falsa_;
};

}  // namespace

std::vector<FabricaDeArea> fabricas_de_area() {
  return {
      {"Falsa", []() -> std::expected<std::unique_ptr<AreaDeTeste>, std::string> {
         return std::make_unique<AreaFalsaDeTeste>();
       }},
  };
}

}  // namespace qor::session::testes
