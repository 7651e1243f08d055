#include "qor-session/clipboard/clipboard_local.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-base/pasta_privada.hpp"
#include "qor-files/nome.hpp"

namespace qor::session {

namespace {

constexpr std::string_view kAlvo = "qor_session::clipboard::windows";

std::string erro_de_sistema(std::string_view acao, const std::filesystem::path& caminho, int codigo) {
  return fmt::format("{} \"{}\": {}", acao, caminho.string(), std::strerror(codigo));
}

class Descritor {
 public:
  explicit Descritor(int fd) : fd_(fd) {}
  ~Descritor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A copied file's bytes, or none when it is to be skipped: not a regular
// file (a folder, and also a FIFO or a device, which would block or never
// end), larger than 64 MiB, or unreadable. Opened once without blocking and
// judged on the descriptor.
std::optional<std::vector<std::uint8_t>> ler_copiado(const std::filesystem::path& caminho) {
  Descritor fd(::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > kMaiorArquivoCopiado) return std::nullopt;
  std::vector<std::uint8_t> dados(static_cast<std::size_t>(st.st_size));
  std::size_t lidos = 0;
  while (lidos < dados.size()) {
    const ssize_t n = ::read(fd.get(), dados.data() + lidos, dados.size() - lidos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // shrank while we read: keep what it holds now
    lidos += static_cast<std::size_t>(n);
  }
  dados.resize(lidos);
  return dados;
}

bool eh_arquivo_comum(const std::filesystem::path& caminho) {
  struct stat st {};
  return ::stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name a peer's file gets in the staging folder: its last component when
// that is a valid name, else "arquivo", so that it never points elsewhere.
std::string nome_na_pasta(const std::string& nome) {
  const auto ultimo = std::filesystem::path(nome).filename().string();
  if (auto valido = files::nome::validar(ultimo)) return *valido;
  return "arquivo";
}

// Empties the staging folder without following any link inside it.
std::expected<void, ClipboardError> esvaziar(const std::filesystem::path& pasta) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::error_code ec_item;
    std::filesystem::remove_all(it->path(), ec_item);  // removes a link itself, never its target
    if (ec_item)
      return std::unexpected(ClipboardError::indisponivel(
          fmt::format("ao esvaziar \"{}\": {}", it->path().string(), ec_item.message())));
  }
  if (ec)
    return std::unexpected(
        ClipboardError::indisponivel(fmt::format("ao esvaziar \"{}\": {}", pasta.string(), ec.message())));
  return {};
}

std::expected<void, ClipboardError> gravar(const std::filesystem::path& caminho, const std::vector<std::uint8_t>& dados) {
  // A name given twice in one content keeps the later file.
  if (::unlink(caminho.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(ClipboardError::indisponivel(erro_de_sistema("ao substituir", caminho, errno)));
  Descritor fd(::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(ClipboardError::indisponivel(erro_de_sistema("ao criar", caminho, errno)));
  std::size_t escritos = 0;
  while (escritos < dados.size()) {
    const ssize_t n = ::write(fd.get(), dados.data() + escritos, dados.size() - escritos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(ClipboardError::indisponivel(erro_de_sistema("ao gravar", caminho, errno)));
    escritos += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

bool eh_da_pasta_de_espera(const std::filesystem::path& caminho) {
  for (const auto& c : caminho)
    if (c == kPastaDeEspera || c == kPastaDoCtrlC) return true;
  return false;
}

std::expected<std::optional<ClipboardConteudo>, ClipboardError> ClipboardDaMaquina::ler() {
  auto tem = area_->tem_arquivos();
  if (!tem) return std::unexpected(tem.error());
  QOR_LOG_TRACE(kAlvo, "clipboard local: checando formato de arquivos", log::campo("tem_hdrop", *tem));
  if (*tem) {
    auto caminhos = area_->ler_caminhos();
    if (!caminhos) {
      QOR_LOG_WARN(kAlvo, "clipboard local: falha ao ler CF_HDROP", log::campo("erro", caminhos.error().texto()));
      return std::unexpected(caminhos.error());
    }
    ClipboardConteudo::Arquivos arquivos;
    for (const auto& caminho : *caminhos) {
      if (eh_da_pasta_de_espera(caminho)) continue;
      auto dados = ler_copiado(caminho);
      if (!dados) continue;
      const auto nome = caminho.filename().string();
      arquivos.arquivos.push_back({nome.empty() ? "arquivo" : nome, std::move(*dados)});
    }
    if (!arquivos.arquivos.empty()) {
      ClipboardConteudo conteudo{std::move(arquivos)};
      QOR_LOG_INFO(kAlvo, "clipboard local: arquivos lidos do CF_HDROP", log::campo("bytes", tamanho(conteudo)));
      return conteudo;
    }
    QOR_LOG_DEBUG(kAlvo, "clipboard local: CF_HDROP presente mas sem arquivos legíveis");
  }
  auto texto = area_->ler_texto();
  if (!texto) return std::unexpected(texto.error());
  if (!*texto || (*texto)->empty()) return std::nullopt;
  return ClipboardConteudo{ClipboardConteudo::Texto{std::move(**texto)}};
}

std::expected<std::vector<std::filesystem::path>, ClipboardError> ClipboardDaMaquina::ler_arquivos() {
  auto tem = area_->tem_arquivos();
  if (!tem) return std::unexpected(tem.error());
  if (!*tem) {
    QOR_LOG_DEBUG(kAlvo, "clipboard local: sem CF_HDROP (não é cópia de arquivo)");
    return {};
  }
  auto brutos = area_->ler_caminhos();
  if (!brutos) return std::unexpected(brutos.error());
  std::vector<std::filesystem::path> mantidos;
  for (const auto& c : *brutos)
    if (!eh_da_pasta_de_espera(c) && eh_arquivo_comum(c)) mantidos.push_back(c);
  QOR_LOG_INFO(kAlvo, "clipboard local: CF_HDROP lido", log::campo("brutos", brutos->size()),
               log::campo("arquivos", mantidos.size()));
  return mantidos;
}

std::expected<void, ClipboardError> ClipboardDaMaquina::escrever(const ClipboardConteudo& conteudo) {
  if (const auto* t = std::get_if<ClipboardConteudo::Texto>(&conteudo.v)) return area_->escrever_texto(t->texto);
  auto pasta = pasta_privada(kPastaDeEspera);
  if (!pasta) return std::unexpected(ClipboardError::indisponivel(pasta.error().texto()));
  if (auto vazia = esvaziar(*pasta); !vazia) return vazia;
  std::vector<std::filesystem::path> escritos;
  for (const auto& arquivo : std::get<ClipboardConteudo::Arquivos>(conteudo.v).arquivos) {
    auto caminho = *pasta / nome_na_pasta(arquivo.nome);
    if (auto ok = gravar(caminho, arquivo.dados); !ok) return ok;
    escritos.push_back(std::move(caminho));
  }
  return escrever_arquivos(escritos);
}

std::expected<void, ClipboardError> ClipboardDaMaquina::escrever_arquivos(
    const std::vector<std::filesystem::path>& caminhos) {
  if (caminhos.empty()) return std::unexpected(ClipboardError::indisponivel("lista de arquivos vazia"));
  if (auto ok = area_->escrever_caminhos(caminhos); !ok) return ok;
  QOR_LOG_INFO(kAlvo, "clipboard local: CF_HDROP + DropEffect escritos (arquivos prontos para Ctrl+V)",
               log::campo("n", caminhos.size()));
  return {};
}

}  // namespace qor::session
