#pragma once
// The host's access to the machine's clipboard, and the one implementation
// of its rules over any `Area`: copied files are read first (each at most
// 64 MiB, never from our own staging folders), else the text; files that
// arrive are written to the private staging folder "qorbridge-clipboard" and
// published from there. Calls block the caller (file reads, the backend's
// round trips).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "qor-session/clipboard/area.hpp"
#include "qor-session/clipboard/clipboard_sync.hpp"

namespace qor::session {

inline constexpr std::uint64_t kMaiorArquivoCopiado = 67108864;
inline constexpr std::string_view kPastaDeEspera = "qorbridge-clipboard";
inline constexpr std::string_view kPastaDoCtrlC = ".qorbridge-clipboard";

class ClipboardLocal {
 public:
  virtual ~ClipboardLocal() = default;
  virtual std::expected<void, ClipboardError> disponivel() = 0;
  virtual std::expected<std::optional<ClipboardConteudo>, ClipboardError> ler() = 0;
  virtual std::expected<void, ClipboardError> escrever(const ClipboardConteudo& conteudo) = 0;
  virtual std::expected<void, ClipboardError> escrever_arquivos(const std::vector<std::filesystem::path>& caminhos) = 0;
  virtual std::optional<std::uint32_t> sequencia() = 0;
  // The copied regular files, in order, outside the staging folders, of any
  // size: a Ctrl+C of files. Empty when the clipboard holds none.
  virtual std::expected<std::vector<std::filesystem::path>, ClipboardError> ler_arquivos() = 0;
};

// Whether any component of the path is one of our staging folders.
bool eh_da_pasta_de_espera(const std::filesystem::path& caminho);

class ClipboardDaMaquina : public ClipboardLocal {
 public:
  explicit ClipboardDaMaquina(std::shared_ptr<Area> area) : area_(std::move(area)) {}

  std::expected<void, ClipboardError> disponivel() override { return area_->disponivel(); }
  std::expected<std::optional<ClipboardConteudo>, ClipboardError> ler() override;
  std::expected<void, ClipboardError> escrever(const ClipboardConteudo& conteudo) override;
  std::expected<void, ClipboardError> escrever_arquivos(const std::vector<std::filesystem::path>& caminhos) override;
  std::optional<std::uint32_t> sequencia() override { return area_->sequencia(); }

  std::expected<std::vector<std::filesystem::path>, ClipboardError> ler_arquivos() override;

 private:
  std::shared_ptr<Area> area_;
};

}  // namespace qor::session
