/*
 * Supplies the video tests with encoded streams, scripted decoder results, plain frames and
 * captured log lines, and can run a test body in a fresh process. For the latter,
 * `em_processo_filho` executes the test binary again, filtered to the current test; an environment
 * variable makes the same call in the child run the body and send its text back over a pipe.
 */
#include "qor-viewer/testes/video_de_teste.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "qor-base/log.hpp"
#include "qor-video/codificador/codificador_h264.hpp"
#include "qor-video/testes/desktop_sintetico.hpp"

namespace qor::viewer::teste {

// Frames are numbered from 0, and those listed in `chaves` are passed to the encoder with its
// second argument true. An error marks the test as failed and returns the frames gathered so far,
// so the result may be short.
std::vector<video::QuadroCodificado> codificar_h264(std::uint32_t largura, std::uint32_t altura,
                                                    std::uint32_t quadros, const std::set<std::uint32_t>& chaves) {
  std::vector<video::QuadroCodificado> fluxo;
  auto codificador = video::CodificadorH264::novo(video::ConfigVideo{largura, altura, 5000, 30});
  if (!codificador) {
    ADD_FAILURE() << codificador.error().texto();
    return fluxo;
  }
  video::testes::DesktopSintetico desktop(largura, altura);
  for (std::uint32_t n = 0; n < quadros; ++n) {
    auto saida = (*codificador)->codificar(desktop.quadro(n), chaves.contains(n));
    if (!saida) {
      ADD_FAILURE() << saida.error().texto();
      return fluxo;
    }
    for (auto& q : *saida) fluxo.push_back(std::move(q));
  }
  // One output per input lets a test take `fluxo[n]` as desktop frame n; an encoder that delays
  // frames would break that.
  EXPECT_EQ(fluxo.size(), quadros) << "o codificador segurou quadros";
  return fluxo;
}

// The input bytes are ignored: the running call count picks the result. An error or an empty
// result leaves the previous dimensions in place.
std::expected<std::vector<video::QuadroDecodificado>, video::ErroVideo> DecodificadorRoteirizado::decodificar(
    std::span<const std::uint8_t>) {
  auto r = roteiro_(indice_++);
  if (r && !r->empty()) dimensoes_ = video::Dimensoes{r->back().largura, r->back().altura};
  return r;
}

video::QuadroDecodificado quadro_liso(std::uint32_t largura, std::uint32_t altura, std::uint8_t y, std::uint8_t u,
                                      std::uint8_t v) {
  // Each chroma plane has half the width and half the height: a 4x2 frame has 8 bytes of Y and 2
  // each of U and V.
  std::size_t croma = std::size_t{largura / 2} * (altura / 2);
  return video::QuadroDecodificado{std::vector<std::uint8_t>(std::size_t{largura} * altura, y),
                                   std::vector<std::uint8_t>(croma, u), std::vector<std::uint8_t>(croma, v), largura,
                                   altura};
}

// `filtro` must be one that `Filtro::ler` accepts, as the result is dereferenced unchecked. The
// sink captures `this`, which is why the destructor replaces it before the members go away.
LinhasDeLog::LinhasDeLog(std::string_view filtro) {
  log::instalar_em_funcao(*log::Filtro::ler(filtro), [this](std::string_view l) {
    std::lock_guard g(mutex_);
    linhas_.emplace_back(l);
  });
}
LinhasDeLog::~LinhasDeLog() { log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {}); }

std::vector<std::string> LinhasDeLog::todas() const {
  std::lock_guard g(mutex_);
  return linhas_;
}

// Searches the copy made by `todas`, so logging is not held up meanwhile.
std::vector<std::string> LinhasDeLog::com(std::string_view trecho) const {
  std::vector<std::string> achadas;
  for (auto& l : todas())
    if (l.find(trecho) != std::string::npos) achadas.push_back(l);
  return achadas;
}

namespace {

constexpr const char* kDescritorDoFilho = "QOR_VIEWER_TESTE_FILHO_FD";

// The "ok:" prefix tells an empty result from no reply at all. An exception is sent back as text
// in the same way, so it shows up in the parent's comparison. `_exit` stops the child before it
// runs the rest of the test.
[[noreturn]] void responder_e_sair(int fd, const std::function<std::string()>& corpo) {
  std::string resposta;
  try {
    resposta = "ok:" + corpo();
  } catch (const std::exception& e) {
    resposta = std::string("ok:exceção no filho: ") + e.what();
  }
  std::size_t feito = 0;
  while (feito < resposta.size()) {
    ssize_t n = ::write(fd, resposta.data() + feito, resposta.size() - feito);
    if (n <= 0) break;
    feito += static_cast<std::size_t>(n);
  }
  ::_exit(0);
}

}  // namespace

// The child repeats the test from its beginning, and the first call it reaches answers and exits;
// code before that call therefore runs in both processes.
std::string em_processo_filho(const std::vector<std::pair<std::string, std::string>>& ambiente,
                              const std::function<std::string()>& corpo, std::chrono::seconds prazo) {
  // In the child: this same test, started afresh by the exec below.
  if (const char* fd = std::getenv(kDescritorDoFilho)) responder_e_sair(std::atoi(fd), corpo);

  // Needs a running test, because the filter is built from its suite and name.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filtro = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  int tubo[2];
  // Made without close-on-exec, since the write end has to survive `execv`; its number travels in
  // the environment.
  if (::pipe(tubo) != 0) return "pipe falhou";
  pid_t pid = ::fork();
  if (pid < 0) return "fork falhou";
  if (pid == 0) {
    // A fresh process, so nothing the parent computed once is inherited.
    ::close(tubo[0]);
    for (auto& [nome, valor] : ambiente) ::setenv(nome.c_str(), valor.c_str(), 1);
    ::setenv(kDescritorDoFilho, std::to_string(tubo[1]).c_str(), 1);
    char programa[] = "/proc/self/exe";
    std::vector<char*> argv{programa, filtro.data(), nullptr};
    ::execv(programa, argv.data());
    ::_exit(127);
  }
  ::close(tubo[1]);
  // The parent's write end is closed by now, so a read of 0 means the child's side is done.
  // Nothing else sets `terminou`.
  std::string lido;
  auto fim = std::chrono::steady_clock::now() + prazo;
  bool terminou = false;
  while (!terminou) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) break;
    pollfd p{tubo[0], POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(resta.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buffer[4096];
    ssize_t n = ::read(tubo[0], buffer, sizeof buffer);
    if (n <= 0)
      terminou = true;
    else
      lido.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(tubo[0]);
  // Without the kill, the `waitpid` below could block for good on a child that hangs.
  if (!terminou) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!terminou) return "o filho passou do prazo";
  // A failed `execv` ends here too, through exit code 127.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "o filho terminou de forma anormal";
  if (!lido.starts_with("ok:")) return "o filho não respondeu";
  // Drops the three characters of the prefix: "ok:42" becomes "42".
  return lido.substr(3);
}

}  // namespace qor::viewer::teste
