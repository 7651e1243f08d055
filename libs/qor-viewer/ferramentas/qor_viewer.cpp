// The viewer's standalone front end: `qor-viewer`.
#include <string_view>
#include <vector>

#include "qor-viewer/comando.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> argumentos(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qor::viewer::executar_qor_viewer(argumentos);
}
