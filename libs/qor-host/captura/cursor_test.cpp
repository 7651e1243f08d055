/*
 * Tests the decision of which cursor message, if any, goes to the viewer for a cursor sample.
 * Tables of steps are fed in order to mensagem_de_cursor with one shared EstadoDoCursor, since
 * each answer depends on what was sent before. They cover the screen's edges, repeated samples,
 * when a shape travels along, and the reset made by mudar_de_tela.
 */
#include "qor-host/captura/cursor.hpp"

#include <gtest/gtest.h>

namespace qor::host {
namespace {

using control::Controle;
using control::FormaCursor;

FormaCursor forma(std::uint16_t lado) { return FormaCursor{lado, lado, 1, 1, "AAAA"}; }

struct Passo {
  AmostraDoCursor amostra;
  std::optional<Controle> esperado;
};

Controle cursor(std::int32_t x, std::int32_t y, std::uint32_t serial, std::optional<FormaCursor> f = std::nullopt) {
  return Controle{Controle::Cursor{x, y, serial, std::move(f)}};
}
const Controle kOculto{Controle::CursorOculto{}};

// The expected message comes before the sample's shape because the shape is the optional argument;
// std::nullopt as `esperado` means that nothing is sent.
Passo passo(std::int32_t x, std::int32_t y, std::uint32_t serial, std::optional<Controle> esperado,
            std::optional<FormaCursor> f = std::nullopt) {
  Passo p;
  p.amostra.forma = std::move(f);
  p.amostra.x = x;
  p.amostra.y = y;
  p.amostra.serial = serial;
  p.esperado = std::move(esperado);
  return p;
}

struct Cenario {
  std::string nome;
  proto::GeometriaDaTela tela;
  std::vector<Passo> passos;
};

TEST(MensagemDeCursor, CadaLeituraDaAMensagemQueOViewerPrecisa) {
  // Covers x from 1920 to 3839 and y from 0 to 1079, so 3840 and 1080 are the first coordinates
  // outside.
  const proto::GeometriaDaTela segunda{1920, 1080, 1920, 0, "B"};
  // Shapes go by serial, and just the last one sent counts: after serials 3 and 9, a return to 3
  // carries its shape again. In the last scenario 2000000000 + 4000000000 exceeds 32 bits, so the
  // edge stops at 2147483647, itself outside.
  const std::vector<Cenario> cenarios = {
      {"a borda direita fica fora, a coluna antes dela dentro",
       segunda,
       {passo(3839, 5, 7, cursor(3839, 5, 7)), passo(3840, 5, 7, kOculto), passo(1919, 5, 7, std::nullopt),
        passo(1920, 1079, 7, cursor(1920, 1079, 7)), passo(1920, 1080, 7, kOculto)}},
      {"sair duas vezes dá um CursorOculto; voltar ao mesmo ponto manda de novo",
       segunda,
       {passo(2000, 10, 3, cursor(2000, 10, 3)), passo(10, 10, 3, kOculto), passo(11, 10, 3, std::nullopt),
        passo(2000, 10, 3, cursor(2000, 10, 3))}},
      {"a mesma posição e serial não manda nada, nem com forma",
       segunda,
       {passo(2000, 10, 3, cursor(2000, 10, 3, forma(8)), forma(8)), passo(2000, 10, 3, std::nullopt, forma(8)),
        passo(2000, 10, 4, cursor(2000, 10, 4))}},
      {"uma forma cujo serial já foi mandado vai sem forma",
       segunda,
       {passo(2000, 10, 3, cursor(2000, 10, 3, forma(8)), forma(8)), passo(2001, 10, 3, cursor(2001, 10, 3), forma(8)),
        passo(2002, 10, 9, cursor(2002, 10, 9, forma(16)), forma(16)),
        passo(2003, 10, 3, cursor(2003, 10, 3, forma(8)), forma(8))}},
      {"uma forma nova fora da tela se perde, e a anterior continua a valer",
       segunda,
       {passo(2000, 10, 3, cursor(2000, 10, 3, forma(8)), forma(8)), passo(0, 0, 9, kOculto, forma(16)),
        passo(2000, 11, 9, cursor(2000, 11, 9)), passo(2000, 12, 3, cursor(2000, 12, 3), forma(8))}},
      {"um retângulo além do limite de 32 bits satura em vez de dar a volta",
       {4000000000u, 4000000000u, 2000000000, 2000000000, "enorme"},
       {passo(2147483646, 2147483646, 1, cursor(2147483646, 2147483646, 1)),
        passo(2147483647, 2000000000, 1, kOculto)}},
  };
  for (const auto& c : cenarios) {
    SCOPED_TRACE(c.nome);
    // A fresh state per scenario; its steps share it, so their order matters.
    auto estado = EstadoDoCursor::para_a_tela(c.tela);
    for (std::size_t i = 0; i < c.passos.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(mensagem_de_cursor(estado, c.passos[i].amostra), c.passos[i].esperado);
    }
  }
}

TEST(MensagemDeCursor, UmaTelaNovaFazAProximaLeituraIrDeNovoComSuaForma) {
  auto estado = EstadoDoCursor::para_a_tela({1920, 1080, 0, 0, "A"});
  ASSERT_EQ(mensagem_de_cursor(estado, {forma(8), 100, 100, 3}), cursor(100, 100, 3, forma(8)));
  // The geometry is the same as before, yet the switch still forgets what was sent, so an
  // identical sample goes out whole.
  estado.mudar_de_tela({1920, 1080, 0, 0, "A"});
  EXPECT_EQ(mensagem_de_cursor(estado, {forma(8), 100, 100, 3}), cursor(100, 100, 3, forma(8)));
  EXPECT_EQ(mensagem_de_cursor(estado, {std::nullopt, 5000, 100, 3}), kOculto);
  estado.mudar_de_tela({1920, 1080, 1920, 0, "B"});
  // Without this reset the next sample, also outside the new screen, would count as a repeated
  // exit and send nothing.
  EXPECT_FALSE(estado.oculto);
  EXPECT_EQ(mensagem_de_cursor(estado, {std::nullopt, 5000, 100, 3}), kOculto);
}

}  // namespace
}  // namespace qor::host
