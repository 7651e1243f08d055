#include "qor-app/laco/repassar_teclas.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace qor::app {
namespace {

proto::InputEvent tecla(std::int32_t n) { return proto::InputEvent{proto::InputEvent::MouseMove{n, 0}}; }

std::int32_t numero(const proto::InputEvent& e) { return std::get<proto::InputEvent::MouseMove>(e.v).x; }

TEST(RepassarTeclas, ComOInterruptorDesligadoNenhumaTeclaChegaNemDepois) {
  auto [captura, capturadas] = criar_canal_entre_threads<proto::InputEvent>();
  auto [para_a_sessao, na_sessao] = criar_canal_entre_threads<proto::InputEvent>(LimiteDeCanal{8});
  auto ligado = std::make_shared<std::atomic<bool>>(false);
  for (int i = 0; i < 3; ++i) captura.tentar_enviar(tecla(i));
  {
    auto fim = std::move(captura);
  }
  // Runs here to its end: the capture is drained and has no sender left.
  repassar_teclas(std::move(capturadas), ligado, para_a_sessao);
  EXPECT_EQ(na_sessao.na_fila(), 0u);

  auto [captura2, capturadas2] = criar_canal_entre_threads<proto::InputEvent>();
  ligado->store(true);
  captura2.tentar_enviar(tecla(7));
  {
    auto fim = std::move(captura2);
  }
  repassar_teclas(std::move(capturadas2), ligado, para_a_sessao);
  auto chegou = na_sessao.tentar_receber();
  ASSERT_TRUE(chegou);
  EXPECT_EQ(numero(*chegou), 7);
  EXPECT_EQ(na_sessao.na_fila(), 0u);
}

TEST(RepassarTeclas, CanalDaSessaoCheioSeguraAThreadSemPerderTeclas) {
  auto [captura, capturadas] = criar_canal_entre_threads<proto::InputEvent>();
  auto [para_a_sessao, na_sessao] = criar_canal_entre_threads<proto::InputEvent>(LimiteDeCanal{2});
  auto ligado = std::make_shared<std::atomic<bool>>(true);
  constexpr int kTeclas = 50;
  for (int i = 0; i < kTeclas; ++i) captura.tentar_enviar(tecla(i));
  {
    auto fim = std::move(captura);
  }
  auto terminou = std::async(std::launch::async, [&, c = std::move(capturadas), s = para_a_sessao]() mutable {
    repassar_teclas(std::move(c), ligado, std::move(s));
  });
  {
    auto fim = std::move(para_a_sessao);
  }
  for (int i = 0; i < kTeclas; ++i) {
    auto chegou = na_sessao.receber_bloqueando();
    ASSERT_TRUE(chegou) << i;
    EXPECT_EQ(numero(*chegou), i);
  }
  EXPECT_FALSE(na_sessao.receber_bloqueando());  // the forwarder ended and dropped its sender
  EXPECT_EQ(terminou.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(RepassarTeclas, TerminaQuandoASessaoFechaMesmoComACapturaAberta) {
  auto [captura, capturadas] = criar_canal_entre_threads<proto::InputEvent>();
  auto [para_a_sessao, na_sessao] = criar_canal_entre_threads<proto::InputEvent>(LimiteDeCanal{2});
  auto ligado = std::make_shared<std::atomic<bool>>(true);
  na_sessao.fechar();
  auto terminou = std::async(std::launch::async, [&, c = std::move(capturadas), s = std::move(para_a_sessao)]() mutable {
    repassar_teclas(std::move(c), ligado, std::move(s));
  });
  captura.tentar_enviar(tecla(1));
  EXPECT_EQ(terminou.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(captura.receptor_vivo());
}

}  // namespace
}  // namespace qor::app
