#pragma once
// Structured logging. Each module logs under a fixed target ("qor_auth",
// "qor_transport::quic"); a line reads
//   2026-12-26T08:43:38.123456Z  WARN qor_auth: mensagem campo="texto" n=3
// Filters are lists like "warn,qor_video=debug": the longest target that
// matches (itself or a parent before "::") decides, else the bare level.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace qor::log {

enum class Nivel : std::uint8_t { Desligado = 0, Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kFiltroPadrao =
    "warn,qor_video=debug,qor_video::rate=info,qor_viewer=debug,qor_session=debug,qor_host=info,"
    "qor_transport=info,qor_portal=info,qor_capture=info,qorbridge=info";

class Filtro {
 public:
  // nullopt when the text does not parse; "" parses to a filter that lets
  // nothing through.
  static std::optional<Filtro> ler(std::string_view texto);
  static Filtro padrao();
  // QOR_LOG when set and valid, else the default.
  static Filtro do_ambiente();

  Nivel nivel_de(std::string_view alvo) const;
  bool permite(std::string_view alvo, Nivel nivel) const {
    return nivel != Nivel::Desligado && nivel <= nivel_de(alvo);
  }

 private:
  Nivel global_ = Nivel::Desligado;
  std::vector<std::pair<std::string, Nivel>> alvos_;
};

struct Campo {
  std::string_view nome;
  std::string valor;  // already in its written form
};

// Text values are quoted and escaped; numbers and flags are plain; a value
// with `texto()` (an error) shows its plain text.
inline Campo campo(std::string_view nome, std::string_view valor);
inline Campo campo(std::string_view nome, const char* valor) { return campo(nome, std::string_view(valor)); }
inline Campo campo(std::string_view nome, const std::string& valor) { return campo(nome, std::string_view(valor)); }
inline Campo campo(std::string_view nome, bool valor) { return {nome, valor ? "true" : "false"}; }
template <std::integral T>
  requires(!std::same_as<T, bool>)
Campo campo(std::string_view nome, T valor) {
  return {nome, fmt::format("{}", valor)};
}
inline Campo campo(std::string_view nome, double valor) { return {nome, fmt::format("{}", valor)}; }
template <class E>
  requires requires(const E& e) { e.texto(); }
Campo campo(std::string_view nome, const E& erro) {
  return {nome, std::string(erro.texto())};
}
// A value written as given (an address, a pre-formatted form).
inline Campo campo_bruto(std::string_view nome, std::string valor) { return {nome, std::move(valor)}; }

// Where lines go: standard output (coloured unless NO_COLOR), a file opened
// for appending, or a function (a window's panel, a test).
void instalar_na_saida_padrao(Filtro filtro);

// The log file, owner-only (0600, no extended access list). With a limit, a
// file larger than it is moved aside to "<name>.1" (replacing an older one)
// when opened and before any later line, so a long-running process keeps its
// log within the limit plus one line; a failed move keeps the file in use.
struct ArquivoDeLog {
  bool aberto = false;
  std::optional<std::string> erro_de_permissao;  // the file is used all the same
};
ArquivoDeLog instalar_em_arquivo(Filtro filtro, const std::filesystem::path& caminho,
                                 std::uint64_t girar_acima_de = 0);
void instalar_em_funcao(Filtro filtro, std::function<void(std::string_view linha)> destino);

bool ativo(std::string_view alvo, Nivel nivel);
void emitir(Nivel nivel, std::string_view alvo, std::string_view mensagem,
            std::initializer_list<Campo> campos = {});

// The line as written, without its line feed.
std::string formatar_linha(std::int64_t micros_desde_epoca, Nivel nivel, std::string_view alvo,
                           std::string_view mensagem, std::initializer_list<Campo> campos);

std::string texto_entre_aspas(std::string_view valor);
inline Campo campo(std::string_view nome, std::string_view valor) { return {nome, texto_entre_aspas(valor)}; }

}  // namespace qor::log

// QOR_LOG_INFO("qor_auth", "mensagem", qor::log::campo("n", 3));
#define QOR_LOG_AT(nivel, alvo, mensagem, ...)                                  \
  do {                                                                          \
    if (::qor::log::ativo(alvo, nivel))                                         \
      ::qor::log::emitir(nivel, alvo, mensagem, {__VA_ARGS__});                 \
  } while (0)
#define QOR_LOG_ERROR(alvo, ...) QOR_LOG_AT(::qor::log::Nivel::Error, alvo, __VA_ARGS__)
#define QOR_LOG_WARN(alvo, ...) QOR_LOG_AT(::qor::log::Nivel::Warn, alvo, __VA_ARGS__)
#define QOR_LOG_INFO(alvo, ...) QOR_LOG_AT(::qor::log::Nivel::Info, alvo, __VA_ARGS__)
#define QOR_LOG_DEBUG(alvo, ...) QOR_LOG_AT(::qor::log::Nivel::Debug, alvo, __VA_ARGS__)
#define QOR_LOG_TRACE(alvo, ...) QOR_LOG_AT(::qor::log::Nivel::Trace, alvo, __VA_ARGS__)
