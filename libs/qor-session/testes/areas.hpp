#pragma once
// The clipboard backends the shared tests run against, each with a way to
// act as another program on the same clipboard.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qor-session/clipboard/area.hpp"
#include "qor-session/x11/area_x11.hpp"
#include "qor-x11/testes/xvfb.hpp"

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



// A private Xvfb with our X11 clipboard on it; xclip is the other program.
class XclipNoXvfb : public AreaDeTeste {
 public:
  static std::expected<std::unique_ptr<XclipNoXvfb>, std::string> iniciar();
  ~XclipNoXvfb() override;

  std::expected<void, std::string> copiar_texto(const std::string& texto) override;
  std::expected<void, std::string> copiar_caminhos(const std::vector<std::filesystem::path>& caminhos) override;
  std::expected<std::vector<std::filesystem::path>, std::string> caminhos() override;

  // xclip takes the clipboard with `dados` as `alvo`; returns once our side
  // has seen the new owner.
  std::expected<void, std::string> xclip_entrada(const std::string& alvo, const std::string& dados);
  // What xclip reads from the clipboard as `alvo`.
  std::expected<std::string, std::string> xclip_saida(const std::string& alvo);

  AreaX11& x11() { return *x11_; }
  const x11::teste::Xvfb& xvfb() const { return xvfb_; }

 private:
  explicit XclipNoXvfb(x11::teste::Xvfb xvfb);
  x11::teste::Xvfb xvfb_;
  std::filesystem::path pasta_;
  std::shared_ptr<AreaX11> x11_;
};

struct FabricaDeArea {
  std::string nome;
  std::function<std::expected<std::unique_ptr<AreaDeTeste>, std::string>()> criar;
};

inline void PrintTo(const FabricaDeArea& f, std::ostream* os) { *os << f.nome; }

std::vector<FabricaDeArea> fabricas_de_area();

}  // namespace qor::session::testes
