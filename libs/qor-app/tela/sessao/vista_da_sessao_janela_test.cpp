// The session view in a real window under a private X server: a fake
// viewer session holds the tab's channel ends, feeds 1920×1080 pictures at
// 30 fps and reads what the window sends; xdotool plays the person.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/sessao/abrir_aba.hpp"
#include "qor-app/tela/testes/janela_sob_xvfb.hpp"
#include "qor-app/tela/testes/sessao_de_teste.hpp"
#include "qor-app/tela/testes/tela_x11.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-x11/conexao.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::app {
namespace {

using namespace std::chrono_literals;
using proto::InputEvent;
namespace e = viewer::evento_da_sessao;

constexpr std::uint8_t kR = 200, kG = 30, kB = 60;

// What the main thread lets the test thread see of the record.
struct Retrato {
  bool em_sessao = false;
  bool tem_textura = false;
  bool tela_cheia = false;
  std::string status;
  ImVec2 tela;
  std::optional<ImVec2> desconectar;  // the button's centre
  int quadros = 0;
};

class JanelaDaSessao : public AplicacaoDaJanela {
 public:
  JanelaDaSessao(LigacoesDaJanela ligacoes, Receptor<ComandoDaJanela> comandos)
      : app_(Aplicativo::novo(std::move(ligacoes))), comandos_(std::move(comandos)) {}

  void quadro(Quadro& q) override {
    if (mostrar_barra.exchange(false)) app_.barra_visivel = true;
    app_.atualizar(q);
    // After the first frame, whose start-up connect sets its own status.
    if (!aberta_) {
      aberta_ = true;
      abrir_aba_de_sessao(app_, *proto::PeerId::novo(123456789));
      while (auto c = comandos_.tentar_receber())
        if (auto* a = std::get_if<comando_da_janela::AbrirSessao>(&*c)) {
          std::lock_guard t(trava);
          sessao.eventos.emplace(std::move(a->eventos));
          sessao.entrada.emplace(std::move(a->entrada));
          sessao.comandos.emplace(std::move(a->comandos));
        }
    }
    std::lock_guard t(trava);
    ++retrato.quadros;
    retrato.em_sessao = app_.em_sessao;
    retrato.tem_textura = app_.aba_ativa.textura.has_value();
    retrato.tela_cheia = app_.tela_cheia_aplicada;
    retrato.status = app_.status;
    retrato.tela = ImGui::GetIO().DisplaySize;
    if (ImGuiWindow* barra = ImGui::FindWindowByName("##barra_da_sessao"); barra && app_.barra_visivel)
      retrato.desconectar = ImVec2(barra->DC.CursorStartPos.x + 30, barra->DC.CursorStartPos.y + 20);
    if (encerrar.load() || q.agora - inicio_ > 300s) q.fechar = true;
    if (!q.fechar) q.redesenho.pedir_ate(inicio_ + 301s);
  }

  std::mutex trava;
  testes::SessaoFalsa sessao;  // under trava until the test takes its ends
  Retrato retrato;             // under trava
  std::atomic<bool> mostrar_barra{false};
  std::atomic<bool> encerrar{false};

 private:
  Aplicativo app_;
  Receptor<ComandoDaJanela> comandos_;
  bool aberta_ = false;
  Relogio::time_point inicio_ = Relogio::now();
};

class VistaDaSessaoNaJanela : public testes::JanelaSobXvfb {
 protected:
  testes::AmbienteTemporario ambiente_;
};

TEST_F(VistaDaSessaoNaJanela, PicturesShowInputGoesOutAndDisconnectClosesTheChannels) {
  auto [comandos_tx, comandos_rx] = criar_canal_entre_threads<ComandoDaJanela>();
  LigacoesDaJanela ligacoes;
  ligacoes.comandos.emplace(std::move(comandos_tx));
  JanelaDaSessao* janela = nullptr;
  std::thread pessoa;
  std::vector<InputEvent> recebidos;  // test thread only
  std::optional<Retrato> primeiro;
  int rc = rodar_janela({}, [&] {
    auto a = std::make_unique<JanelaDaSessao>(std::move(ligacoes), std::move(comandos_rx));
    janela = a.get();
    pessoa = std::thread([&] {
      std::string id = achar_e_focar();
      ASSERT_FALSE(id.empty());
      auto c = x11::Conexao::abrir(xvfb_->nome());
      ASSERT_TRUE(c);
      x11::Id x = std::stoul(id);
      // Each look asks for a frame and waits for the server's answer, so
      // the loops advance with the window.
      auto olhar = [&] {
        pedir_redesenho();
        XSync(c->display(), False);
        std::lock_guard t(janela->trava);
        return janela->retrato;
      };
      // Each step its own deadline: under load the steps before it may have
      // used up any shared one.
      auto esperar = [&](auto&& pronto) {
        const auto fim = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < fim)
          if (pronto(olhar())) return true;
        return false;
      };
      ASSERT_TRUE(esperar([](const Retrato& r) { return r.em_sessao; }));
      primeiro = olhar();
      testes::SessaoFalsa s;
      {
        std::lock_guard t(janela->trava);
        s = std::move(janela->sessao);
      }
      ASSERT_TRUE(s.eventos && s.entrada);
      auto ler_entrada = [&] {
        while (auto ev = s.entrada->tentar_receber()) recebidos.push_back(std::move(*ev));
      };
      auto viu = [&](const InputEvent& procurado) {
        return esperar([&](const Retrato&) {
          ler_entrada();
          return std::find(recebidos.begin(), recebidos.end(), procurado) != recebidos.end();
        });
      };

      // 30 pictures a second, offered without waiting as the session does.
      std::atomic<bool> parar{false};
      std::thread video([&] {
        viewer::ImagemParaTela modelo = testes::imagem(1920, 1080, 0);
        for (std::size_t i = 0; i < modelo.rgba.size(); i += 4) {
          modelo.rgba[i] = kR;
          modelo.rgba[i + 1] = kG;
          modelo.rgba[i + 2] = kB;
          modelo.rgba[i + 3] = 255;
        }
        auto proximo = std::chrono::steady_clock::now();
        for (std::uint32_t n = 0; !parar.load(); ++n) {
          viewer::ImagemParaTela imagem = modelo;
          imagem.carimbo = n * 3000;
          s.eventos->tentar_enviar(e::Imagem{std::move(imagem)});
          proximo += 33ms;
          std::this_thread::sleep_until(proximo);  // the source's own pace
        }
      });
      unsigned cor = (kR << 16) | (kG << 8) | kB;
      EXPECT_TRUE(esperar([&](const Retrato& r) { return r.tem_textura && testes::pixel(*c, x, 500, 330) == cor; }))
          << std::hex << testes::pixel(*c, x, 500, 330).value_or(0);

      // 1000×660, real size: 1000×563 from (0, 49).
      EXPECT_EQ(xdotool({"mousemove", "--window", id, "500", "330"}), 0);
      EXPECT_TRUE(viu({InputEvent::MouseMove{960, 539}}));

      EXPECT_EQ(xdotool({"key", "a"}), 0);
      EXPECT_TRUE(viu({InputEvent::Key{proto::Key::KeyA, true}}));
      EXPECT_TRUE(viu({InputEvent::Key{proto::Key::KeyA, false}}));
      EXPECT_EQ(xdotool({"click", "5"}), 0);
      EXPECT_TRUE(viu({InputEvent::Scroll{0, -1}}));
      ler_entrada();
      // The capture gave the press; the window's own path adds releases only.
      EXPECT_EQ(std::count(recebidos.begin(), recebidos.end(), InputEvent{InputEvent::Key{proto::Key::KeyA, true}}),
                1);
      EXPECT_EQ(std::count_if(recebidos.begin(), recebidos.end(),
                              [](const InputEvent& ev) { return std::holds_alternative<InputEvent::Text>(ev.v); }),
                0);

      EXPECT_EQ(xdotool({"key", "F11"}), 0);
      EXPECT_TRUE(esperar([](const Retrato& r) { return r.tela_cheia && r.tela.x == 1920 && r.tela.y == 1080; }));
      EXPECT_EQ(xdotool({"key", "F11"}), 0);
      EXPECT_TRUE(esperar([](const Retrato& r) { return !r.tela_cheia && r.tela.x == 1000 && r.tela.y == 660; }));

      janela->mostrar_barra = true;
      Retrato com_barra;
      EXPECT_TRUE(esperar([&](const Retrato& r) {
        com_barra = r;
        return r.desconectar.has_value();
      }));
      // A new panel settles its size and hover over the next frames.
      EXPECT_TRUE(esperar([&](const Retrato& r) { return r.quadros > com_barra.quadros + 3; }));
      if (com_barra.desconectar) {
        // The pointer rests on the button for a few frames before the press,
        // as a hand would; a press the toolkit did not see as a click is tried
        // again, each try waiting for the session to end.
        const std::string bx = std::to_string(static_cast<int>(com_barra.desconectar->x));
        const std::string by = std::to_string(static_cast<int>(com_barra.desconectar->y));
        bool encerrou = false;
        for (int tentativa = 0; tentativa < 3 && !encerrou; ++tentativa) {
          EXPECT_EQ(xdotool({"mousemove", "--window", id, bx, by}), 0);
          Retrato parado = olhar();
          EXPECT_TRUE(esperar([&](const Retrato& r) { return r.quadros > parado.quadros + 3; }));
          EXPECT_EQ(xdotool({"click", "1"}), 0);
          const auto limite = std::chrono::steady_clock::now() + 10s;
          while (!encerrou && std::chrono::steady_clock::now() < limite) encerrou = !olhar().em_sessao;
        }
        EXPECT_TRUE(encerrou);
        EXPECT_TRUE(esperar([&](const Retrato&) { return s.canais_fechados(); }));
      }
      parar = true;
      video.join();
      janela->encerrar = true;
      pedir_redesenho();
    });
    return a;
  });
  pessoa.join();
  EXPECT_EQ(rc, 0);
  ASSERT_TRUE(primeiro);
  EXPECT_EQ(primeiro->status, "conectando a 123 456 789…");
  EXPECT_FALSE(primeiro->tem_textura);  // "aguardando vídeo…" until the first picture
}

}  // namespace
}  // namespace qor::app
