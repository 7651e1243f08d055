// The window platform on GLFW 3 and OpenGL 3, with the toolkit's own GLFW
// and OpenGL 3 backends; its callbacks are ours, recording each event and
// handing it on to the backend's.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "qor-app/tela/janela.hpp"

namespace qor::app {

namespace {

std::mutex trava_do_glfw;
bool glfw_ativo = false;  // under trava_do_glfw

struct Estado {
  std::vector<EventoDeEntrada> eventos;
  // Keys whose transition the toolkit got this frame, and the transitions
  // held back for the frames after.
  std::set<int> teclas_do_quadro;
  std::deque<entrada::Tecla> adiadas;
  // Where the window was before full screen, to go back there.
  int x = 0, y = 0, largura = 0, altura = 0;
};
Estado* estado = nullptr;  // main thread only, while the window runs

void entregar_tecla(GLFWwindow* janela, const entrada::Tecla& t) {
  if (t.acao != GLFW_REPEAT && !estado->teclas_do_quadro.insert(t.tecla).second) {
    estado->adiadas.push_back(t);
    return;
  }
  ImGui_ImplGlfw_KeyCallback(janela, t.tecla, t.codigo, t.acao, t.modificadores);
}

void ao_teclar(GLFWwindow* janela, int tecla, int codigo, int acao, int mods) {
  entrada::Tecla t{tecla, codigo, acao, mods};
  estado->eventos.emplace_back(t);
  // A transition behind held-back ones waits its turn, so order is kept.
  bool atras = std::any_of(estado->adiadas.begin(), estado->adiadas.end(),
                           [&](const entrada::Tecla& a) { return a.tecla == tecla; });
  if (atras)
    estado->adiadas.push_back(t);
  else
    entregar_tecla(janela, t);
}

void ao_digitar(GLFWwindow* janela, unsigned ponto) {
  estado->eventos.emplace_back(entrada::Caractere{ponto});
  ImGui_ImplGlfw_CharCallback(janela, ponto);
}

void ao_clicar(GLFWwindow* janela, int botao, int acao, int mods) {
  estado->eventos.emplace_back(entrada::BotaoDoMouse{botao, acao, mods});
  ImGui_ImplGlfw_MouseButtonCallback(janela, botao, acao, mods);
}

void ao_rolar(GLFWwindow* janela, double dx, double dy) {
  estado->eventos.emplace_back(entrada::Rolagem{dx, dy});
  ImGui_ImplGlfw_ScrollCallback(janela, dx, dy);
}

void ao_focar(GLFWwindow* janela, int ganhou) {
  estado->eventos.emplace_back(entrada::Foco{ganhou == GLFW_TRUE});
  ImGui_ImplGlfw_WindowFocusCallback(janela, ganhou);
}

void ao_soltar(GLFWwindow*, int n, const char** caminhos) {
  entrada::ArquivosSoltos soltos;
  for (int i = 0; i < n; ++i) soltos.caminhos.emplace_back(caminhos[i]);
  estado->eventos.emplace_back(std::move(soltos));
}

// GLFW's own words for the last failure, for the message that reports it.
std::string ultimo_erro;
void ao_errar(int, const char* descricao) { ultimo_erro = descricao ? descricao : ""; }

int falhar(const char* o_que) {
  std::fprintf(stderr, "não foi possível abrir a janela: %s (%s)\n", o_que, ultimo_erro.c_str());
  return 1;
}

// The held-back transitions go to the toolkit at the start of a frame, one
// per key again.
void repassar_adiadas(GLFWwindow* janela) {
  estado->teclas_do_quadro.clear();
  std::deque<entrada::Tecla> fila;
  fila.swap(estado->adiadas);
  for (const auto& t : fila) {
    bool atras = std::any_of(estado->adiadas.begin(), estado->adiadas.end(),
                             [&](const entrada::Tecla& a) { return a.tecla == t.tecla; });
    if (atras)
      estado->adiadas.push_back(t);
    else
      entregar_tecla(janela, t);
  }
}

void alternar_tela_cheia(GLFWwindow* janela, bool cheia, Estado& e) {
  if (cheia) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* modo = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!modo) return;
    glfwGetWindowPos(janela, &e.x, &e.y);
    glfwGetWindowSize(janela, &e.largura, &e.altura);
    glfwSetWindowMonitor(janela, monitor, 0, 0, modo->width, modo->height, modo->refreshRate);
  } else if (e.largura > 0) {
    glfwSetWindowMonitor(janela, nullptr, e.x, e.y, e.largura, e.altura, GLFW_DONT_CARE);
  }
}

void esperar(const Redesenho& r, bool ja) {
  if (ja) {
    glfwPollEvents();
  } else if (r.ate) {
    double s = std::chrono::duration<double>(*r.ate - Relogio::now()).count();
    if (s <= 0)
      glfwPollEvents();
    else
      glfwWaitEventsTimeout(s);
  } else {
    glfwWaitEvents();
  }
}

struct Glfw {
  Glfw() = default;
  Glfw(const Glfw&) = delete;
  Glfw& operator=(const Glfw&) = delete;
  ~Glfw() {
    std::lock_guard trava(trava_do_glfw);
    glfw_ativo = false;
    glfwTerminate();
  }
};

}  // namespace

void pedir_redesenho() {
  std::lock_guard trava(trava_do_glfw);
  if (glfw_ativo) glfwPostEmptyEvent();
}

int rodar_janela(const OpcoesDaJanela& opcoes, const CriadorDaAplicacao& criador) {
  glfwSetErrorCallback(ao_errar);
  if (!glfwInit()) return falhar("sem tela disponível");
  Glfw glfw;
  {
    std::lock_guard trava(trava_do_glfw);
    glfw_ativo = true;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* janela = glfwCreateWindow(opcoes.largura, opcoes.altura, opcoes.titulo.c_str(), nullptr, nullptr);
  if (!janela) return falhar("sem OpenGL 3");
  glfwSetWindowSizeLimits(janela, opcoes.largura_minima, opcoes.altura_minima, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (opcoes.lado_do_icone > 0) {
    GLFWimage imagem{opcoes.lado_do_icone, opcoes.lado_do_icone,
                     const_cast<unsigned char*>(opcoes.icone_rgba.data())};
    glfwSetWindowIcon(janela, 1, &imagem);
  }
  glfwMakeContextCurrent(janela);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing of the toolkit's is stored between runs
  ImGui_ImplGlfw_InitForOpenGL(janela, false);
  ImGui_ImplOpenGL3_Init("#version 130");
  Estado e;
  estado = &e;
  glfwSetKeyCallback(janela, ao_teclar);
  glfwSetCharCallback(janela, ao_digitar);
  glfwSetMouseButtonCallback(janela, ao_clicar);
  glfwSetScrollCallback(janela, ao_rolar);
  glfwSetWindowFocusCallback(janela, ao_focar);
  glfwSetCursorEnterCallback(janela, ImGui_ImplGlfw_CursorEnterCallback);
  glfwSetDropCallback(janela, ao_soltar);

  {
    std::unique_ptr<AplicacaoDaJanela> app = criador();
    Redesenho redesenho;
    // The toolkit settles hover and release a frame after the input that
    // caused them, and sizes new windows in the frame after they appear.
    int quadros_a_mais = 2;
    for (;;) {
      repassar_adiadas(janela);
      e.eventos.clear();
      esperar(redesenho, quadros_a_mais > 0 || !e.adiadas.empty());
      if (glfwWindowShouldClose(janela)) {
        if (app->pode_fechar()) break;
        glfwSetWindowShouldClose(janela, GLFW_FALSE);
      }
      if (!e.eventos.empty()) quadros_a_mais = 2;
      redesenho = {};
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      ImGui::NewFrame();
      Quadro q{Relogio::now(), e.eventos, redesenho, static_cast<std::uint64_t>(glfwGetX11Window(janela))};
      q.focada = glfwGetWindowAttrib(janela, GLFW_FOCUSED) == GLFW_TRUE;
      app->quadro(q);
      ImGui::Render();
      int largura = 0, altura = 0;
      glfwGetFramebufferSize(janela, &largura, &altura);
      glViewport(0, 0, largura, altura);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(janela);
      if (q.tela_cheia) alternar_tela_cheia(janela, *q.tela_cheia, e);
      if (quadros_a_mais > 0) --quadros_a_mais;
      if (q.fechar) break;
    }
  }
  estado = nullptr;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(janela);
  return 0;
}

}  // namespace qor::app
