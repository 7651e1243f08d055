/*
 * Builds the explanation shown when the screen cannot be captured. Three probes read the
 * environment and the installed X sessions, and a function that depends only on its arguments
 * turns their answers into text, so every wording can be produced without changing the machine. A
 * Wayland session decides the text first; DISPLAY matters only when there is none.
 */
#include "qor-host/captura/sessao_grafica.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "qor-host/texto_do_sistema.hpp"

namespace qor::host {
namespace {

constexpr std::string_view kWayland =
    "Esta sessão é WAYLAND, e é essa a causa: o Wayland não deixa um\n"
    "programa qualquer ler a tela — por segurança, e de propósito. O\n"
    "caminho para compartilhar tela ali é o portal do desktop, que\n"
    "pede sua autorização; ele ainda não está pronto neste programa.";
constexpr std::string_view kComXorg =
    "O que funciona hoje: sair da sessão e entrar de novo escolhendo\n"
    "\"Ubuntu on Xorg\" (a engrenagem na tela de login).";
constexpr std::string_view kSemXorg =
    "Esta máquina não oferece sessão Xorg nenhuma — o desktop dela não\n"
    "as instala mais, e mudar a configuração do GDM não muda isso.\n"
    "Então não há o que fazer do seu lado: compartilhar a tela daqui\n"
    "depende do suporte ao portal, que está sendo feito.";
// Opens with its own blank line, as kParaTestar does, so the caller appends it directly after
// either Xorg text.
constexpr std::string_view kFechoWayland =
    "\n\nVer a tela de OUTRA máquina não depende disto — só compartilhar\n"
    "a sua.";
constexpr std::string_view kSemDisplay =
    "O host precisa de uma sessão gráfica ativa, e o DISPLAY não está\n"
    "definido. Se esta máquina é um servidor sem monitor, não há tela\n"
    "para compartilhar — e é por isso que isto falha aqui, na\n"
    "inicialização, em vez de anunciar uma sessão que nunca mostraria\n"
    "imagem.";
// The value of DISPLAY goes between this piece and kComDisplayFim, which starts with the comma
// that follows it.
constexpr std::string_view kComDisplay = "O host precisa de uma sessão gráfica ativa. O DISPLAY está em ";
constexpr std::string_view kComDisplayFim =
    ",\n"
    "então há um servidor X apontado — mas ele recusou a conexão. Em\n"
    "sessão por SSH isso costuma ser autorização: o cookie do X pertence\n"
    "a quem logou na máquina (veja XAUTHORITY).";
constexpr std::string_view kParaTestar =
    "\n\nPara testar sem monitor:\n\nXvfb :99 -screen 0 1280x1024x24 &\nexport DISPLAY=:99";

bool sessao_wayland() {
  // An empty WAYLAND_DISPLAY counts as unset and leaves the decision to XDG_SESSION_TYPE.
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) return true;
  const char* tipo = std::getenv("XDG_SESSION_TYPE");
  return tipo && std::string_view(tipo) == "wayland";
}

std::optional<std::string> display_definido() {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) return std::nullopt;
  std::string valor = d;
  // A value that the conversion changes cannot be quoted faithfully in the message, so it is
  // treated like an absent DISPLAY.
  if (texto_do_sistema(valor) != valor) return std::nullopt;  // not valid UTF-8
  return valor;
}

// An entry counts when it can be read (stat succeeds); "." and ".." are not entries.
bool ha_sessoes_xorg() {
  DIR* pasta = ::opendir("/usr/share/xsessions");
  if (!pasta) return false;
  bool alguma = false;
  while (dirent* d = ::readdir(pasta)) {
    std::string_view nome = d->d_name;
    if (nome == "." || nome == "..") continue;
    struct stat st {};
    // The name is resolved against the open directory, and a symbolic link is examined itself
    // rather than followed, so a link with a missing target still counts.
    if (::fstatat(::dirfd(pasta), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      alguma = true;
      // One entry is enough; break rather than return, so that closedir below still runs.
      break;
    }
  }
  ::closedir(pasta);
  return alguma;
}

}  // namespace

std::string explicar_falta_de_sessao_grafica(bool wayland, const std::optional<std::string>& display,
                                             bool xsessions) {
  std::string r;
  // Wayland is tested before DISPLAY because a Wayland desktop usually sets DISPLAY too, for
  // XWayland, and the X server text would then point to the wrong cause. The Xvfb hint is left out
  // of this branch.
  if (wayland) {
    r.append(kWayland).append("\n\n").append(xsessions ? kComXorg : kSemXorg).append(kFechoWayland);
    return r;
  }
  if (display) r.append(kComDisplay).append(*display).append(kComDisplayFim);
  else r.append(kSemDisplay);
  r.append(kParaTestar);
  return r;
}

std::string explicar_falta_de_sessao_grafica_daqui() {
  return explicar_falta_de_sessao_grafica(sessao_wayland(), display_definido(), ha_sessoes_xorg());
}

}  // namespace qor::host
