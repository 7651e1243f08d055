#pragma once
// The command line of `qor-viewer`: the options record `Args`, the parser
// that fills it from the arguments and the environment, and the sources of
// the two passwords (command line, variable, standard input, a file).
//
// The parser is ours: its messages are Portuguese and a usage error ends
// with exit code 2. One table drives both parsing and help.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qor-base/segredo.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-transport/sinalizacao/sinalizacao_padrao.hpp"

namespace qor::viewer {

inline constexpr std::string_view kNomeDoComando = "qor-viewer";
inline constexpr std::string_view kVersaoDoComando = "0.1.17";

struct Args {
  bool navegador = false;
  bool headless = false;
  std::string signal{transport::kSinalizacaoPadrao};
  std::optional<proto::PeerId> host_id;
  std::optional<SegredoTexto> senha;
  std::optional<SegredoTexto> chave;
  std::optional<std::string> conta_email;
  std::optional<SegredoTexto> conta_senha;
  bool conta_senha_stdin = false;
  std::optional<std::filesystem::path> conta_senha_arquivo;
  bool senha_stdin = false;
  std::optional<std::filesystem::path> senha_arquivo;
  std::uint64_t salvar_quadros = 10;
  std::filesystem::path saida = "quadros-recebidos";
  std::optional<std::uint64_t> parar_apos;
  std::optional<std::filesystem::path> enviar_arquivo;
  std::filesystem::path dir_downloads = "downloads";
  std::uint64_t espera = 120;
  std::uint64_t espera_video = 30;
  std::optional<std::filesystem::path> confiar_cert;

  // Set when the value came from the command line rather than its variable.
  bool senha_na_linha_de_comando = false;
  bool conta_senha_na_linha_de_comando = false;

  // Secrets show as <redigida>; the key and the account e-mail not at all.
  std::string depuracao() const;
};

// Where parsing stops the process: help or version on standard output with
// code 0, or a usage error on standard error with code 2.
struct FimDoParser {
  int codigo = 0;
  std::string texto;  // ends with a line feed
  bool na_saida_de_erro = false;
};

// A variable's value, or nothing when it is unset.
using Ambiente = std::function<std::optional<std::string>(std::string_view nome)>;
Ambiente ambiente_do_processo();

// `argumentos` without the program's name.
std::expected<Args, FimDoParser> ler_args(std::span<const std::string_view> argumentos, const Ambiente& ambiente);

// The two listings: `-h` gives the short one, `--help` and `--ajuda` the long one.
std::string ajuda_curta();
std::string ajuda_longa();

struct ErroSegredo {
  enum class Tipo { Leitura, SemConteudo } tipo;
  std::string origem;  // "a entrada padrão" or the file's path
  std::string erro;    // Leitura: the system's error text
  std::string texto() const;
};

inline constexpr std::string_view kOrigemEntradaPadrao = "a entrada padrão";

// Fills `senha` and `conta_senha` from their standard-input or file sources,
// in that order, stopping at the first error (what was resolved stays).
std::expected<void, ErroSegredo> resolver_segredos(Args& args);
std::expected<SegredoTexto, ErroSegredo> ler_segredo_da_entrada_padrao();
std::expected<SegredoTexto, ErroSegredo> ler_segredo_do_arquivo(const std::filesystem::path& caminho);
// The first line left with content once its trailing spaces, tabs and
// carriage returns are gone; its leading blanks stay.
std::optional<std::string_view> primeira_linha_com_conteudo(std::string_view texto);

struct ErroDeModo {
  enum class Tipo { HeadlessSemCredenciais, HeadlessIndisponivel } tipo;
  std::string texto() const;
};

struct DadosConexao {
  proto::PeerId host_id;
  SegredoTexto senha;
  std::string depuracao() const;
};

}  // namespace qor::viewer
