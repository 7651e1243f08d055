// An audit trail file, every line of it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qor-session/auditoria.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static const std::filesystem::path caminho =
      std::filesystem::temp_directory_path() / ("qor-fuzz-auditoria-" + std::to_string(::getpid()) + ".jsonl");
  std::FILE* f = std::fopen(caminho.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(dados, 1, tamanho, f);
  std::fclose(f);
  auto r = qor::session::TrilhaAuditoria::ler_arquivo(caminho);
  (void)r;
  std::filesystem::remove(caminho);
  return 0;
}
