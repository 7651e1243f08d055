#pragma once
// The machine's clipboard at its lowest: what it holds (a file list, a text)
// and a number that changes whenever another owner takes it. The rules of
// reading and writing contents (which files count, the staging folder) sit
// above it in `ClipboardDaMaquina`, so every backend shares them. Calls block
// and are thread-safe.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qor-session/clipboard/clipboard_error.hpp"

namespace qor::session {

class Area {
 public:
  virtual ~Area() = default;

  // Changes with every new owner of the clipboard; none when unknown.
  virtual std::optional<std::uint32_t> sequencia() = 0;
  virtual std::expected<void, ClipboardError> disponivel() = 0;
  // Whether the clipboard offers a file list.
  virtual std::expected<bool, ClipboardError> tem_arquivos() = 0;
  virtual std::expected<std::vector<std::filesystem::path>, ClipboardError> ler_caminhos() = 0;
  // None when the clipboard holds no text.
  virtual std::expected<std::optional<std::string>, ClipboardError> ler_texto() = 0;
  virtual std::expected<void, ClipboardError> escrever_texto(const std::string& texto) = 0;
  // A file list to paste as a copy.
  virtual std::expected<void, ClipboardError> escrever_caminhos(const std::vector<std::filesystem::path>& caminhos) = 0;
};

}  // namespace qor::session
