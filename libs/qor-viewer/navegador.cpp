/*
 * Answers web requests from a fixed table of embedded files and starts the desktop's browser. A
 * request is cut to its first line and split at spaces, its target is looked up in the table, and
 * the outcome is a reply made of views into static data; the header is formatted separately from
 * that reply. Replies keep no state, whereas opening the browser leaves a detached thread behind.
 */
#include "qor-viewer/navegador.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-session/utf8.hpp"
#include "qor-viewer/web_embutida.hpp"

extern char** environ;

namespace qor::viewer {
namespace {

constexpr std::string_view kAlvo = "qor_viewer::navegador";

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJs = "text/javascript; charset=utf-8";
constexpr std::string_view kTextoSimples = "text/plain; charset=utf-8";

// One row of the route table: the request target, the content type sent with it and the name of
// the embedded file.
struct Caminho {
  std::string_view alvo;
  std::string_view tipo;
  std::string_view arquivo;  // under web/
};

// The target is only compared with the first column; the file name looked up comes from the third,
// not from the request.
constexpr Caminho kCaminhos[] = {
    {"/", kHtml, "index.html"},
    {"/index.html", kHtml, "index.html"},
    {"/estilo.css", "text/css; charset=utf-8", "estilo.css"},
    {"/viewer.js", kJs, "viewer.js"},
    {"/pkg/qor_wasm.js", kJs, "pkg/qor_wasm.js"},
    {"/pkg/qor_wasm_bg.wasm", "application/wasm", "pkg/qor_wasm_bg.wasm"},
};

constexpr Resposta kMalformada{"400 Bad Request", kTextoSimples, "400 - requisicao malformada\n"};
constexpr Resposta kNaoEncontrado{"404 Not Found", kTextoSimples, "404 - este servidor so serve o viewer do qorbridge\n"};
constexpr Resposta kSoGet{"405 Method Not Allowed", kTextoSimples, "405 - este servidor so aceita GET\n"};

// The n-th part of `linha` split at single spaces, or nothing.
std::optional<std::string_view> parte(std::string_view linha, int n) {
  // Each space separates, so two in a row yield an empty part: in "GET  / HTTP/1.1" part 1 is
  // empty and part 2 is "/".
  for (int i = 0; i < n; ++i) {
    auto esp = linha.find(' ');
    if (esp == std::string_view::npos) return std::nullopt;
    linha.remove_prefix(esp + 1);
  }
  return linha.substr(0, linha.find(' '));
}

}  // namespace

std::string Resposta::cabecalho() const {
  return fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n",
      status, tipo, corpo.size());
}

std::optional<RecursoWeb> recurso_web(std::string_view alvo) {
  // Without "?" or "#" the whole target is kept; "/viewer.js?v=3" becomes "/viewer.js", and "?x"
  // becomes empty and matches nothing.
  alvo = alvo.substr(0, alvo.find_first_of("?#"));
  for (const auto& c : kCaminhos)
    if (c.alvo == alvo) {
      auto corpo = arquivo_web_embutido(c.arquivo);
      if (!corpo) return std::nullopt;
      return RecursoWeb{c.tipo, *corpo};
    }
  return std::nullopt;
}

// The order of the checks decides the status: "POST / FTP/1.0" gets 400 because the version comes
// before the method, and "HEAD /nada" gets 405 because the method comes before the path. The UTF-8
// check covers all the bytes, headers included.
Resposta atender_requisicao_web(std::string_view requisicao) {
  if (!session::utf8_valido(requisicao)) return kMalformada;
  auto linha = requisicao.substr(0, requisicao.find('\n'));
  // The carriage return is removed only when a newline followed it; at the end of an unterminated
  // line it stays in the version.
  if (linha.size() < requisicao.size() && linha.ends_with('\r')) linha.remove_suffix(1);
  if (linha.empty()) return kMalformada;
  auto metodo = parte(linha, 0);
  auto alvo = parte(linha, 1);
  auto versao = parte(linha, 2);
  // A third part implies the first two, so this one test also makes reading metodo and alvo valid.
  if (!versao) return kMalformada;
  if (alvo->empty() || !versao->starts_with("HTTP/")) return kMalformada;
  if (*metodo != "GET") return kSoGet;
  auto recurso = recurso_web(*alvo);
  if (!recurso) return kNaoEncontrado;
  return Resposta{"200 OK", recurso->tipo, recurso->corpo};
}

std::string texto_do_anuncio(std::string_view url) {
  return fmt::format(
      "\n"
      "  viewer web do qorbridge servindo em:\n"
      "\n"
      "      {}\n"
      "\n"
      "  Abrindo o navegador padrão. Se ele não abrir, copie a URL\n"
      "  acima e cole na barra de endereços — precisa ser 127.0.0.1,\n"
      "  porque só em localhost o navegador libera o WebRTC sem HTTPS.\n"
      "\n"
      "  Deixe esta janela aberta enquanto usar o viewer.\n"
      "  Ctrl+C encerra.\n"
      "\n",
      url);
}

void anunciar_servidor_web(std::string_view url) {
  auto texto = texto_do_anuncio(url);
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  // Stdout may be fully buffered when it is not a terminal; flushing makes the banner appear at
  // once.
  std::fflush(stdout);
}

void abrir_navegador(std::string_view url) {
  std::string programa = "xdg-open";
  std::string argumento(url);
  char* argv[] = {programa.data(), argumento.data(), nullptr};
  pid_t pid = -1;
  // posix_spawnp runs the program itself (no shell), so nothing in the URL is
  // ever interpreted.
  int erro = ::posix_spawnp(&pid, programa.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number rather than setting errno, hence strerror on the result.
  if (erro != 0) {
    QOR_LOG_WARN(kAlvo, "não consegui abrir o navegador; abra a URL à mão", log::campo("erro", std::strerror(erro)));
    return;
  }
  QOR_LOG_DEBUG(kAlvo, "pedido de abertura do navegador enviado", log::campo("url", url));
  // Reaped by a thread of its own, so the child never lingers as a zombie and
  // nothing waits for the desktop to answer.
  std::thread([pid] {
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace qor::viewer
