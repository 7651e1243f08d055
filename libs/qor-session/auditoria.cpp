/*
 * Keeps the audit trail in a memory ring, appends it to a file as JSON lines and reads such files
 * back. The tables at the top fix the JSON form of an event, and both linha_json and ler_arquivo
 * depend on them, so changing a name there also changes which existing lines still read. registrar
 * stores the event in the ring before it touches the disk, so a failed append still leaves it in
 * memory. ler_arquivo works from the file alone and fills no ring.
 */
#include "qor-session/auditoria.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"
#include "qor-json/tipos.hpp"
#include "qor-session/utf8.hpp"

template <>
struct qor::json::Nomes<qor::session::Direcao> {
  // Listed in the order of the enumerators: enviado is 0, recebido is 1.
  static constexpr std::array<std::string_view, 2> nomes = {"enviado", "recebido"};
};
template <>
struct qor::json::Etiquetado<qor::session::AcaoAuditada> {
  static constexpr std::string_view nome = "AcaoAuditada";
  static constexpr std::string_view chave = "acao";
  // Listed in the order of the alternatives of AcaoAuditada::v, from conexao_solicitada at index 0
  // to origem_bloqueada at index 10. A new action has to take the same position in both lists.
  static constexpr std::array<std::string_view, 11> nomes = {
      "conexao_solicitada", "conexao_recusada", "autenticado",        "autenticacao_falhou",
      "visualizou",         "controlou",        "transferiu_arquivo", "clipboard",
      "transferencia_cancelada", "desconectado", "origem_bloqueada"};
};
template <>
struct qor::json::Registro<qor::session::AcaoAuditada::ConexaoRecusada> {
  using T = qor::session::AcaoAuditada::ConexaoRecusada;
  static constexpr std::string_view nome = "ConexaoRecusada";
  static constexpr auto campos = std::tuple{campo("motivo", &T::motivo)};
};
template <>
struct qor::json::Registro<qor::session::AcaoAuditada::TransferiuArquivo> {
  using T = qor::session::AcaoAuditada::TransferiuArquivo;
  static constexpr std::string_view nome = "TransferiuArquivo";
  static constexpr auto campos =
      std::tuple{campo("nome", &T::nome), campo("bytes", &T::bytes), campo("direcao", &T::direcao)};
};
template <>
struct qor::json::Registro<qor::session::AcaoAuditada::Clipboard> {
  using T = qor::session::AcaoAuditada::Clipboard;
  static constexpr std::string_view nome = "Clipboard";
  static constexpr auto campos =
      std::tuple{campo("tipo", &T::tipo), campo("bytes", &T::bytes), campo("direcao", &T::direcao)};
};
template <>
struct qor::json::Registro<qor::session::AcaoAuditada::TransferenciaCancelada> {
  using T = qor::session::AcaoAuditada::TransferenciaCancelada;
  static constexpr std::string_view nome = "TransferenciaCancelada";
  static constexpr auto campos = std::tuple{campo("nome", &T::nome), campo("direcao", &T::direcao)};
};
template <>
struct qor::json::Registro<qor::session::AcaoAuditada::OrigemBloqueada> {
  using T = qor::session::AcaoAuditada::OrigemBloqueada;
  static constexpr std::string_view nome = "OrigemBloqueada";
  static constexpr auto campos = std::tuple{campo("segundos", &T::segundos)};
};
template <>
struct qor::json::Registro<qor::session::EventoAuditoria> {
  using T = qor::session::EventoAuditoria;
  static constexpr std::string_view nome = "EventoAuditoria";
  // The flattened action puts its tag and fields beside em, peer and origem instead of in a nested
  // object: {"em":7, ..., "acao":"conexao_recusada","motivo":"..."}.
  static constexpr auto campos = std::tuple{campo("em", &T::em), campo("peer", &T::peer),
                                            campo("origem", &T::origem), campo_achatado(&T::acao)};
};

namespace qor::session {
namespace {

constexpr std::string_view kAlvo = "qor_session::auditoria";

// Tells whether the event's free texts can go into JSON. The visitor picks the text member by name
// at compile time and checks one per action, which suffices while no action has two. A text member
// with a new name would fall to the last branch and pass unchecked.
bool textos_utf8(const EventoAuditoria& e) {
  if (e.origem && !utf8_valido(*e.origem)) return false;
  return std::visit(
      [](const auto& a) {
        if constexpr (requires { a.motivo; }) return utf8_valido(a.motivo);
        else if constexpr (requires { a.nome; }) return utf8_valido(a.nome);
        else if constexpr (requires { a.tipo; }) return utf8_valido(a.tipo);
        else return true;
      },
      e.acao.v);
}

// One write of the whole line: appends of other writers (the window and the
// agent share the file) land between lines, never inside one.
int anexar_linha(const std::filesystem::path& caminho, std::string_view linha) {
  // The mode applies only when this call creates the file; an existing one keeps its permissions.
  // Parent directories are not created, so a missing one gives ENOENT.
  int fd = ::open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kSomenteDono);
  if (fd < 0) return errno;
  int codigo = 0;
  while (!linha.empty()) {
    ssize_t n = ::write(fd, linha.data(), linha.size());
    if (n < 0) {
      // Interrupted before any byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      codigo = errno;
      break;
    }
    // write may accept fewer bytes than asked; what remains goes out in the next pass.
    linha.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closes on the failure path too, and keeps the earlier write error over one from close.
  if (::close(fd) != 0 && codigo == 0) codigo = errno;
  return codigo;
}

}  // namespace

std::uint64_t segundos_unix(std::chrono::system_clock::time_point instante) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(instante.time_since_epoch()).count();
  // A negative count cast straight to unsigned would wrap to a huge stamp; -5 becomes 0 instead.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

EventoAuditoria EventoAuditoria::novo(std::optional<proto::PeerId> peer, std::optional<std::string> origem,
                                      AcaoAuditada acao) {
  return {segundos_unix(std::chrono::system_clock::now()), peer, std::move(origem), std::move(acao)};
}

std::expected<std::string, std::string> EventoAuditoria::linha_json() const {
  if (!textos_utf8(*this)) return std::unexpected(std::string("texto que não é UTF-8 válido"));
  return json::escrever_texto(*this);
}

// The minimum of 1 matters to registrar: with a capacity of 0 its size check would hold for an
// empty ring, and pop_front on an empty deque is undefined.
TrilhaAuditoria::TrilhaAuditoria(std::size_t capacidade, std::optional<std::filesystem::path> caminho)
    : capacidade_(capacidade == 0 ? 1 : capacidade), caminho_(std::move(caminho)) {}

TrilhaAuditoria TrilhaAuditoria::em_memoria(std::size_t capacidade) { return {capacidade, std::nullopt}; }

TrilhaAuditoria TrilhaAuditoria::com_arquivo(std::size_t capacidade, std::filesystem::path caminho) {
  return {capacidade, std::move(caminho)};
}

std::expected<void, ConfigError> TrilhaAuditoria::registrar(EventoAuditoria evento) {
  // Makes room before the push, so the ring does not grow past its capacity.
  if (memoria_.size() >= capacidade_) memoria_.pop_front();
  // The line has to be built before the event is moved into the ring on the next line.
  auto linha = evento.linha_json();
  memoria_.push_back(std::move(evento));
  if (!caminho_) return {};
  // The caller still gets success here: the event is in the ring, and only the log tells that the
  // file lacks it.
  if (!linha) {
    QOR_LOG_ERROR(kAlvo, "evento de auditoria não serializável foi descartado do arquivo");
    return {};
  }
  *linha += '\n';
  // The line feed already sits in the same buffer, so text and terminator are handed over
  // together.
  if (int codigo = anexar_linha(*caminho_, *linha); codigo != 0)
    return std::unexpected(ConfigError::gravacao_da_auditoria(*caminho_, codigo));
  return {};
}

std::expected<std::vector<EventoAuditoria>, ConfigError> TrilhaAuditoria::ler_arquivo(
    const std::filesystem::path& caminho) {
  // The qualification is needed: inside this member, the plain name would find the member itself.
  auto texto = qor::ler_arquivo(caminho);
  if (!texto) return std::unexpected(ConfigError::leitura(caminho, texto.error().codigo));
  std::vector<EventoAuditoria> eventos;
  std::string_view resto = *texto;
  while (!resto.empty()) {
    // With no line feed left, fim is npos and substr takes the whole remainder, so an unterminated
    // last line is still read. For "a\nb" the passes give "a", then "b", then the loop ends.
    auto fim = resto.find('\n');
    auto linha = resto.substr(0, fim);
    resto = fim == std::string_view::npos ? std::string_view{} : resto.substr(fim + 1);
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    // A line that is not UTF-8 (a torn write, a foreign byte) costs that line
    // alone, not the whole trail: the JSON reader refuses it below.
    auto aparada = unicode::aparar(linha);
    // Blank lines are passed over without a warning.
    if (aparada.empty()) continue;
    auto evento = json::ler_texto<EventoAuditoria>(aparada);
    if (!evento) {
      QOR_LOG_WARN(kAlvo, "linha ilegível na trilha de auditoria, pulando", log::campo("erro", evento.error().texto()));
      continue;
    }
    eventos.push_back(std::move(*evento));
  }
  return eventos;
}

}  // namespace qor::session
