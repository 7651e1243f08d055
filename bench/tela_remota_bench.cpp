// One 1920×1080 picture handed to the active session tab until it is on
// screen: the tab's event, the pacing step's upload into the tab's texture
// (glTexSubImage2D from the picture's own bytes), the remote screen's draw,
// the swap and glFinish, in a real window under a private Xvfb (Mesa's
// llvmpipe). Median and p99 over 600 pictures. Baselines in the same run:
// a plain memcpy of the picture's 8,294,400 bytes, and a bare
// glTexSubImage2D of it into a texture of its size followed by glFinish;
// and, to tell the drawing apart, the same frame with no picture handed.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/sessao/eventos_da_sessao.hpp"
#include "qor-app/tela/sessao/fila_de_quadros.hpp"
#include "qor-app/tela/sessao/tela_remota.hpp"
#include "qor-app/tela/sessao/texturas.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace {

using Relogio = std::chrono::steady_clock;
constexpr std::uint32_t kLargura = 1920, kAltura = 1080;
constexpr int kImagens = 600;

struct Medidas {
  double mediana, p99;
};

Medidas medir(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

double desde(Relogio::time_point t) { return std::chrono::duration<double, std::milli>(Relogio::now() - t).count(); }

qor::viewer::ImagemParaTela imagem(std::uint8_t tom) {
  qor::viewer::ImagemParaTela i;
  i.largura = kLargura;
  i.altura = kAltura;
  i.rgba.assign(std::size_t{kLargura} * kAltura * 4, tom);
  return i;
}

}  // namespace

int main() {
  auto xvfb = qor::x11::teste::Xvfb::iniciar();
  if (!xvfb) {
    std::fprintf(stderr, "sem Xvfb: %s\n", xvfb.error().c_str());
    return 1;
  }
  setenv("DISPLAY", xvfb->nome().c_str(), 1);
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* janela = glfwCreateWindow(1000, 660, "bench", nullptr, nullptr);
  if (!janela) return 1;
  glfwMakeContextCurrent(janela);
  glfwSwapInterval(0);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplGlfw_InitForOpenGL(janela, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  std::vector<double> linha_de_base_memcpy, linha_de_base_gl, caminho, sem_imagem;
  {
    std::vector<std::uint8_t> origem(std::size_t{kLargura} * kAltura * 4, 7), destino(origem.size());
    for (int i = 0; i < kImagens; ++i) {
      origem[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
      auto t = Relogio::now();
      std::memcpy(destino.data(), origem.data(), origem.size());
      linha_de_base_memcpy.push_back(desde(t));
      if (destino[5] == 3) std::puts("");  // keeps the copy
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLargura, kAltura, 0, GL_RGBA, GL_UNSIGNED_BYTE, origem.data());
    for (int i = 0; i < kImagens; ++i) {
      origem[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
      auto t = Relogio::now();
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kLargura, kAltura, GL_RGBA, GL_UNSIGNED_BYTE, origem.data());
      glFinish();
      linha_de_base_gl.push_back(desde(t));
    }
    glDeleteTextures(1, &tex);
  }

  {
    qor::app::Aplicativo app;
    app.texturas = qor::app::texturas_do_opengl();
    auto [eventos_tx, eventos_rx] = qor::criar_canal_entre_threads<qor::viewer::EventoDaSessao>({.mensagens = 8});
    app.aba_ativa.eventos_da_sessao.emplace(std::move(eventos_rx));
    app.em_sessao = true;
    std::vector<qor::app::EventoDeEntrada> nenhum;
    // A running stream: the anchor is set, so each picture is due at once
    // (they all carry one timestamp) and shows in the frame it arrives.
    app.ancora_de_exibicao = qor::app::Aplicativo::Ancora{0, Relogio::now()};
    // Every other frame hands no picture: the same draw of the texture
    // already there, its swap and glFinish.
    for (int i = 0; i < 2 * kImagens; ++i) {
      bool com_imagem = i % 2 == 0;
      // Made before the clock starts: the session hands its picture over.
      qor::viewer::ImagemParaTela proxima = imagem(static_cast<std::uint8_t>(i));
      glfwPollEvents();
      auto t = Relogio::now();
      if (com_imagem) eventos_tx.tentar_enviar(qor::viewer::evento_da_sessao::Imagem{std::move(proxima)});
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      ImGui::NewFrame();
      qor::app::Redesenho redesenho;
      qor::app::tratar_eventos_da_aba_ativa(app);
      qor::app::mostrar_quadro_da_vez(app, Relogio::now(), redesenho);
      qor::app::Quadro q{Relogio::now(), nenhum, redesenho, 0};
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("##tela", nullptr, ImGuiWindowFlags_NoDecoration);
      qor::app::desenhar_tela_remota(app, false, q);
      ImGui::End();
      ImGui::Render();
      int l = 0, a = 0;
      glfwGetFramebufferSize(janela, &l, &a);
      glViewport(0, 0, l, a);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(janela);
      glFinish();
      (com_imagem ? caminho : sem_imagem).push_back(desde(t));
    }
    std::printf("imagens mostradas: %u de %d\n", app.aba_ativa.quadros_no_intervalo, kImagens);
  }

  Medidas m = medir(caminho), b1 = medir(linha_de_base_memcpy), b2 = medir(linha_de_base_gl),
          b3 = medir(sem_imagem);
  std::printf("imagem 1920x1080 entregue à aba até a tela (upload, desenho, troca, glFinish): mediana %.3f ms, p99 %.3f ms\n",
              m.mediana, m.p99);
  std::printf("linha de base memcpy de 8294400 bytes: mediana %.3f ms, p99 %.3f ms\n", b1.mediana, b1.p99);
  std::printf("linha de base glTexSubImage2D + glFinish: mediana %.3f ms, p99 %.3f ms\n", b2.mediana, b2.p99);
  std::printf("o mesmo quadro sem imagem nova (desenho, troca, glFinish): mediana %.3f ms, p99 %.3f ms\n", b3.mediana,
              b3.p99);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(janela);
  glfwTerminate();
  return 0;
}
