/*
 * Turns the viewer's command line and environment into an Args, and builds the help, error and
 * debug texts that go with it. The kOpcoes table drives parsing and both help screens, so an
 * option's name, its variable and its target field are stated in one place. ler_args walks the
 * arguments first, then fills options that were not given from their variables, then checks
 * exclusive pairs; help, version and errors all leave as a FimDoParser. Secrets named by a stdin
 * or file option are only recorded at that stage, and resolver_segredos must run afterwards to
 * read them. It goes through a buffer that wipes itself and replaces the password fields in place.
 */
#include "qor-viewer/cli.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-base/texto.hpp"
#include "qor-proto/depuracao.hpp"
#include "qor-session/utf8.hpp"

namespace qor::viewer {
namespace {

constexpr std::string_view kAlvo = "qor_viewer::cli";

// Where an option's value lands; its type decides how the text is read.
using Destino = std::variant<std::monostate,  // --ajuda
                             bool Args::*, std::string Args::*, std::optional<proto::PeerId> Args::*,
                             std::optional<SegredoTexto> Args::*, std::optional<std::string> Args::*,
                             std::optional<std::filesystem::path> Args::*, std::filesystem::path Args::*,
                             std::uint64_t Args::*, std::optional<std::uint64_t> Args::*>;

// One row of the option table. `nome` includes the leading dashes because ler_args compares it
// with the argument as typed. `na_linha_de_comando`, when set, points at a bool in Args that
// records that the value came from an argument and not from the environment; resolver_segredos
// bases its warning on it.
struct Opcao {
  std::string_view nome;
  std::string_view valor;     // the value's name in help; empty for flags
  std::string_view variavel;  // empty when there is none
  // The initialiser &Args::campo picks the variant alternative by the field's type, so the type
  // alone decides whether the option takes a value and how it is checked. A field of a new type
  // needs an alternative in Destino and an overload in aplicar, or the code does not compile.
  Destino destino;
  std::string_view curta;
  std::string_view longa;  // the paragraph the long help adds; may be empty
  bool Args::*na_linha_de_comando = nullptr;
};

// The order here is the order in both help screens. Lookups go by name, so rows can be moved
// freely, but a renamed option must also be renamed in kConflitos and kFontes, which repeat the
// names as plain text.
const Opcao kOpcoes[] = {
    {"--ajuda", "", "", std::monostate{}, "Mostra a ajuda completa, a mesma de --help", ""},
    {"--navegador", "", "", &Args::navegador, "Serve o viewer web em localhost e abre o navegador padrão nele",
     "Neste modo o processo não se conecta a nenhum host: a página conecta, autentica e decodifica, e o ID do "
     "host e a senha são digitados nela. É o modo padrão."},
    {"--headless", "", "", &Args::headless, "Decodifica aqui mesmo e grava os quadros como PPM, sem abrir janela",
     "Exige --host-id e --senha. Não está disponível nesta versão do qor-viewer."},
    {"--signal", "URL", "QOR_SIGNAL", &Args::signal, "Servidor de sinalização (rendezvous)",
     "O padrão é o mesmo servidor de sinalização que a janela do qorbridge usa. Para testar contra um servidor "
     "local, passe --signal explicitamente."},
    {"--host-id", "ID", "", &Args::host_id, "ID do host, em qualquer formato: 123456789, 123 456 789 ou 123-456-789",
     "Opcional porque o modo navegador não o usa: lá o ID é digitado na página."},
    {"--senha", "SENHA", "QOR_SENHA", &Args::senha, "Senha da sessão, ditada por quem está no host",
     "Opcional porque o modo navegador não a usa. A senha também pode vir da variável QOR_SENHA em vez da linha "
     "de comando, ou de --senha-stdin ou --senha-arquivo, que não deixam rastro no histórico do shell nem na "
     "lista de processos.",
     &Args::senha_na_linha_de_comando},
    {"--chave", "CHAVE", "QOR_CHAVE", &Args::chave, "Chave de uso, ou token de conta — o que sua instalação usar",
     "A chave de uso ou o token de conta vai no campo de credencial do hello da sinalização, que aceita qualquer "
     "um dos dois. A janela do qorbridge a guarda no arquivo `chave` da máquina. É uma alternativa a "
     "--conta-email com --conta-senha e não precisa de senha."},
    {"--conta-email", "EMAIL", "", &Args::conta_email, "E-mail da conta. Necessário para INICIAR um acesso",
     "O servidor exige uma conta de quem inicia um acesso; a máquina que recebe o acesso não precisa de "
     "nenhuma."},
    {"--conta-senha", "SENHA", "QOR_CONTA_SENHA", &Args::conta_senha,
     "Senha da conta. **Depreciada em argumento** — ver `--conta-senha-stdin` e `--conta-senha-arquivo`",
     "Depreciada como argumento, mas ainda aceita, também pela variável QOR_CONTA_SENHA. Quando o valor vem da "
     "linha de comando, um aviso vai para o log.",
     &Args::conta_senha_na_linha_de_comando},
    {"--conta-senha-stdin", "", "", &Args::conta_senha_stdin,
     "Lê a senha da conta da **entrada padrão** (a primeira linha)",
     "Só um segredo por vez pode vir da entrada padrão, por isso esta opção e --senha-stdin se excluem."},
    {"--conta-senha-arquivo", "ARQUIVO", "", &Args::conta_senha_arquivo,
     "Lê a senha da conta da primeira linha deste ARQUIVO", ""},
    {"--senha-stdin", "", "", &Args::senha_stdin, "Lê a senha da SESSÃO da entrada padrão (a primeira linha)",
     "Só um segredo por vez pode vir da entrada padrão, por isso esta opção e --conta-senha-stdin se excluem."},
    {"--senha-arquivo", "ARQUIVO", "", &Args::senha_arquivo, "Lê a senha da SESSÃO da primeira linha deste ARQUIVO",
     ""},
    {"--salvar-quadros", "N", "", &Args::salvar_quadros, "Quantos dos primeiros quadros decodificados gravar como PPM",
     "Grava só os primeiros quadros, para conferir que a imagem chega; 0 desliga a gravação."},
    {"--saida", "DIR", "", &Args::saida, "Diretório onde os PPM são gravados", ""},
    {"--parar-apos", "N", "", &Args::parar_apos, "Encerra depois de receber este número de quadros",
     "Dá a uma verificação headless um fim previsível; sem ela o processo fica na sessão até ser interrompido."},
    {"--enviar-arquivo", "CAMINHO", "", &Args::enviar_arquivo, "Envia este arquivo ao host assim que a sessão autenticar",
     ""},
    {"--dir-downloads", "DIR", "", &Args::dir_downloads, "Diretório onde os arquivos recebidos do host aterrissam", ""},
    {"--espera", "SEGUNDOS", "", &Args::espera, "Segundos de espera pelo aceite do host e pelo canal direto",
     "A espera é longa porque uma pessoa no host decide se aceita o acesso."},
    {"--espera-video", "SEGUNDOS", "", &Args::espera_video,
     "Segundos de espera pelo primeiro quadro depois de autenticar",
     "Mede outra coisa que --espera: a sessão já está de pé, e silêncio aqui indica um problema de vídeo."},
    {"--confiar-cert", "ARQUIVO", "QOR_CONFIAR_CERT", &Args::confiar_cert,
     "Certificado PEM autoassinado do servidor de sinalização, para `wss://` auto-hospedado",
     "Nomeia o arquivo PEM do certificado autoassinado de um servidor de sinalização `wss://` auto-hospedado. O "
     "certificado é fixado além das raízes públicas, sem afrouxar a verificação. Vale só no caminho nativo, em "
     "que este processo abre a conexão `wss://`; no modo navegador quem fala com o servidor é a página."},
};
constexpr std::size_t kNumOpcoes = std::size(kOpcoes);

struct Conflito {
  std::string_view a, b;
};
// Pairs are symmetric and matched by name against what was typed. A name absent from kOpcoes
// raises no error: its pair just never matches. The last pair matters to resolver_segredos,
// because reading one secret drains standard input to its end and would leave nothing for the
// second.
constexpr Conflito kConflitos[] = {
    {"--headless", "--navegador"},
    {"--senha-stdin", "--senha-arquivo"},
    {"--conta-senha-stdin", "--conta-senha-arquivo"},
    {"--senha-stdin", "--conta-senha-stdin"},
};

constexpr std::string_view kDescricao = "Conecta a um host do qorbridge, decodifica o vídeo e envia input.";
constexpr std::string_view kDescricaoLonga[] = {
    "Conecta a um host do qorbridge, autentica com SPAKE2, decodifica o vídeo recebido e envia input, arquivos e "
    "área de transferência.",
    "Há dois modos. No modo navegador o binário serve o viewer web em localhost e abre o navegador padrão nele — "
    "é quem decodifica o vídeo e desenha a tela. No modo headless o próprio binário decodifica, grava os "
    "primeiros quadros como PPM e imprime estatísticas, o que permite verificar o pipeline numa máquina sem "
    "display.",
    "O padrão é o modo navegador; o modo headless não está disponível nesta versão.",
};
constexpr std::string_view kUso = "Uso: qor-viewer [OPÇÕES]";
constexpr std::string_view kAjudaH = "Mostra um resumo da ajuda (--help mostra a completa)";
constexpr std::string_view kAjudaV = "Mostra a versão";

// A bool field means the option takes no value: its presence sets the field to true, and there is
// no way to write false.
bool eh_flag(const Opcao& o) { return std::holds_alternative<bool Args::*>(o.destino); }

// Text from the command line reaches the terminal with its control
// characters escaped, so an argument cannot rewrite the screen.
std::string sem_controles(std::string_view texto) {
  // The substr drops the first and last character, which relies on entre_aspas adding exactly one
  // quote at each end. An empty result from it would make substr(1) throw.
  std::string s = entre_aspas(texto);
  return s.substr(1, s.size() - 2);
}

// Usage errors carry status 2 and set the last member to true, while help and version carry status
// 0 and leave that member at its default.
FimDoParser erro_de_uso(std::string mensagem) {
  return {2,
          fmt::format("erro: {}\n\n{}\n\nPara mais informações, use --ajuda.\n", mensagem, kUso),
          true};
}

std::expected<std::uint64_t, std::string> ler_numero(std::string_view texto) {
  std::uint64_t n = 0;
  // The digit test gives one rule for the whole text: no sign, no spaces, not empty. from_chars
  // then catches overflow: 18446744073709551615 is accepted, 18446744073709551616 comes back with
  // an error code. Leading zeros are fine, so "007" gives 7.
  bool so_digitos = !texto.empty() && texto.find_first_not_of("0123456789") == std::string_view::npos;
  auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  if (!so_digitos || ec != std::errc{} || fim != texto.data() + texto.size())
    return std::unexpected(fmt::format("{} não é um número inteiro sem sinal de 64 bits", sem_controles(texto)));
  return n;
}

// Puts `texto` into the option's field; the error is the reason without the option's name.
std::expected<void, std::string> aplicar(Args& a, const Destino& destino, std::string_view texto) {
  // One overload per alternative of Destino; std::visit refuses to compile if one is missing. Text
  // is copied into the field in each string, secret and path case, so Args keeps no view into the
  // argument list or into the temporary string holding a variable's value.
  struct Visitante {
    Args& a;
    std::string_view t;
    std::expected<void, std::string> operator()(std::monostate) const { return {}; }
    std::expected<void, std::string> operator()(bool Args::*m) const {
      a.*m = true;
      return {};
    }
    std::expected<void, std::string> operator()(std::string Args::*m) const {
      a.*m = std::string(t);
      return {};
    }
    std::expected<void, std::string> operator()(std::optional<proto::PeerId> Args::*m) const {
      // The field is written only after the parse succeeds, so a bad ID leaves it as it was. The
      // numeric overloads follow the same order.
      auto id = proto::PeerId::from_str(t);
      if (!id)
        return std::unexpected(fmt::format(
            "{} não é um ID válido — são 9 dígitos, como 123456789, 123 456 789 ou 123-456-789", sem_controles(t)));
      a.*m = *id;
      return {};
    }
    std::expected<void, std::string> operator()(std::optional<SegredoTexto> Args::*m) const {
      a.*m = SegredoTexto(std::string(t));
      return {};
    }
    std::expected<void, std::string> operator()(std::optional<std::string> Args::*m) const {
      a.*m = std::string(t);
      return {};
    }
    std::expected<void, std::string> operator()(std::optional<std::filesystem::path> Args::*m) const {
      a.*m = std::filesystem::path(t);
      return {};
    }
    std::expected<void, std::string> operator()(std::filesystem::path Args::*m) const {
      a.*m = std::filesystem::path(t);
      return {};
    }
    std::expected<void, std::string> operator()(std::uint64_t Args::*m) const {
      auto n = ler_numero(t);
      if (!n) return std::unexpected(n.error());
      a.*m = *n;
      return {};
    }
    std::expected<void, std::string> operator()(std::optional<std::uint64_t> Args::*m) const {
      auto n = ler_numero(t);
      if (!n) return std::unexpected(n.error());
      a.*m = *n;
      return {};
    }
  };
  return std::visit(Visitante{a, texto}, destino);
}

// Gives "--host-id <ID>" for an option with a value and the bare "--headless" for a flag. Error
// messages use it too, so they show the same form as the help.
std::string rotulo(const Opcao& o) {
  if (o.valor.empty()) return std::string(o.nome);
  return fmt::format("{} <{}>", o.nome, o.valor);
}

// The default shown in help, taken from a fresh Args so it is stated once.
std::string padrao_de(const Opcao& o) {
  static const Args kPadrao{};
  // `m` points at the pointer-to-member held in the variant, hence the double star: one
  // dereference reaches the member pointer, and `.*` applies it. Flags and optional fields match
  // none of these branches and give an empty string, which anotacoes takes as nothing to show.
  if (auto m = std::get_if<std::string Args::*>(&o.destino)) return kPadrao.**m;
  if (auto m = std::get_if<std::filesystem::path Args::*>(&o.destino)) return (kPadrao.**m).string();
  if (auto m = std::get_if<std::uint64_t Args::*>(&o.destino)) return std::to_string(kPadrao.**m);
  return {};
}

// Joins the notes with a space only when both exist. --senha gives "[variável: QOR_SENHA]" alone,
// since its field is an optional without a default, while --saida has no variable and can show
// only its default.
std::string anotacoes(const Opcao& o) {
  std::string s;
  if (!o.variavel.empty()) s += fmt::format("[variável: {}]", o.variavel);
  if (auto p = padrao_de(o); !p.empty()) s += fmt::format("{}[padrão: {}]", s.empty() ? "" : " ", p);
  return s;
}

// Wraps a paragraph at word boundaries, each line indented.
void quebrar(std::string& saida, std::string_view paragrafo, std::size_t recuo, std::size_t largura) {
  std::string linha;
  std::size_t colunas = 0;
  auto fechar = [&] {
    saida.append(recuo, ' ');
    saida += linha;
    saida += '\n';
    linha.clear();
    colunas = 0;
  };
  while (!paragrafo.empty()) {
    auto fim = paragrafo.find(' ');
    auto palavra = paragrafo.substr(0, fim);
    // When no space is left, find returned npos, and npos + 1 would wrap to 0 and start the same
    // text again; the explicit empty view is what ends the loop.
    paragrafo = fim == std::string_view::npos ? std::string_view{} : paragrafo.substr(fim + 1);
    // Consecutive spaces produce empty words; skipping them collapses the run into one space.
    if (palavra.empty()) continue;
    // Width is counted in characters, not bytes: in UTF-8 "opção" takes 7 bytes for 5 letters, and
    // size() would break accented lines too early.
    auto n = session::caracteres(palavra);
    // The 1 is the space that would precede the word. With an indent of 10 and a width of 100, a
    // line holding 84 columns still takes a 5-letter word (10 + 84 + 1 + 5 = 100), but a 6-letter
    // one starts a new line. The test on `colunas` lets a word wider than the whole line stand
    // alone instead of emitting a blank line before it.
    if (colunas > 0 && recuo + colunas + 1 + n > largura) fechar();
    if (colunas > 0) {
      linha += ' ';
      ++colunas;
    }
    linha += palavra;
    colunas += n;
  }
  if (colunas > 0) fechar();
}

// Column where descriptions start in the short help. Labels need at least two spaces before it, so
// those up to 38 columns share the line with their description.
constexpr std::size_t kColunaDaAjuda = 40;

void linha_curta(std::string& s, std::string_view prefixo, std::string_view rot, std::string_view texto) {
  std::string esquerda = fmt::format("  {}{}", prefixo, rot);
  s += esquerda;
  auto n = session::caracteres(esquerda);
  // "--senha <SENHA>" with its indent is 21 columns wide and gets 19 spaces of padding. A label of
  // 39 or more moves the description to the next line, and resetting `n` to 0 there also keeps the
  // unsigned subtraction below from wrapping.
  if (n + 2 > kColunaDaAjuda) {
    s += '\n';
    n = 0;
  }
  s.append(kColunaDaAjuda - n, ' ');
  s += texto;
  s += '\n';
}

void depurar_caminho(std::string& s, const std::optional<std::filesystem::path>& p) {
  if (!p) {
    s += "None";
    return;
  }
  s += "Some(";
  proto::depurar_texto(s, p->string());
  s += ')';
}

// Takes only option and variable names, never the value, so the log line cannot repeat the secret
// it warns about.
std::string aviso_de_linha_de_comando(std::string_view opcao, std::string_view stdin_, std::string_view arquivo,
                                      std::string_view variavel) {
  return fmt::format(
      "{} passa o segredo pela linha de comando, onde qualquer usuário da máquina o lê (`ps aux`, Gerenciador de "
      "Tarefas) e o histórico do shell o guarda. Prefira {}, {} (com `chmod 600`) ou a variável {}. O argumento "
      "continua funcionando.",
      opcao, stdin_, arquivo, variavel);
}

// A read buffer for a secret: every buffer it outgrows is wiped before it is
// freed, so no copy of the secret stays behind in released memory.
class BufferSecreto {
 public:
  BufferSecreto() { bytes_.resize(256); }
  ~BufferSecreto() { apagar_memoria(bytes_.data(), bytes_.size()); }
  BufferSecreto(const BufferSecreto&) = delete;
  BufferSecreto& operator=(const BufferSecreto&) = delete;

  // Returns the write position and doubles the storage first if it is full, 256 to 512 and so on.
  // Call it before espaco(): with a full buffer espaco() is 0, and a read of 0 bytes returns 0,
  // which ler_segredo would take for the end of input. Growth invalidates earlier pointers and
  // views from texto().
  char* livre() {
    if (usado_ == bytes_.size()) {
      std::string maior(bytes_.size() * 2, '\0');
      std::memcpy(maior.data(), bytes_.data(), usado_);
      // Wiping must come before the swap and after the copy. After the swap `maior` owns the old,
      // already zeroed storage and frees it on leaving the block.
      apagar_memoria(bytes_.data(), bytes_.size());
      bytes_.swap(maior);
    }
    return bytes_.data() + usado_;
  }
  std::size_t espaco() const { return bytes_.size() - usado_; }
  // `n` must not exceed espaco(); ler_segredo meets this because read never returns more than it
  // was asked for.
  void avancar(std::size_t n) { usado_ += n; }
  std::string_view texto() const { return {bytes_.data(), usado_}; }

 private:
  std::string bytes_;
  std::size_t usado_ = 0;
};

// Reads `fd` to its end and keeps only the first line that has content. The descriptor stays open,
// so whoever opened it closes it. `origem` serves only to name the source in errors.
std::expected<SegredoTexto, ErroSegredo> ler_segredo(int fd, std::string origem) {
  BufferSecreto buffer;
  for (;;) {
    char* destino = buffer.livre();
    auto n = ::read(fd, destino, buffer.espaco());
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so nothing was added to the buffer
      // and the same read can be repeated.
      if (errno == EINTR) continue;
      // A standard input that was never connected reads as empty.
      if (errno == EBADF && fd == STDIN_FILENO) break;
      return std::unexpected(ErroSegredo{ErroSegredo::Tipo::Leitura, std::move(origem), std::strerror(errno)});
    }
    buffer.avancar(static_cast<std::size_t>(n));
  }
  // The check covers everything that was read, so an invalid byte after the first line also
  // rejects the input.
  if (!session::utf8_valido(buffer.texto()))
    return std::unexpected(
        ErroSegredo{ErroSegredo::Tipo::Leitura, std::move(origem), "o conteúdo não é texto UTF-8 válido"});
  auto linha = primeira_linha_com_conteudo(buffer.texto());
  // Empty input and input made only of blank lines both end here, including the unconnected
  // standard input above. That keeps an empty secret from being passed on as if one had been
  // supplied.
  if (!linha) return std::unexpected(ErroSegredo{ErroSegredo::Tipo::SemConteudo, std::move(origem), {}});
  // `linha` is a view into `buffer`, which is wiped and freed on return, so the text has to be
  // copied out here.
  return SegredoTexto(std::string(*linha));
}

// Ties together the ways one secret can arrive, so resolver_segredos treats the session password
// and the account password with the same code. The member pointers say which Args fields to read
// and fill; the names are used only in the warning.
struct FonteDeSegredo {
  std::optional<SegredoTexto> Args::*valor;
  bool Args::*stdin_;
  std::optional<std::filesystem::path> Args::*arquivo;
  bool Args::*na_linha_de_comando;
  std::string_view opcao, opcao_stdin, opcao_arquivo, variavel;
};

constexpr FonteDeSegredo kFontes[] = {
    {&Args::senha, &Args::senha_stdin, &Args::senha_arquivo, &Args::senha_na_linha_de_comando, "--senha",
     "--senha-stdin", "--senha-arquivo", "QOR_SENHA"},
    {&Args::conta_senha, &Args::conta_senha_stdin, &Args::conta_senha_arquivo, &Args::conta_senha_na_linha_de_comando,
     "--conta-senha", "--conta-senha-stdin", "--conta-senha-arquivo", "QOR_CONTA_SENHA"},
};

}  // namespace

Ambiente ambiente_do_processo() {
  return [](std::string_view nome) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary.
    // The value is copied out because a later change to the environment may overwrite the storage
    // getenv points to.
    const char* v = std::getenv(std::string(nome).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

// Arguments are handled left to right and the first one that ends parsing wins: "--help --xyz"
// prints help, "--xyz --help" reports the unknown option. The environment comes in as a function,
// so a caller can supply its own lookup.
std::expected<Args, FimDoParser> ler_args(std::span<const std::string_view> argumentos, const Ambiente& ambiente) {
  Args a;
  // Marks options given as arguments, by their index in kOpcoes. It detects repeats, gives
  // arguments priority over variables and feeds the conflict check; values taken from variables do
  // not set it.
  bool visto[kNumOpcoes] = {};

  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    std::string_view arg = argumentos[i];
    if (!session::utf8_valido(arg))
      return std::unexpected(erro_de_uso(fmt::format("o argumento {} não é texto UTF-8 válido", i + 1)));
    if (arg == "-h") return std::unexpected(FimDoParser{0, ajuda_curta()});
    if (arg == "--help") return std::unexpected(FimDoParser{0, ajuda_longa()});
    if (arg == "-V" || arg == "--version")
      return std::unexpected(FimDoParser{0, fmt::format("{} {}\n", kNomeDoComando, kVersaoDoComando)});
    if (!arg.starts_with("--")) {
      // "-x" is reported as an unknown option, while a lone "-" and an empty argument count as
      // unexpected arguments. A bare "--" passes this block and fails the table lookup below.
      if (arg.starts_with("-") && arg.size() > 1)
        return std::unexpected(erro_de_uso(fmt::format("opção desconhecida: {}", sem_controles(arg))));
      return std::unexpected(erro_de_uso(fmt::format("argumento inesperado: {}", sem_controles(arg))));
    }

    // Only the first '=' separates, so "--saida=a=b" gives the value "a=b". "--saida=" gives an
    // empty value that still counts as present, unlike "--saida" alone, which looks to the next
    // argument.
    auto igual = arg.find('=');
    std::string_view nome = arg.substr(0, igual);
    std::optional<std::string_view> valor;
    if (igual != std::string_view::npos) valor = arg.substr(igual + 1);

    std::size_t k = 0;
    while (k < kNumOpcoes && kOpcoes[k].nome != nome) ++k;
    if (k == kNumOpcoes) {
      // The exact forms of --help and --version returned earlier, so these names get here only
      // with an '=' attached. They are let through to receive the message about not taking a value
      // instead of being called unknown.
      if (nome != "--help" && nome != "--version")
        return std::unexpected(erro_de_uso(fmt::format("opção desconhecida: {}", sem_controles(nome))));
    }
    bool sem_valor = k == kNumOpcoes || eh_flag(kOpcoes[k]) || std::holds_alternative<std::monostate>(kOpcoes[k].destino);
    if (sem_valor && valor)
      return std::unexpected(erro_de_uso(fmt::format("a opção {} não recebe valor", nome)));
    // This is where --ajuda ends. The index test comes first so that kOpcoes is not read past its
    // end; from here on `k` is a valid row.
    if (k == kNumOpcoes || std::holds_alternative<std::monostate>(kOpcoes[k].destino))
      return std::unexpected(FimDoParser{0, ajuda_longa()});

    const Opcao& o = kOpcoes[k];
    if (visto[k]) return std::unexpected(erro_de_uso(fmt::format("a opção {} foi dada mais de uma vez", o.nome)));
    visto[k] = true;
    if (!sem_valor && !valor) {
      // A next argument that looks like an option is not taken as a value;
      // such a value is written as --opcao=VALOR.
      if (i + 1 == argumentos.size() || (argumentos[i + 1].starts_with("-") && argumentos[i + 1].size() > 1))
        return std::unexpected(erro_de_uso(fmt::format(
            "a opção {} precisa de um valor (para um valor que começa com '-', use {}=VALOR)", rotulo(o), o.nome)));
      // Advancing `i` consumes the value, so the loop does not parse it as an option. That also
      // skips the check at the top of the loop, which is why UTF-8 is tested again for it. A lone
      // "-" is accepted as a value.
      valor = argumentos[++i];
      if (!session::utf8_valido(*valor))
        return std::unexpected(erro_de_uso(fmt::format("o valor de {} não é texto UTF-8 válido", o.nome)));
    }
    if (auto r = aplicar(a, o.destino, valor.value_or(std::string_view{})); !r)
      return std::unexpected(erro_de_uso(fmt::format("valor inválido para {}: {}", rotulo(o), r.error())));
    // Set only in this loop, so a password that came from QOR_SENHA or QOR_CONTA_SENHA does not
    // trigger the command line warning.
    if (o.na_linha_de_comando) a.*o.na_linha_de_comando = true;
  }

  for (std::size_t k = 0; k < kNumOpcoes; ++k) {
    const Opcao& o = kOpcoes[k];
    // An option given as an argument hides its variable completely: a malformed value in the
    // variable is then not even looked at.
    if (visto[k] || o.variavel.empty()) continue;
    auto v = ambiente(o.variavel);
    // An empty variable counts as unset.
    if (!v || v->empty()) continue;
    if (!session::utf8_valido(*v))
      return std::unexpected(erro_de_uso(fmt::format("a variável {} não é texto UTF-8 válido", o.variavel)));
    if (auto r = aplicar(a, o.destino, *v); !r)
      return std::unexpected(
          erro_de_uso(fmt::format("valor inválido para {} (da variável {}): {}", rotulo(o), o.variavel, r.error())));
  }

  // Reports only what was typed. A variable therefore never causes a conflict.
  auto dado = [&](std::string_view nome) {
    for (std::size_t k = 0; k < kNumOpcoes; ++k)
      if (kOpcoes[k].nome == nome) return visto[k];
    return false;
  };
  for (const auto& c : kConflitos)
    if (dado(c.a) && dado(c.b))
      return std::unexpected(erro_de_uso(fmt::format("as opções {} e {} não podem ser usadas juntas", c.a, c.b)));
  return a;
}

std::string ajuda_curta() {
  std::string s = fmt::format("{}\n\n{}\n\nOpções:\n", kDescricao, kUso);
  for (const auto& o : kOpcoes) {
    auto notas = anotacoes(o);
    linha_curta(s, "    ", rotulo(o), notas.empty() ? std::string(o.curta) : fmt::format("{} {}", o.curta, notas));
  }
  linha_curta(s, "", "-h, --help", kAjudaH);
  linha_curta(s, "", "-V, --version", kAjudaV);
  return s;
}

// Unlike the short help, each option gets a block: its label, then the summary, the long paragraph
// and the notes, wrapped at 100 columns and indented by 10, with blank lines between the parts
// that exist.
std::string ajuda_longa() {
  constexpr std::size_t kRecuo = 10;
  constexpr std::size_t kLargura = 100;
  std::string s;
  for (auto p : kDescricaoLonga) {
    quebrar(s, p, 0, kLargura);
    s += '\n';
  }
  s += fmt::format("{}\n\nOpções:\n", kUso);
  auto item = [&](std::string_view prefixo, std::string_view rot, std::string_view curta, std::string_view longa,
                  std::string_view notas) {
    s += fmt::format("  {}{}\n", prefixo, rot);
    quebrar(s, curta, kRecuo, kLargura);
    if (!longa.empty()) {
      s += '\n';
      quebrar(s, longa, kRecuo, kLargura);
    }
    if (!notas.empty()) {
      s += '\n';
      quebrar(s, notas, kRecuo, kLargura);
    }
    s += '\n';
  };
  for (const auto& o : kOpcoes) item("    ", rotulo(o), o.curta, o.longa, anotacoes(o));
  item("", "-h, --help", kAjudaH, "", "");
  item("", "-V, --version", kAjudaV, "", "");
  // Each item ends with a blank line; removing the last newline leaves the text ending in exactly
  // one.
  s.pop_back();
  return s;
}

std::string Args::depuracao() const {
  std::string s = "Args { ";
  auto campo = [&](std::string_view nome) {
    // "Args { " is 7 characters long, so a longer string means a field has already been written
    // and needs a comma before the next. Changing that opening text means changing this number.
    if (s.size() > 7) s += ", ";
    s += nome;
    s += ": ";
  };
  auto flag = [&](std::string_view nome, bool v) {
    campo(nome);
    s += v ? "true" : "false";
  };
  auto numero = [&](std::string_view nome, std::uint64_t v) {
    campo(nome);
    s += std::to_string(v);
  };
  flag("navegador", navegador);
  flag("headless", headless);
  campo("signal");
  proto::depurar_texto(s, signal);
  campo("host_id");
  s += host_id ? "Some(" + host_id->depuracao() + ")" : "None";
  campo("senha");
  // The marker is written without looking at the field, so the output does not even tell whether a
  // password is present. The same goes for the account password.
  s += kRedigida;
  campo("conta_senha");
  s += kRedigida;
  campo("senha_arquivo");
  depurar_caminho(s, senha_arquivo);
  flag("senha_stdin", senha_stdin);
  campo("conta_senha_arquivo");
  depurar_caminho(s, conta_senha_arquivo);
  flag("conta_senha_stdin", conta_senha_stdin);
  numero("salvar_quadros", salvar_quadros);
  campo("saida");
  proto::depurar_texto(s, saida.string());
  campo("parar_apos");
  s += parar_apos ? fmt::format("Some({})", *parar_apos) : "None";
  campo("enviar_arquivo");
  depurar_caminho(s, enviar_arquivo);
  campo("dir_downloads");
  proto::depurar_texto(s, dir_downloads.string());
  numero("espera", espera);
  numero("espera_video", espera_video);
  campo("confiar_cert");
  depurar_caminho(s, confiar_cert);
  s += " }";
  return s;
}

std::string DadosConexao::depuracao() const {
  // Doubled braces are how fmt writes literal ones; the single pairs are the placeholders.
  return fmt::format("DadosConexao {{ host_id: {}, senha: {} }}", host_id.depuracao(), kRedigida);
}

std::string ErroSegredo::texto() const {
  switch (tipo) {
    case Tipo::Leitura:
      return fmt::format("não foi possível ler o segredo de {}: {}", origem, erro);
    case Tipo::SemConteudo:
      return fmt::format(
          "{} não tinha nenhuma linha com conteúdo; sem isso o programa seguiria com uma senha vazia e a falha "
          "apareceria só como 'senha incorreta' lá na frente",
          origem);
  }
  // Reached only if `tipo` matches no case above, so a new kind of error yields empty text until
  // it gets its own case.
  return {};
}

std::string ErroDeModo::texto() const {
  switch (tipo) {
    case Tipo::HeadlessSemCredenciais:
      return "o modo headless precisa de --host-id e --senha (a senha também sai de QOR_SENHA); no modo navegador "
             "os dois são digitados na página";
    case Tipo::HeadlessIndisponivel:
      return "o modo headless não existe nesta versão do qor-viewer. Rode sem --headless para usar o modo "
             "navegador, onde quem decodifica o vídeo é o próprio navegador";
  }
  return {};
}

// Returns a view into `texto`, valid only as long as the caller's storage. Trailing spaces, tabs
// and carriage returns are cut but leading ones stay: for "\r\n  abc \r\nxyz" the first line has
// no content, the second has its last useful character at index 4, and the result is "  abc". A
// last line without a newline counts too.
std::optional<std::string_view> primeira_linha_com_conteudo(std::string_view texto) {
  while (!texto.empty()) {
    auto lf = texto.find('\n');
    auto linha = texto.substr(0, lf);
    texto = lf == std::string_view::npos ? std::string_view{} : texto.substr(lf + 1);
    auto fim = linha.find_last_not_of(" \t\r");
    if (fim != std::string_view::npos) return linha.substr(0, fim + 1);
  }
  return std::nullopt;
}

std::expected<SegredoTexto, ErroSegredo> ler_segredo_da_entrada_padrao() {
  return ler_segredo(STDIN_FILENO, std::string(kOrigemEntradaPadrao));
}

std::expected<SegredoTexto, ErroSegredo> ler_segredo_do_arquivo(const std::filesystem::path& caminho) {
  std::string origem = caminho.string();
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ErroSegredo{ErroSegredo::Tipo::Leitura, origem, std::strerror(errno)});
  // The file is still read: the warning about the command line sends users
  // to such files, and refusing one would break a setup that worked.
  struct stat st{};
  // fstat asks about the descriptor already open, so the mode belongs to the very file that is
  // read, even if the path is replaced meanwhile. Only the read bits of group and others matter,
  // so 0640 warns and 0600 does not. A failed fstat just skips the warning.
  if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
    QOR_LOG_WARN(kAlvo, fmt::format("{} pode ser lido por outros usuários; proteja-o com `chmod 600`", origem));
  // The result is held in a variable so that the descriptor is closed on success and on failure
  // alike.
  auto r = ler_segredo(fd, origem);
  ::close(fd);
  return r;
}

// Call this after ler_args and before using the passwords. Standard input ranks first, then the
// file, and either replaces a value already taken from an argument or a variable. The first
// failure stops the loop, so a session password that was already read stays in `args` when the
// account one fails.
std::expected<void, ErroSegredo> resolver_segredos(Args& args) {
  for (const auto& f : kFontes) {
    if (args.*f.stdin_) {
      auto s = ler_segredo_da_entrada_padrao();
      if (!s) return std::unexpected(std::move(s).error());
      args.*f.valor = std::move(*s);
    } else if (const auto& caminho = args.*f.arquivo) {
      auto s = ler_segredo_do_arquivo(*caminho);
      if (!s) return std::unexpected(std::move(s).error());
      args.*f.valor = std::move(*s);
    } else if (args.*f.na_linha_de_comando) {
      QOR_LOG_WARN(kAlvo, aviso_de_linha_de_comando(f.opcao, f.opcao_stdin, f.opcao_arquivo, f.variavel));
    }
  }
  return {};
}

}  // namespace qor::viewer
