#include <gtest/gtest.h>

#include "qor-input/registros/injetor_de_registros.hpp"
#include "qor-input/testes/enviador_falso.hpp"
#include "qor-input/testes/linhas_de_log.hpp"

namespace qor::input {
namespace {

using namespace std::chrono_literals;
using testes::EnviadorFalso;
using testes::RoteiroDoEnviador;

struct Montagem {
  std::shared_ptr<RoteiroDoEnviador> r = std::make_shared<RoteiroDoEnviador>();
  std::unique_ptr<InjetorDeRegistros> injetor;
  explicit Montagem(TelaVirtual tela = {0, 0, 1920, 1080}) {
    r->tela = tela;
    auto i = InjetorDeRegistros::criar(std::make_unique<EnviadorFalso>(r), [r = r] { return r->agora; });
    if (i) injetor = std::move(*i);
  }
};

TEST(Envio, anexa_no_maximo_uma_vez_a_cada_250_ms) {
  Montagem m;
  ASSERT_TRUE(m.injetor);
  ASSERT_TRUE(m.injetor->tecla(Key::KeyA, true));
  EXPECT_EQ(m.r->anexacoes, 1);
  m.r->agora += 100ms;
  ASSERT_TRUE(m.injetor->tecla(Key::KeyA, false));
  EXPECT_EQ(m.r->anexacoes, 1);
  m.r->agora += 149ms;
  ASSERT_TRUE(m.injetor->mover_mouse(0, 0));
  EXPECT_EQ(m.r->anexacoes, 1) << "249 ms depois da tentativa";
  m.r->agora += 1ms;
  ASSERT_TRUE(m.injetor->mover_mouse(0, 0));
  EXPECT_EQ(m.r->anexacoes, 2) << "250 ms depois da tentativa";
  ASSERT_TRUE(m.injetor->rolar(0, 0)) << "nada a enviar: não toca o anexo";
  ASSERT_TRUE(m.injetor->texto(""));
  m.r->agora += 1s;
  ASSERT_TRUE(m.injetor->rolar(0, 0));
  EXPECT_EQ(m.r->anexacoes, 2);
  EXPECT_EQ(m.r->lotes.size(), 4u);
}

TEST(Envio, uma_sequencia_de_anexos_falhos_avisa_uma_vez_e_a_volta_informa_uma_vez) {
  testes::LinhasDeLog log("info");
  Montagem m;
  ASSERT_TRUE(m.injetor);
  m.r->anexos = {std::unexpected("recusado"), std::unexpected("recusado de novo"), {}, {}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(m.injetor->tecla(Key::F1, true)) << "o envio segue mesmo sem anexo";
    m.r->agora += 300ms;
  }
  auto avisos = log.com("não consegui anexar ao desktop de entrada");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find(" WARN qor_input::windows::nativo: "), std::string::npos) << avisos[0];
  EXPECT_NE(avisos[0].find("motivo=\"recusado\" atual=Some(\":99\") entrada=None"), std::string::npos) << avisos[0];
  auto volta = log.com("injeção voltou a alcançar o desktop de entrada");
  ASSERT_EQ(volta.size(), 1u);
  EXPECT_NE(volta[0].find("desktop=Some(\":99\")"), std::string::npos) << volta[0];
}

TEST(Envio, entrega_parcial_reanexa_e_reenvia_o_lote_inteiro_uma_vez) {
  Montagem m;
  ASSERT_TRUE(m.injetor);
  m.r->aceitos = {0, 4};
  ASSERT_TRUE(m.injetor->texto("ab"));
  EXPECT_EQ(m.r->anexacoes, 2);
  ASSERT_EQ(m.r->lotes.size(), 2u);
  EXPECT_EQ(m.r->lotes[0], m.r->lotes[1]);

  m.r->aceitos = {0, 0};
  m.r->agora += 10ms;
  auto r = m.injetor->tecla(Key::KeyA, true);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().eh<erro::FalhaNaInjecao>());
  EXPECT_EQ(r.error().texto(),
            "falha na injeção: SendInput aceitou 0 de 1 eventos (erro EPIPE(32)); processo sem privilégio para "
            "injetar na janela em foco?");
  EXPECT_EQ(m.r->anexacoes, 3) << "a nova tentativa imediata ignora o intervalo";

  m.r->aceitos = {0};
  m.r->anexos = {std::unexpected("sem tela")};
  m.r->agora += 10ms;
  EXPECT_FALSE(m.injetor->tecla(Key::KeyA, true)) << "sem reanexo não há reenvio";
  EXPECT_EQ(m.r->lotes.size(), 5u);
}

TEST(Envio, tela_virtual_sem_area_recusa_a_criacao_e_o_movimento_absoluto) {
  Montagem sem_tela({0, 0, 0, 768});
  EXPECT_FALSE(sem_tela.injetor);
  auto i = InjetorDeRegistros::criar(std::make_unique<EnviadorFalso>(std::make_shared<RoteiroDoEnviador>(
      RoteiroDoEnviador{.tela = {0, 0, 1024, 0}})));
  ASSERT_FALSE(i);
  EXPECT_EQ(i.error().texto(), "dimensão inválida: desktop virtual com dimensão 1024x0; sessão sem desktop interativo?");

  Montagem m;
  ASSERT_TRUE(m.injetor);
  m.r->tela = {0, 0, 1280, -1};
  auto r = m.injetor->mover_mouse(5, 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "dimensão inválida: desktop virtual com dimensão 1280x-1; sessão sem desktop interativo?");
  EXPECT_TRUE(m.r->lotes.empty());
  m.r->tela = {-1920, 0, 3840, 1080};
  ASSERT_TRUE(m.injetor->mover_mouse(0, 540)) << "a geometria é lida a cada movimento";
  ASSERT_EQ(m.r->lotes.size(), 1u);
  EXPECT_EQ(m.r->lotes[0][0], (Registro{RegistroDeMouse{.dx = 32776, .dy = 32798, .dwFlags = 0xC001}}));
}

}  // namespace
}  // namespace qor::input
