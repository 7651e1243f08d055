#pragma once
// A fresh folder under the temporary directory for one test, removed with
// everything in it at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qor::files::testes {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "qor-files-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) ADD_FAILURE() << "mkdtemp falhou";
    caminho_ = modelo;
  }
  ~PastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::filesystem::path& caminho() const { return caminho_; }
  std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

  // The names in the folder, sorted.
  std::vector<std::string> nomes() const {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(caminho_)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }

 private:
  std::filesystem::path caminho_;
};

inline void escrever(const std::filesystem::path& caminho, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(caminho, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << caminho;
}

inline std::vector<std::uint8_t> ler(const std::filesystem::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  EXPECT_TRUE(f.good()) << caminho;
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Bytes that differ from block to block, so a misplaced block shows.
inline std::vector<std::uint8_t> conteudo(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  std::uint32_t x = 2463534242u;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<std::uint8_t>(x);
  }
  return b;
}

}  // namespace qor::files::testes
