#include "qor-app/janela/ajudantes.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "qor-app/suporte.hpp"
#include "qor-base/unicode.hpp"

extern char** environ;

namespace qor::app {
namespace {

bool em_branco(std::string_view t) { return unicode::aparar(t).empty(); }

}  // namespace

std::string nome_da_maquina() {
  if (const char* v = std::getenv("COMPUTERNAME")) return em_branco(v) ? "computador" : std::string(v);
  if (const char* v = std::getenv("HOSTNAME"); v && !em_branco(v)) return v;
  char nome[256] = {};
  if (::gethostname(nome, sizeof nome - 1) == 0 && !em_branco(nome)) return nome;
  return "computador";
}

std::string gerar_senha_forte() { return sortear_senha(14); }

Icone icone_da_janela() {
  constexpr int kLado = 128, kMargem = 8, kRaio = 24;
  Icone icone{kLado, kLado, std::vector<std::uint8_t>(kLado * kLado * 4, 0)};
  auto dentro_do_quadrado = [&](int x, int y) {
    int a = kMargem, b = kLado - 1 - kMargem;
    if (x < a || x > b || y < a || y > b) return false;
    int cx = std::clamp(x, a + kRaio, b - kRaio), cy = std::clamp(y, a + kRaio, b - kRaio);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRaio * kRaio;
  };
  // The mark: a white bar across the middle with a short post on each end,
  // a bridge seen from the side.
  auto na_marca = [](int x, int y) {
    bool tabuleiro = x >= 30 && x <= 97 && y >= 58 && y <= 69;
    bool pilares = ((x >= 36 && x <= 47) || (x >= 80 && x <= 91)) && y >= 58 && y <= 90;
    return tabuleiro || pilares;
  };
  for (int y = 0; y < kLado; ++y) {
    for (int x = 0; x < kLado; ++x) {
      if (!dentro_do_quadrado(x, y)) continue;
      auto* p = &icone.rgba[(static_cast<std::size_t>(y) * kLado + x) * 4];
      bool branco = na_marca(x, y);
      p[0] = branco ? 0xFF : 0x18;
      p[1] = branco ? 0xFF : 0x82;
      p[2] = branco ? 0xFF : 0xB2;
      p[3] = 0xFF;
    }
  }
  return icone;
}

bool modo_avancado() {
  static const bool ligado = [] {
    const char* v = std::getenv("QOR_MODO_AVANCADO");
    return v != nullptr && std::string_view(v) == "1";
  }();
  return ligado;
}

bool abrir_no_explorer(std::string_view alvo) {
  std::string texto(alvo);
  std::error_code ec;
  bool endereco = alvo.starts_with("https://") || alvo.starts_with("http://");
  if (!endereco && !(std::filesystem::path(texto).is_absolute() && std::filesystem::is_directory(texto, ec)))
    return false;
  std::string programa = "xdg-open";
  char* argv[] = {programa.data(), texto.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Not waited for by the caller; a detached reaper keeps it from lingering
  // as a zombie.
  std::thread([pid] {
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace qor::app
