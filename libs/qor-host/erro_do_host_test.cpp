/*
 * Pins the texts of the host's errors and the explanation of a missing graphic session. The first
 * test compares whole messages from a table. The second sets environment variables for each row
 * and checks that the version reading the machine agrees with the one taking explicit arguments,
 * and the third fixes the wording of the latter. The environment belongs to the whole process, so
 * each row restores it before the next one starts.
 */
#include "qor-host/erro_do_host.hpp"

#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "qor-host/captura/sessao_grafica.hpp"

namespace qor::host {
namespace {

TEST(ErroDoHost, TextosComSeusValores) {
  struct Caso {
    ErroDoHost erro;
    std::string texto;
  };
  // Rows that wrap a lower layer's error build the expected tail from that layer's own text, so
  // they pin the host's prefix and not the wording below it. The errno rows expect the English
  // messages of the C locale. In the downloads row the byte 0xFF must come out as EF BF BD, the
  // UTF-8 form of U+FFFD.
  const Caso casos[] = {
      {{ErroDoHost::FpsInvalido{0}}, "fps inválido: 0; use um valor entre 1 e 120"},
      {{ErroDoHost::BitrateInvalido{50}}, "bitrate inválido: 50 kbps; use um valor entre 100 e 50000"},
      {{ErroDoHost::ResolucaoImpar{1365, 768}},
       "resolução 1365x768 tem dimensão ímpar; VP8 exige largura e altura pares. Ajuste a resolução da tela."},
      {{ErroDoHost::IdInvalido{"/etc/qor/id", "123 456\n"}},
       "o arquivo de ID /etc/qor/id contém um valor inválido: \"123 456\\n\"\n\n"
       "Esperava 9 dígitos (ex.: 123456789). Corrija o arquivo, ou apague-o\n"
       "para que um ID novo seja gerado na próxima execução."},
      {{ErroDoHost::DownloadsInvalido{"/sem/\xff", ENOENT}},
       "diretório de downloads inválido: /sem/\xEF\xBF\xBD: No such file or directory"},
      {{ErroDoHost::ArquivoDeId{"/x/id", EACCES}}, "não foi possível acessar o arquivo de ID /x/id: Permission denied"},
      {{ErroDoHost::Gravacao{ENOSPC}}, "não foi possível gravar a sessão: No space left on device"},
      {{ErroDoHost::EncerradaPeloOutroLado{}}, "a sessão foi encerrada pelo outro lado"},
      {{ErroDoHost::Video{video::ErroVideo::codec("x264_encoder_open falhou")}},
       "erro de vídeo: " + video::ErroVideo::codec("x264_encoder_open falhou").texto()},
      {{ErroDoHost::Entrada{input::erro::ServidorGrafico{":3 recusou"}}},
       "não foi possível abrir a injeção de entrada: " +
           input::ErroEntrada(input::erro::ServidorGrafico{":3 recusou"}).texto()},
      {{ErroDoHost::Transporte{transport::erro::SessaoEncerrada{}}},
       "erro de transporte: " + transport::ErroDeTransporte(transport::erro::SessaoEncerrada{}).texto()},
  };
  for (const auto& c : casos) EXPECT_EQ(c.erro.texto(), c.texto);
}

// The environment as a capture failure's text reads it, set for one case and
// put back afterwards.
class Ambiente {
 public:
  Ambiente(std::initializer_list<std::pair<const char*, const char*>> valores) {
    // All three are cleared even when the case sets none of them; otherwise the desktop running
    // the tests would leak into the result.
    for (const char* nome : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"}) {
      const char* v = std::getenv(nome);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. A
      // variable that was not set is kept as nullopt, apart from one set to an empty string.
      antes_.emplace_back(nome, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(nome);
    }
    for (auto [nome, valor] : valores) ::setenv(nome, valor, 1);
  }
  ~Ambiente() {
    for (auto& [nome, valor] : antes_) {
      // Empty and unset are put back as different things: an empty value is set again, a missing
      // one is removed.
      if (valor) ::setenv(nome.c_str(), valor->c_str(), 1);
      else ::unsetenv(nome.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> antes_;
};

TEST(SessaoGrafica, OAmbienteDecideAExplicacao) {
  struct Caso {
    std::string nome;
    std::initializer_list<std::pair<const char*, const char*>> ambiente;
    bool wayland;
    std::optional<std::string> display;
  };
  // Each row pairs an environment with the two values that must be derived from it. A session type
  // of wayland with DISPLAY at :3 gives true and :3. Empty variables count as unset, the session
  // type is compared with its case, and a DISPLAY that is not UTF-8 is treated as absent.
  const Caso casos[] = {
      {"nada definido", {}, false, std::nullopt},
      {"WAYLAND_DISPLAY vazio e sessão x11", {{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "x11"}}, false,
       std::nullopt},
      {"Wayland com maiúscula não conta", {{"XDG_SESSION_TYPE", "Wayland"}}, false, std::nullopt},
      {"o tipo da sessão wayland", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":3"}}, true, ":3"},
      {"WAYLAND_DISPLAY definido", {{"WAYLAND_DISPLAY", "wayland-0"}}, true, std::nullopt},
      {"DISPLAY definido", {{"DISPLAY", ":7"}}, false, ":7"},
      {"DISPLAY vazio", {{"DISPLAY", ""}}, false, std::nullopt},
      {"DISPLAY que não é UTF-8", {{"DISPLAY", ":\xff"}}, false, std::nullopt},
  };
  // With an error_code the iterator does not throw when the directory cannot be opened; it becomes
  // the end iterator, so a missing directory and an empty one both give false.
  std::error_code ec;
  const bool xsessions = std::filesystem::directory_iterator("/usr/share/xsessions", ec) !=
                         std::filesystem::directory_iterator();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Lives for one iteration: its destructor restores the variables before the next row reads
    // them as the earlier values.
    Ambiente ambiente(c.ambiente);
    // Both sides are computed, so this checks only the derived inputs and survives a change of
    // wording.
    EXPECT_EQ(explicar_falta_de_sessao_grafica_daqui(),
              explicar_falta_de_sessao_grafica(c.wayland, c.display, xsessions));
  }
}

TEST(SessaoGrafica, TextosDaExplicacao) {
  EXPECT_EQ(explicar_falta_de_sessao_grafica(false, ":5", false),
            "O host precisa de uma sessão gráfica ativa. O DISPLAY está em :5,\n"
            "então há um servidor X apontado — mas ele recusou a conexão. Em\n"
            "sessão por SSH isso costuma ser autorização: o cookie do X pertence\n"
            "a quem logou na máquina (veja XAUTHORITY).\n\n"
            "Para testar sem monitor:\n\nXvfb :99 -screen 0 1280x1024x24 &\nexport DISPLAY=:99");
  // Wayland is set together with a display here, and the Wayland explanation has to win.
  auto com_xorg = explicar_falta_de_sessao_grafica(true, ":5", true);
  EXPECT_NE(com_xorg.find("pronto neste programa.\n\nO que funciona hoje: sair da sessão e entrar de novo "
                          "escolhendo\n\"Ubuntu on Xorg\" (a engrenagem na tela de login).\n\nVer a tela de OUTRA"),
            std::string::npos)
      << com_xorg;
  // The display's value must not appear, since the advice for a refused X connection does not
  // apply under Wayland.
  EXPECT_EQ(com_xorg.find(":5"), std::string::npos);
  auto sem_xorg = explicar_falta_de_sessao_grafica(true, std::nullopt, false);
  // Without an Xorg session to offer, the advice to log in again with one gives way to this
  // paragraph.
  EXPECT_NE(sem_xorg.find("\n\nEsta máquina não oferece sessão Xorg nenhuma"), std::string::npos) << sem_xorg;
  EXPECT_TRUE(sem_xorg.ends_with("só compartilhar\na sua."));
  EXPECT_TRUE(explicar_falta_de_sessao_grafica(false, std::nullopt, true)
                  .starts_with("O host precisa de uma sessão gráfica ativa, e o DISPLAY não está\ndefinido."));
}

}  // namespace
}  // namespace qor::host
