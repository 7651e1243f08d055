// The listener over real loopback sockets, in this process.
#include "qor-viewer/servidor_web.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "qor-viewer/navegador.hpp"
#include "qor-viewer/testes/cliente_http.hpp"

namespace qor::viewer {
namespace {

using namespace std::chrono_literals;
using teste::Conexao;

// The server on its own thread for the length of a test.
class Servindo {
 public:
  // abrir already listens, so a test may connect at once, even before the thread reaches servir:
  // early clients wait in the backlog. If opening fails, servidor_ stays empty and no thread
  // starts, which is why the tests ask pronto before porta.
  explicit Servindo(OpcoesDoServidorWeb opcoes) {
    auto s = ServidorWeb::abrir(opcoes);
    EXPECT_TRUE(s.has_value()) << s.error();
    if (!s) return;
    servidor_.emplace(std::move(*s));
    // The thread captures this, so the object must stay where it was built.
    fio_ = std::thread([this] { servidor_->servir(); });
  }
  ~Servindo() {
    if (!servidor_) return;
    // Stop first, then join: without the stop servir would keep running and the join would wait on
    // it.
    servidor_->parar();
    fio_.join();
  }
  bool pronto() const { return servidor_.has_value(); }
  std::uint16_t porta() const { return servidor_->porta(); }
  std::string url() const { return servidor_->url(); }

 private:
  std::optional<ServidorWeb> servidor_;
  std::thread fio_;
};

// Builds the expected bytes with the same function the server calls, so comparing against it
// checks the transport and not the content of the pages.
std::string esperada(std::string_view requisicao) {
  auto r = atender_requisicao_web(requisicao);
  return r.cabecalho() + std::string(r.corpo);
}

TEST(ServidorWeb, CadaConexaoRecebeARespostaInteiraEDepoisEFechada) {
  Servindo s({});
  ASSERT_TRUE(s.pronto());
  EXPECT_EQ(s.url(), "http://127.0.0.1:" + std::to_string(s.porta()) + "/");
  // Both ways of ending a head appear, with CRLF and with bare LF, and so do a POST, an unknown
  // path and a line that is no request.
  for (std::string requisicao : {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n",
                                 "GET /pkg/qor_wasm_bg.wasm HTTP/1.1\r\n\r\n", "GET /index.html HTTP/1.0\n\n",
                                 "POST /viewer.js HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "GET /nada HTTP/1.1\r\n\r\n",
                                 "lixo\r\n\r\n"}) {
    SCOPED_TRACE(requisicao);
    auto resposta = teste::pedir(s.porta(), requisicao);
    ASSERT_TRUE(resposta.has_value());
    EXPECT_EQ(*resposta, esperada(requisicao));
  }
}

TEST(ServidorWeb, ACabecaPodeChegarEmPedacosOuTerminarComOFimDoEnvio) {
  Servindo s({});
  ASSERT_TRUE(s.pronto());
  auto c = Conexao::abrir(s.porta());
  ASSERT_TRUE(c.has_value());
  ASSERT_TRUE(c->enviar("GET /esti"));
  ASSERT_TRUE(c->enviar("lo.css HTTP/1.1\r\nHost: x\r\n"));
  // The empty line straddles two sends; the server searches everything received so far, not just
  // the latest piece.
  ASSERT_TRUE(c->enviar("\r\n"));
  auto r = c->ler_ate_fechar(20s);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, esperada("GET /estilo.css HTTP/1.1"));

  // No empty line, but the client has nothing more to send.
  auto d = Conexao::abrir(s.porta());
  ASSERT_TRUE(d.has_value());
  ASSERT_TRUE(d->enviar("GET /viewer.js HTTP/1.1\r\n"));
  // End of input after some bytes ends the head, so the server answers what it has; with zero
  // bytes it would close silently.
  d->encerrar_envio();
  auto rd = d->ler_ate_fechar(20s);
  ASSERT_TRUE(rd.has_value());
  EXPECT_EQ(*rd, esperada("GET /viewer.js HTTP/1.1"));
}

TEST(ServidorWeb, QuemNaoTerminaACabecaNoPrazoEFechadoSemResposta) {
  Servindo s({.prazo = 300ms});
  ASSERT_TRUE(s.pronto());
  auto calada = Conexao::abrir(s.porta());
  auto pela_metade = Conexao::abrir(s.porta());
  ASSERT_TRUE(calada && pela_metade);
  // One deadline covers the whole head and is not renewed by arriving bytes, so a partial head
  // buys no extra time.
  ASSERT_TRUE(pela_metade->enviar("GET / HTTP/1.1\r\nHost: x\r\n"));
  auto r1 = calada->ler_ate_fechar(20s);
  auto r2 = pela_metade->ler_ate_fechar(20s);
  ASSERT_TRUE(r1.has_value()) << "a conexão calada não foi fechada";
  ASSERT_TRUE(r2.has_value()) << "a conexão pela metade não foi fechada";
  EXPECT_EQ(*r1, "");
  EXPECT_EQ(*r2, "");
}

TEST(ServidorWeb, UmaCabecaMaiorQueOLimiteRecebe400) {
  Servindo s({.max_bytes = 1024});
  ASSERT_TRUE(s.pronto());
  // 2029 bytes in all: the first 1024 fill the server's buffer without an empty line, and the head
  // is then answered as malformed.
  std::string grande = "GET / HTTP/1.1\r\nX-Longo: " + std::string(2000, 'a') + "\r\n\r\n";
  auto c = Conexao::abrir(s.porta());
  ASSERT_TRUE(c.has_value());
  // The server answers after its first 1024 bytes; the rest may be refused.
  c->enviar(grande);
  auto r = c->ler_ate_fechar(20s);
  ASSERT_TRUE(r.has_value());
  auto partes = teste::separar(*r);
  ASSERT_TRUE(partes.has_value()) << *r;
  EXPECT_TRUE(partes->cabecalho.starts_with("HTTP/1.1 400 Bad Request\r\n")) << partes->cabecalho;

  // Just under the limit is served.
  std::string cabe = "GET / HTTP/1.1\r\nX-Longo: " + std::string(1024 - 30, 'a') + "\r\n\r\n";
  // 16 + 9 + 994 + 4 = 1023 bytes, so the empty line still falls inside the buffer.
  ASSERT_LE(cabe.size(), 1024u);
  auto ok = teste::pedir(s.porta(), cabe);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, esperada(cabe));
}

TEST(ServidorWeb, AlemDoLimiteDeConexoesAProximaEsperaUmaVaga) {
  // With one place, a silent connection holds it until its deadline: the
  // next request is answered only after the server has closed the first.
  Servindo s({.prazo = 500ms, .max_conexoes = 1});
  ASSERT_TRUE(s.pronto());
  auto calada = Conexao::abrir(s.porta());
  ASSERT_TRUE(calada.has_value());
  auto r = teste::pedir(s.porta(), "GET / HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, esperada("GET / HTTP/1.1"));
  EXPECT_TRUE(calada->ja_fechada()) << "a segunda conexão foi atendida com a primeira ainda aberta";
}

// A stopped io_context stays stopped until it is restarted, so the run inside servir returns at
// once. If the early stop were forgotten, this test would hang waiting for connections.
TEST(ServidorWeb, PararAntesDeServirNaoPrende) {
  auto s = ServidorWeb::abrir({});
  ASSERT_TRUE(s.has_value());
  s->parar();
  s->servir();
}

}  // namespace
}  // namespace qor::viewer
