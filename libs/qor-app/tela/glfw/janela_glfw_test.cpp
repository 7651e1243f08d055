// The window platform in a real window under a private X server, drawn by
// Mesa's software renderer; xdotool plays the person.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <mutex>
#include <thread>
#include <tuple>

#include "qor-app/tela/barras.hpp"
#include "qor-app/tela/notificacoes.hpp"
#include "qor-app/tela/janela.hpp"
#include "qor-app/tela/paineis.hpp"
#include "qor-app/tela/paleta.hpp"
#include "qor-app/tela/fontes.hpp"
#include "qor-app/tela/tema.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"
#include "qor-app/tela/testes/janela_sob_xvfb.hpp"
#include "qor-app/tela/testes/tela_x11.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace qor::app {
namespace {

using namespace std::chrono_literals;

// An application of the test: the frame given, and an end when the test's
// other thread says so or a generous deadline passes (then the test fails).
class AppDeTeste : public AplicacaoDaJanela {
 public:
  explicit AppDeTeste(std::function<void(Quadro&)> f) : f_(std::move(f)) { carregar_fontes(ImGui::GetIO()); }
  void quadro(Quadro& q) override {
    aplicar_tema(escuro);
    f_(q);
    janela_x11 = q.janela_x11;
    if (encerrar.load() || q.agora - inicio > 60s) q.fechar = true;
    if (!q.fechar) q.redesenho.pedir_ate(inicio + 61s);
  }
  bool escuro = false;
  std::atomic<bool> encerrar{false};
  std::atomic<std::uint64_t> janela_x11{0};
  Relogio::time_point inicio = Relogio::now();

 private:
  std::function<void(Quadro&)> f_;
};

using JanelaGlfw = testes::JanelaSobXvfb;

TEST_F(JanelaGlfw, EveryQuickKeyTapReachesTheEventListAndTheToolkitInOrder) {
  std::vector<std::pair<int, int>> vistas;  // (key, action) of the event lists
  int pressoes_no_toolkit = 0;
  AppDeTeste* app = nullptr;
  std::thread pessoa;
  int rc = rodar_janela({}, [&] {
    auto a = std::make_unique<AppDeTeste>([&](Quadro& q) {
      for (const auto& e : q.eventos)
        if (auto* t = std::get_if<entrada::Tecla>(&e); t && t->tecla == GLFW_KEY_ESCAPE)
          vistas.emplace_back(t->tecla, t->acao);
      if (ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false)) ++pressoes_no_toolkit;
      if (vistas.size() >= 40 && pressoes_no_toolkit >= 20) app->encerrar = true;
      ImGui::Begin("x");
      ImGui::TextUnformatted("teclas");
      ImGui::End();
    });
    app = a.get();
    pessoa = std::thread([&] {
      std::string id = achar_e_focar();
      std::vector<std::string> argv{"xdotool", "key", "--delay", "5"};
      for (int i = 0; i < 20; ++i) argv.push_back("Escape");
      EXPECT_EQ(xvfb_->executar(argv).value_or(-1), 0);
    });
    return a;
  });
  pessoa.join();
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(vistas.size(), 40u);
  for (std::size_t i = 0; i < vistas.size(); ++i)
    EXPECT_EQ(vistas[i].second, i % 2 == 0 ? GLFW_PRESS : GLFW_RELEASE) << i;
  EXPECT_EQ(pressoes_no_toolkit, 20);
}

void salvar_png(x11::Conexao& c, x11::Id janela, const std::string& arquivo) {
  XWindowAttributes at;
  XGetWindowAttributes(c.display(), janela, &at);
  XImage* img = XGetImage(c.display(), janela, 0, 0, at.width, at.height, AllPlanes, ZPixmap);
  if (!img) return;
  std::vector<unsigned char> rgb;
  for (int y = 0; y < at.height; ++y)
    for (int x = 0; x < at.width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                             static_cast<unsigned char>(p)});
    }
  stbi_write_png(arquivo.c_str(), at.width, at.height, 3, rgb.data(), at.width * 3);
  XDestroyImage(img);
}

TEST_F(JanelaGlfw, TheHomeLayoutPaintsTheCentralAreaInThePaletteOfTheTheme) {
  for (bool escuro : {false, true}) {
    AppDeTeste* app = nullptr;
    std::thread pessoa;
    std::optional<unsigned> lido;
    bool registrado = true, sobre = false, config = false;
    std::string status = "conectado ao servidor";
    rodar_janela({}, [&] {
      auto a = std::make_unique<AppDeTeste>([&](Quadro&) {
        Paineis p;
        EstadoDaConexao conexao{registrado, false};
        p.topo(kPainelSuperior, Paleta::atual().fundo, {18, 12, 12},
               [&] { barra_superior({sobre, config, conexao}); });
        p.base(kPainelDeStatus, Paleta::atual().painel, {8, 0, 0}, [&] { barra_de_status(conexao, status); });
        p.central("##central", Paleta::atual().fundo, {16, 16, 16}, [] {});
      });
      a->escuro = escuro;
      app = a.get();
      pessoa = std::thread([&] {
        std::string id = achar_e_focar();
        auto c = x11::Conexao::abrir(xvfb_->nome());
        ASSERT_TRUE(c);
        x11::Id janela = std::stoul(id);
        unsigned esperado = escuro ? 0x0E131A : 0xEEF2F7;
        auto fim = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < fim) {
          lido = testes::pixel(*c, janela, 500, 330);
          // The top bar too, which appears a frame after the central area.
          if (lido == esperado && testes::pixel(*c, janela, 3, 3) == esperado) break;
          // Each look asks for a frame and waits for the server's answer, so
          // the loop advances with the window, not with a timer.
          pedir_redesenho();
          XSync(c->display(), False);
        }
        salvar_png(*c, janela, std::string("/tmp/qor-janela-") + (escuro ? "escura" : "clara") + ".png");
        app->encerrar = true;
        pedir_redesenho();
      });
      return a;
    });
    pessoa.join();
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(*lido, escuro ? 0x0E131Au : 0xEEF2F7u) << std::hex << *lido;
  }
}

// An error notice in a real window: a click on its text puts the text on
// the CLIPBOARD selection, which another program reads, and keeps the
// notice; a click on its "✖" removes it.
TEST_F(JanelaGlfw, AnErrorNoticeCopiesItsTextToTheClipboardAndGoesOnItsCross) {
  const std::string texto = "não foi possível conectar a ws://127.0.0.1:1 %s";
  std::vector<Notificacao> ns;
  std::string status;
  std::mutex trava;
  ImVec2 min, max;  // the overlay's rectangle, under trava
  bool medido = false;
  std::size_t restantes = 1;
  AppDeTeste* app = nullptr;
  std::thread pessoa;
  std::string copiado;
  rodar_janela({}, [&] {
    notificar(ns, status, texto, TipoDeNotificacao::Erro, Relogio::now());
    auto a = std::make_unique<AppDeTeste>([&](Quadro& q) {
      mostrar_notificacoes(ns, q.agora, q.redesenho);
      std::lock_guard t(trava);
      restantes = ns.size();
      if (ImGuiWindow* j = ImGui::FindWindowByName(kJanelaDasNotificacoes); j && j->Size.x > 40) {
        min = j->Pos;
        max = ImVec2(j->Pos.x + j->Size.x, j->Pos.y + j->Size.y);
        medido = true;
      }
    });
    app = a.get();
    pessoa = std::thread([&] {
      std::string id = achar_e_focar();
      auto ler = [&] {
        std::lock_guard t(trava);
        return std::tuple{medido, min, max, restantes};
      };
      auto fim = std::chrono::steady_clock::now() + 30s;
      auto [ok, a_min, a_max, n] = ler();
      while (!ok && std::chrono::steady_clock::now() < fim) {
        pedir_redesenho();
        // Waits for the window's next answer to the server, not for a time.
        testes::saida_de(xvfb_->nome(), "xdotool getwindowname " + id);
        std::tie(ok, a_min, a_max, n) = ler();
      }
      EXPECT_TRUE(ok);
      float meio_y = (a_min.y + a_max.y) / 2;
      auto clicar = [&](float x) {
        EXPECT_EQ(xvfb_->executar({"xdotool", "mousemove", "--window", id, std::to_string(static_cast<int>(x)),
                                   std::to_string(static_cast<int>(meio_y)), "click", "1"})
                      .value_or(-1),
                  0);
      };
      clicar(a_min.x + 40);
      while (copiado != texto && std::chrono::steady_clock::now() < fim)
        copiado = testes::saida_de(xvfb_->nome(), "xclip -o -selection clipboard");
      EXPECT_EQ(std::get<3>(ler()), 1u);
      clicar(a_max.x - 12 - 6);
      while (std::get<3>(ler()) != 0 && std::chrono::steady_clock::now() < fim)
        testes::saida_de(xvfb_->nome(), "xdotool getwindowname " + id);
      app->encerrar = true;
      pedir_redesenho();
    });
    return a;
  });
  pessoa.join();
  EXPECT_EQ(copiado, texto);
  EXPECT_TRUE(ns.empty());
}

TEST_F(JanelaGlfw, NoDisplayIsAnErrorAndExitCodeOne) {
  setenv("DISPLAY", ":59999", 1);
  bool criou = false;
  int rc = rodar_janela({}, [&] {
    criou = true;
    return std::unique_ptr<AplicacaoDaJanela>{};
  });
  EXPECT_EQ(rc, 1);
  EXPECT_FALSE(criou);
}

}  // namespace
}  // namespace qor::app
