// Replays every file under the directories (or the files) it is given
// through a fuzz target's entry point, as the ordinary build's test of the
// seed corpus and of the inputs that once broke a decoder. A crash or a
// sanitizer report fails the test; a missing input is an error too.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::size_t executados = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<fs::path> arquivos;
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& e : fs::recursive_directory_iterator(argv[i]))
        if (e.is_regular_file()) arquivos.push_back(e.path());
    } else if (fs::is_regular_file(argv[i], ec)) {
      arquivos.push_back(argv[i]);
    } else {
      std::fprintf(stderr, "entrada inexistente: %s\n", argv[i]);
      return 2;
    }
    for (const auto& a : arquivos) {
      std::ifstream f(a, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++executados;
    }
  }
  if (executados == 0) {
    std::fprintf(stderr, "nenhuma entrada para repetir\n");
    return 2;
  }
  std::printf("%zu entradas repetidas\n", executados);
  return 0;
}
