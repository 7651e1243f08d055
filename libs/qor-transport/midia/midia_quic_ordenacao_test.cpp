#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "qor-transport/midia/midia_quic_ordenacao.hpp"

namespace qor::transport {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

QuadroMontado q(std::uint32_t id, bool chave = false) {
  return {id, BytesCompartilhados(std::vector<std::uint8_t>{static_cast<std::uint8_t>(id)}), id * 1500, true, chave,
          false};
}
std::uint8_t id_de(const QuadroRecebido& r) { return r.dados.span()[0]; }

// Everything the emission step lets out at `t`, as "id" or "id*" (marked).
std::vector<std::string> emitir(Ordenacao& o, Relogio::time_point t) {
  std::vector<std::string> s;
  while (auto r = o.emitir(t)) s.push_back(std::to_string(id_de(*r)) + (r->apos_lacuna ? "*" : ""));
  return s;
}
using V = std::vector<std::string>;

// Emits keyframe 0 at t (after its first-frame wait).
Ordenacao comecada(Relogio::time_point t) {
  Ordenacao o;
  o.receber(q(0, true), t - 50ms);
  EXPECT_EQ(emitir(o, t), V{"0"});
  return o;
}

TEST(Ordenacao, fora_de_ordem_por_pouco_sai_em_ordem_sem_marca) {
  auto t = Relogio::now();
  auto o = comecada(t);
  o.receber(q(1), t);
  EXPECT_EQ(emitir(o, t), V{"1"});
  o.receber(q(3), t + 1ms);
  EXPECT_EQ(emitir(o, t + 1ms), V{});
  o.receber(q(2), t + 2ms);
  EXPECT_EQ(emitir(o, t + 2ms), (V{"2", "3"}));
  EXPECT_FALSE(o.referencia_quebrada());
}

TEST(Ordenacao, perda_definitiva_espera_50ms_marca_e_quebra_a_referencia) {
  auto t = Relogio::now();
  auto o = comecada(t);
  o.receber(q(1), t);
  emitir(o, t);
  o.receber(q(3), t + 5ms);
  EXPECT_EQ(o.prazo(), t + 55ms);
  EXPECT_EQ(emitir(o, t + 54ms), V{});
  EXPECT_EQ(emitir(o, t + 55ms), V{"3*"});
  EXPECT_TRUE(o.referencia_quebrada());
  // Another gap within 500 ms is not marked again; a keyframe repairs.
  o.receber(q(5), t + 60ms);
  EXPECT_EQ(emitir(o, t + 110ms), V{"5"});
  o.receber(q(6, true), t + 120ms);
  EXPECT_EQ(emitir(o, t + 120ms), V{"6"});
  EXPECT_FALSE(o.referencia_quebrada());
  o.receber(q(8), t + 600ms);
  EXPECT_EQ(emitir(o, t + 650ms), V{"8*"});
}

TEST(Ordenacao, seis_pendentes_seguem_sem_esperar) {
  auto t = Relogio::now();
  auto o = comecada(t);
  for (std::uint32_t id = 2; id <= 6; ++id) o.receber(q(id), t);
  EXPECT_EQ(emitir(o, t), V{});
  o.receber(q(7), t);
  EXPECT_EQ(emitir(o, t), (V{"2*", "3", "4", "5", "6", "7"}));
}

TEST(Ordenacao, chave_atrasada_resgata_referencia_quebrada) {
  auto t = Relogio::now();
  auto o = comecada(t);
  o.receber(q(2), t);
  EXPECT_EQ(emitir(o, t + 50ms), V{"2*"});
  o.receber(q(4), t + 51ms);
  o.receber(q(1, true), t + 52ms);  // behind the last one emitted
  EXPECT_EQ(o.pendentes(), 1u);
  EXPECT_EQ(o.ultimo_emitido(), 0u);
  o.receber(q(2), t + 53ms);
  EXPECT_EQ(emitir(o, t + 53ms), (V{"1", "2"}));
  EXPECT_FALSE(o.referencia_quebrada());
}

TEST(Ordenacao, chave_atrasada_com_referencia_boa_e_descartada) {
  auto t = Relogio::now();
  auto o = comecada(t);
  o.receber(q(1), t);
  o.receber(q(2), t);
  emitir(o, t);
  o.receber(q(1, true), t + 1ms);
  o.receber(q(2), t + 1ms);
  EXPECT_EQ(o.pendentes(), 0u);
  EXPECT_EQ(o.ultimo_emitido(), 2u);
}

TEST(Ordenacao, primeiro_quadro_espera_e_delta_inicial_e_marcado) {
  auto t = Relogio::now();
  Ordenacao o;
  o.receber(q(9), t);
  EXPECT_EQ(emitir(o, t + 49ms), V{});
  EXPECT_EQ(emitir(o, t + 50ms), V{"9*"});
  EXPECT_TRUE(o.referencia_quebrada());
}

TEST(Ordenacao, mesmo_numero_pendente_e_substituido) {
  auto t = Relogio::now();
  auto o = comecada(t);
  o.receber(q(3), t);
  auto outra = q(3);
  outra.carimbo = 77;
  o.receber(outra, t + 1ms);
  EXPECT_EQ(o.pendentes(), 1u);
  auto r = o.emitir(t + 60ms);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->carimbo, 77u);
}

TEST(Ordenacao, diferenca_com_sinal_atravessa_a_volta_dos_32_bits) {
  auto t = Relogio::now();
  Ordenacao o;
  o.receber(q(0xffffffffu, true), t - 50ms);
  ASSERT_TRUE(o.emitir(t));
  o.receber(q(0), t);  // the next number after the wrap is in sequence
  EXPECT_TRUE(o.emitir(t));
}

TEST(OrdenarQuadros, sem_remetentes_esvazia_o_que_resta_em_ordem_e_fecha) {
  boost::asio::io_context io;
  auto [entrada_tx, entrada_rx] = criar_canal<QuadroMontado>(io.get_executor(), {.mensagens = 8});
  auto [video_tx, video_rx] = criar_canal<QuadroRecebido>(io.get_executor(), {.mensagens = 8});
  boost::asio::co_spawn(io, ordenar_quadros(std::move(entrada_rx), std::move(video_tx)), boost::asio::detached);
  for (std::uint32_t id : {5, 3, 4}) entrada_tx.tentar_enviar(q(id));
  entrada_tx = {};
  std::vector<int> ids;
  bool fechou = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        while (auto r = co_await video_rx.receber()) ids.push_back(id_de(*r));
        fechou = true;
      },
      boost::asio::detached);
  io.run();
  EXPECT_EQ(ids, (std::vector<int>{3, 4, 5}));
  EXPECT_TRUE(fechou);
}

}  // namespace
}  // namespace qor::transport
