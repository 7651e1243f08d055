// The exchange between two processes over 127.0.0.1: the test forks, the
// child plays the viewer and the parent the host, each message one frame of
// a 4-byte big-endian length and the JSON text, as on the control stream.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qor-auth/handshake.hpp"
#include "qor-base/hex.hpp"
#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"

namespace qor::auth {
namespace {

using Relogio = std::chrono::steady_clock;
// Bounds each wait, so a stuck peer fails the test instead of hanging it.
constexpr auto kPrazo = std::chrono::seconds(20);
constexpr std::size_t kMaiorQuadro = 64 * 1024;

// Owns one file descriptor and closes it when dropped; -1 means it owns none.
class Descritor {
 public:
  explicit Descritor(int fd = -1) : fd_(fd) {}
  // The source is left with -1, so just one of the two objects closes the descriptor.
  Descritor(Descritor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Descritor& operator=(Descritor&&) = delete;
  ~Descritor() { fechar(); }
  int fd() const { return fd_; }
  void fechar() {
    // The member is cleared as part of the call, so closing early and then running the destructor
    // does not close a number the system may have reused.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

// Waits until `fd` is readable or the deadline passes.
bool esperar_leitura(int fd, Relogio::time_point prazo) {
  for (;;) {
    // Recomputed on every round, so an interrupted poll waits only for what is left. The cast
    // rounds down: under one millisecond counts as expired.
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - Relogio::now()).count();
    if (resta <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(resta));
    if (r > 0) return true;
    // A signal merely restarts the wait; other poll errors end it.
    if (r < 0 && errno != EINTR) return false;
  }
}

// Fills the whole buffer or fails. TCP may deliver a frame in pieces, so it loops; an empty buffer
// succeeds without reading.
bool ler_exato(int fd, std::span<std::uint8_t> destino, Relogio::time_point prazo) {
  std::size_t lido = 0;
  while (lido < destino.size()) {
    if (!esperar_leitura(fd, prazo)) return false;
    auto n = ::recv(fd, destino.data() + lido, destino.size() - lido, 0);
    // Zero means the peer closed its end, which in the middle of a frame is as much a failure as
    // an error.
    if (n <= 0) return false;
    lido += static_cast<std::size_t>(n);
  }
  return true;
}

bool enviar_quadro(int fd, std::string_view corpo) {
  auto n = static_cast<std::uint32_t>(corpo.size());
  // Most significant byte first: a body of 300 bytes gets the prefix 0, 0, 1, 44.
  std::string quadro = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                        static_cast<char>(n)};
  quadro += corpo;
  std::size_t enviado = 0;
  while (enviado < quadro.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could kill the test process. A partial send continues from where it stopped.
    auto r = ::send(fd, quadro.data() + enviado, quadro.size() - enviado, MSG_NOSIGNAL);
    if (r <= 0) return false;
    enviado += static_cast<std::size_t>(r);
  }
  return true;
}

std::optional<std::string> receber_quadro(int fd, Relogio::time_point prazo) {
  std::array<std::uint8_t, 4> cabecalho{};
  if (!ler_exato(fd, cabecalho, prazo)) return std::nullopt;
  // The inverse of the sender's shifts: 0, 0, 1, 44 gives 256 + 44 = 300.
  std::size_t n = std::size_t{cabecalho[0]} << 24 | std::size_t{cabecalho[1]} << 16 | std::size_t{cabecalho[2]} << 8 |
                  cabecalho[3];
  // Checked before the body is allocated, so a garbled length cannot ask for gigabytes.
  if (n > kMaiorQuadro) return std::nullopt;
  std::string corpo(n, '\0');
  if (!ler_exato(fd, {reinterpret_cast<std::uint8_t*>(corpo.data()), n}, prazo)) return std::nullopt;
  return corpo;
}

// Both processes build the same context, so the password is the only input that a test varies.
ContextoHandshake contexto() {
  return {42, *proto::PeerId::novo(111222333), *proto::PeerId::novo(444555666), "sha-256 0A:0B", "sha-256 FF:EE"};
}

// "chave <hex>" or "erro <text>".
std::string jogar(int fd, PapelDaConexao papel, std::string_view senha) {
  // One deadline covers both receives, not a fresh one for each.
  auto prazo = Relogio::now() + kPrazo;
  auto [hs, primeira] = Handshake::iniciar_com_fonte(
      papel, FonteDoSegredo::senha(proto::SessionPassword::from_user_input(senha)), contexto());
  // Both roles send before they read; if each waited for the other first, neither would ever
  // start.
  if (!enviar_quadro(fd, escrever_mensagem(primeira))) return "erro envio";
  auto q1 = receber_quadro(fd, prazo);
  if (!q1) return "erro sem SPAKE2";
  auto m1 = ler_mensagem(*q1);
  if (!m1) return "erro " + m1.error().texto();
  auto confirmacao = hs.receber_spake(*m1);
  if (!confirmacao) return "erro " + confirmacao.error().texto();
  // The Confirm goes out before the peer's is checked, so with differing passwords both sides
  // still receive one and both report the mismatch.
  if (!enviar_quadro(fd, escrever_mensagem(*confirmacao))) return "erro envio";
  auto q2 = receber_quadro(fd, prazo);
  if (!q2) return "erro sem confirmação";
  auto m2 = ler_mensagem(*q2);
  if (!m2) return "erro " + m2.error().texto();
  auto chave = hs.receber_confirmacao(*m2);
  if (!chave) return "erro " + chave.error().texto();
  return "chave " + hex::codificar(chave->bytes());
}

struct Lado {
  std::string resultado;
  std::vector<std::string> avisos;  // WARN lines, without their time stamp
};

// Runs `jogar` with the log captured.
Lado jogar_capturando(int fd, PapelDaConexao papel, std::string_view senha) {
  qor::testes::CapturaDeLog captura("warn");
  auto resultado = jogar(fd, papel, senha);
  std::vector<std::string> avisos;
  // Cuts through the first space, which removes the time stamp; the second space of the padding
  // stays, hence the leading blank in the expected lines. A line without a space is kept whole,
  // since npos + 1 is 0.
  for (const auto& l : captura.linhas()) avisos.push_back(l.substr(l.find(' ') + 1));
  return {std::move(resultado), std::move(avisos)};
}

struct Desfecho {
  Lado viewer;
  Lado host;
};

// Forks a viewer that connects to the parent's listener, plays the host in the parent, and gathers
// both outcomes. The child's GoogleTest results would be lost with its process, so it reports
// plain text through a pipe.
Desfecho entre_processos(std::string_view senha_do_viewer, std::string_view senha_do_host) {
  Descritor escuta(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(escuta.fd(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  // The port was left at 0 for the system to choose and is read back below. Listening before the
  // fork lets the child connect even before the parent accepts.
  EXPECT_EQ(::listen(escuta.fd(), 1), 0);
  socklen_t tamanho = sizeof endereco;
  ::getsockname(escuta.fd(), reinterpret_cast<sockaddr*>(&endereco), &tamanho);

  int tubo[2];
  EXPECT_EQ(::pipe(tubo), 0);
  pid_t filho = ::fork();
  if (filho == 0) {
    // The viewer: its outcome and its warnings go back through the pipe.
    ::close(tubo[0]);
    escuta.fechar();
    Descritor conexao(::socket(AF_INET, SOCK_STREAM, 0));
    std::string relato;
    if (::connect(conexao.fd(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
      relato = "erro connect\n";
    } else {
      auto lado = jogar_capturando(conexao.fd(), PapelDaConexao::Offerer, senha_do_viewer);
      // The outcome is the first line and each warning follows on its own line; the parent's
      // parser relies on that order.
      relato = lado.resultado + "\n";
      for (const auto& a : lado.avisos) relato += a + "\n";
    }
    std::size_t escrito = 0;
    while (escrito < relato.size()) {
      auto n = ::write(tubo[1], relato.data() + escrito, relato.size() - escrito);
      if (n <= 0) break;
      escrito += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(tubo[1]);
  // The parent has closed its copy of the write end, so reading reaches end of file once the child
  // exits.
  Descritor leitura(tubo[0]);

  Desfecho d;
  auto prazo = Relogio::now() + kPrazo;
  if (esperar_leitura(escuta.fd(), prazo)) {
    Descritor conexao(::accept(escuta.fd(), nullptr, nullptr));
    d.host = jogar_capturando(conexao.fd(), PapelDaConexao::Answerer, senha_do_host);
  } else {
    d.host.resultado = "erro accept";
  }

  std::string relato;
  std::array<char, 4096> bloco{};
  // The pipe is drained before waitpid: a child blocked on a full pipe would never exit.
  while (esperar_leitura(leitura.fd(), prazo)) {
    auto n = ::read(leitura.fd(), bloco.data(), bloco.size());
    if (n <= 0) break;
    relato.append(bloco.data(), static_cast<std::size_t>(n));
  }
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  // The child leaves with 0 even when its exchange fails, so this catches crashes, while the
  // report carries handshake errors.
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);

  std::size_t inicio = 0;
  // Only lines that end in a newline are taken, so a report cut short loses its last fragment.
  for (std::size_t fim; (fim = relato.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
    auto linha = relato.substr(inicio, fim - inicio);
    // The outcome is never an empty line, so an empty result marks that the first line has yet to
    // come.
    if (d.viewer.resultado.empty()) d.viewer.resultado = linha;
    else d.viewer.avisos.push_back(linha);
  }
  return d;
}

TEST(HandshakeEntreProcessos, mesma_senha_da_a_mesma_chave) {
  // The two spellings differ in capitals and a space, yet must lead to the same key.
  auto d = entre_processos("Senha Certa", "senhacerta");
  ASSERT_TRUE(d.viewer.resultado.starts_with("chave ")) << d.viewer.resultado;
  EXPECT_EQ(d.viewer.resultado, d.host.resultado);
  // Six characters of "chave " plus two hexadecimal digits for each of the 32 key bytes.
  EXPECT_EQ(d.viewer.resultado.size(), 6u + 64u);
  EXPECT_TRUE(d.viewer.avisos.empty());
  EXPECT_TRUE(d.host.avisos.empty());
}

TEST(HandshakeEntreProcessos, senha_errada_deixa_dois_avisos_de_cada_lado) {
  // The mismatch shows only at confirmation: SPAKE2 itself completes on both sides with different
  // keys.
  auto d = entre_processos("senha-certa", "senha-errada");
  const std::string erro = "erro " + AuthError::senha_incorreta().texto();
  EXPECT_EQ(d.viewer.resultado, erro);
  EXPECT_EQ(d.host.resultado, erro);
  // Both fingerprints shorten to ten characters, under the limit of twelve, so they appear without
  // the ellipsis.
  const std::string comum = " WARN qor_auth: o que ESTE lado usou no transcrito (compare com o outro lado) sessao=42 "
                            "viewer=111222333 host=444555666 fp_viewer=\"sha2560A0B\" fp_host=\"sha256FFEE\" ";
  const std::string primeiro = " WARN qor_auth: confirmação de chave falhou — senha incorreta ou canal adulterado";
  // Apart from the role, the detail line matches on both sides, the transcript length included.
  EXPECT_EQ(d.viewer.avisos, (std::vector<std::string>{primeiro, comum + "papel=Offerer transcrito_bytes=142"}));
  EXPECT_EQ(d.host.avisos, (std::vector<std::string>{primeiro, comum + "papel=Answerer transcrito_bytes=142"}));
}

}  // namespace
}  // namespace qor::auth
