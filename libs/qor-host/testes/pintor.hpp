#pragma once
// Another client of a test's X server that paints on its root, kept out of
// the tests' own units (Xlib's macros clash with GoogleTest's names).
#include <memory>
#include <optional>
#include <string>

namespace qor::host::teste {

class Pintor {
 public:
  static std::optional<Pintor> abrir(const std::string& display);
  Pintor(Pintor&&) noexcept;
  ~Pintor();
  // Fills a rectangle with 0xRRGGBB and waits until the server has drawn it.
  void pintar(int x, int y, unsigned largura, unsigned altura, unsigned long rgb);

 private:
  struct Estado;
  explicit Pintor(std::unique_ptr<Estado> e);
  std::unique_ptr<Estado> e_;
};

}  // namespace qor::host::teste
