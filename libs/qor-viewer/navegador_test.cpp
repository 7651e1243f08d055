/*
 * Checks the replies of the browser mode's web server, their headers and the startup banner,
 * without opening a socket. Requests are raw strings, and successful bodies are compared with the
 * web files read from disk, which also shows that the embedded copies match them. Error texts,
 * types and headers are spelled out here instead of being taken from the server code, so a change
 * on either side shows up as a failure. The call that launches the browser is not exercised.
 */
#include "qor-viewer/navegador.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qor::viewer {
namespace {

// A web viewer file as committed, to compare with what is served.
std::string do_disco(std::string_view nome) {
  // The directory comes from a macro that the build has to define. Binary mode keeps the bytes as
  // they are, which matters for the wasm file.
  std::ifstream f(std::string(QOR_VIEWER_WEB_DIR) + "/" + std::string(nome), std::ios::binary);
  // Non-fatal: a file that cannot be opened marks the test as failed and then yields an empty
  // string.
  EXPECT_TRUE(f.good()) << nome;
  return {std::istreambuf_iterator<char>(f), {}};
}

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJs = "text/javascript; charset=utf-8";
constexpr std::string_view kTexto = "text/plain; charset=utf-8";
// The bodies are plain ASCII, so characters and bytes agree: this one is 28 bytes long, the length
// the header test expects.
const std::string k400 = "400 - requisicao malformada\n";
const std::string k404 = "404 - este servidor so serve o viewer do qorbridge\n";
const std::string k405 = "405 - este servidor so aceita GET\n";

// Each case is one complete request with the status, type and body it must get. Together they
// cover line endings, the cutting of query and fragment, exact path matching and the precedence
// among the error replies.
TEST(AtenderRequisicaoWeb, CadaRequisicaoTemSuaResposta) {
  struct Caso {
    std::string requisicao;
    std::string_view status;
    std::string_view tipo;
    std::string corpo;
  };
  const auto pagina = do_disco("index.html");
  const auto script = do_disco("viewer.js");
  // Some cases differ in a single detail. "GET /index.html/" is a 404 because the match is exact,
  // and "get" is a 405 because the method is case-sensitive. "GET  /" with two spaces is a 400, as
  // its target is empty. The byte ff in a header spoils the whole request, while a valid two-byte
  // character in the path is merely not found.
  const Caso casos[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "200 OK", kHtml, pagina},
      {"GET /index.html HTTP/1.0\n\n", "200 OK", kHtml, pagina},
      {"GET /viewer.js?v=3 HTTP/1.1\r\n\r\n", "200 OK", kJs, script},
      {"GET /#x HTTP/1.1\r\n\r\n", "200 OK", kHtml, pagina},
      {"GET /estilo.css HTTP/1.1", "200 OK", "text/css; charset=utf-8", do_disco("estilo.css")},
      {"GET /pkg/qor_wasm.js HTTP/1.1\n", "200 OK", kJs, do_disco("pkg/qor_wasm.js")},
      {"GET /pkg/qor_wasm_bg.wasm HTTP/1.1\r\n", "200 OK", "application/wasm", do_disco("pkg/qor_wasm_bg.wasm")},
      // Parts after the third are ignored; a lone carriage return stays in the version.
      {"GET / HTTP/1.1 e mais\r\n\r\n", "200 OK", kHtml, pagina},
      {"GET / HTTP/1.1\r", "200 OK", kHtml, pagina},
      {"GET /VIEWER.JS HTTP/1.1\r\n\r\n", "404 Not Found", kTexto, k404},
      {"GET /pkg/ HTTP/1.1\r\n\r\n", "404 Not Found", kTexto, k404},
      {"GET http://127.0.0.1/ HTTP/1.1\r\n\r\n", "404 Not Found", kTexto, k404},
      {"GET ?x HTTP/1.1\r\n\r\n", "404 Not Found", kTexto, k404},
      {"GET /index.html/ HTTP/1.1\r\n\r\n", "404 Not Found", kTexto, k404},
      {"POST / HTTP/1.1\r\n\r\n", "405 Method Not Allowed", kTexto, k405},
      {"HEAD /nada HTTP/1.1\r\n\r\n", "405 Method Not Allowed", kTexto, k405},
      {"get / HTTP/1.1\r\n\r\n", "405 Method Not Allowed", kTexto, k405},
      {"GET /\r\n\r\n", "400 Bad Request", kTexto, k400},
      {"GET  / HTTP/1.1\r\n\r\n", "400 Bad Request", kTexto, k400},
      {"GET / FTP/1.0\r\n\r\n", "400 Bad Request", kTexto, k400},
      // The version is checked before the method.
      {"POST / FTP/1.0\r\n\r\n", "400 Bad Request", kTexto, k400},
      {"", "400 Bad Request", kTexto, k400},
      {"\r\n", "400 Bad Request", kTexto, k400},
      {"\nGET / HTTP/1.1\n", "400 Bad Request", kTexto, k400},
      {"GET / HTTP/1.1\r\nX-Nome: \xff\r\n\r\n", "400 Bad Request", kTexto, k400},
      {"GET /\xc3\xa9 HTTP/1.1\r\n\r\n", "404 Not Found", kTexto, k404},
  };
  for (const auto& c : casos) {
    // PrintToString escapes control characters, so a failing case shows its line endings and
    // invalid bytes legibly.
    SCOPED_TRACE(testing::PrintToString(c.requisicao));
    auto r = atender_requisicao_web(c.requisicao);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_EQ(r.corpo, c.corpo);
  }
}

// Compares whole headers, so field order, line endings and the blank line at the end are all
// fixed. The six served paths go through a helper; the three error headers are written out with
// literal lengths.
TEST(AtenderRequisicaoWeb, CabecalhoDeCadaRespostaByteAByte) {
  struct Caso {
    std::string requisicao;
    std::string cabecalho;
  };
  // The expected length is the size of the file on disk, so editing a web file needs no change
  // here.
  auto tam = [](std::string_view nome) { return std::to_string(do_disco(nome).size()); };
  auto esperado = [](std::string_view status, std::string_view tipo, const std::string& tamanho) {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(tipo) +
           "\r\nContent-Length: " + tamanho + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  };
  // The lengths 28, 51 and 34 are the byte counts of the three error bodies, final newline
  // included. A bare "GET" is malformed because it has neither target nor version.
  const Caso casos[] = {
      {"GET / HTTP/1.1", esperado("200 OK", kHtml, tam("index.html"))},
      {"GET /index.html HTTP/1.1", esperado("200 OK", kHtml, tam("index.html"))},
      {"GET /estilo.css HTTP/1.1", esperado("200 OK", "text/css; charset=utf-8", tam("estilo.css"))},
      {"GET /viewer.js HTTP/1.1", esperado("200 OK", kJs, tam("viewer.js"))},
      {"GET /pkg/qor_wasm.js HTTP/1.1", esperado("200 OK", kJs, tam("pkg/qor_wasm.js"))},
      {"GET /pkg/qor_wasm_bg.wasm HTTP/1.1", esperado("200 OK", "application/wasm", tam("pkg/qor_wasm_bg.wasm"))},
      {"GET", "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 28\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n"},
      {"GET /x HTTP/1.1", "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 51\r\n"
                          "Cache-Control: no-store\r\nConnection: close\r\n\r\n"},
      {"PUT / HTTP/1.1", "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\n"
                         "Content-Length: 34\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.requisicao);
    // The temporary reply can be dropped at once, since cabecalho returns a string of its own.
    EXPECT_EQ(atender_requisicao_web(c.requisicao).cabecalho(), c.cabecalho);
  }
}

// The text is compared whole, including the blank first and last lines, with the URL indented on
// its own line.
TEST(Anuncio, DozeLinhasComAUrl) {
  EXPECT_EQ(texto_do_anuncio("http://127.0.0.1:4321/"),
            "\n"
            "  viewer web do qorbridge servindo em:\n"
            "\n"
            "      http://127.0.0.1:4321/\n"
            "\n"
            "  Abrindo o navegador padrão. Se ele não abrir, copie a URL\n"
            "  acima e cole na barra de endereços — precisa ser 127.0.0.1,\n"
            "  porque só em localhost o navegador libera o WebRTC sem HTTPS.\n"
            "\n"
            "  Deixe esta janela aberta enquanto usar o viewer.\n"
            "  Ctrl+C encerra.\n"
            "\n");
}

}  // namespace
}  // namespace qor::viewer
