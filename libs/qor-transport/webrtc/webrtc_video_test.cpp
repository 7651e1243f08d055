/*
 * Builds RTCP packets byte by byte and checks the events and SSRCs read from them, then runs the
 * whole drain against a consumer that does not read. The builders return single packets, which can
 * be joined into a compound datagram. Two SSRCs stand for the video track under test and for
 * another sender whose packets must be ignored.
 */
#include "qor-transport/webrtc/webrtc_video.hpp"

#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <optional>

#include "qor-base/log.hpp"
#include "qor-base/testes/captura_de_log.hpp"
#include "qor-transport/webrtc/webrtc_apoio_test.hpp"

namespace qor::transport {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using evento_de_rede::Pli;
using evento_de_rede::Relatorio;

constexpr std::uint32_t kVideo = 0x11223344;
constexpr std::uint32_t kOutro = 0x55667788;

// Appends in network order, highest byte first, as the parser reads it.
void be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}

// One RTCP packet: header with the count or format, then the body words.
std::vector<std::uint8_t> pacote(std::uint8_t tipo, std::uint8_t contagem, const std::vector<std::uint8_t>& corpo) {
  // 0x80 puts version 2 in the top two bits, without which the splitter stops. Only the low length
  // byte is filled, so a body must be a multiple of 4 bytes and at most 255 words.
  std::vector<std::uint8_t> p{static_cast<std::uint8_t>(0x80 | contagem), tipo, 0,
                              static_cast<std::uint8_t>(corpo.size() / 4)};
  p.insert(p.end(), corpo.begin(), corpo.end());
  return p;
}
// The first word is the reporter's SSRC, the second the media source the feedback is about.
std::vector<std::uint8_t> pli(std::uint32_t midia) {
  std::vector<std::uint8_t> c;
  be32(c, 1);
  be32(c, midia);
  return pacote(206, 1, c);
}
// The media word is left at zero and the target stands in the entry at offset 8, so a reader that
// took the common field would return 0.
std::vector<std::uint8_t> fir(std::uint32_t midia) {
  std::vector<std::uint8_t> c;
  be32(c, 1);
  be32(c, 0);
  be32(c, midia);
  be32(c, 0x07000000);
  return pacote(206, 4, c);
}
std::vector<std::uint8_t> rr(std::uint32_t fonte, std::uint8_t perda, bool com_bloco = true) {
  std::vector<std::uint8_t> c;
  be32(c, 1);
  if (com_bloco) {
    be32(c, fonte);
    // SSRC, loss byte and 19 zeros make the 24 bytes of one report block.
    c.push_back(perda);
    c.insert(c.end(), 19, 0);
  }
  return pacote(201, com_bloco ? 1 : 0, c);
}
// 300000 bits/s: mantissa 150000, exponent 1.
std::vector<std::uint8_t> remb(std::uint32_t fonte) {
  std::vector<std::uint8_t> c;
  be32(c, 1);
  be32(c, 0);
  // The 1 after the four letters is the number of SSRCs that follow the bitrate.
  c.insert(c.end(), {'R', 'E', 'M', 'B', 1});
  std::uint32_t campo = (1u << 18) | 150000u;
  c.insert(c.end(), {static_cast<std::uint8_t>(campo >> 16), static_cast<std::uint8_t>(campo >> 8),
                     static_cast<std::uint8_t>(campo)});
  be32(c, fonte);
  return pacote(206, 15, c);
}
// A well-formed packet of type 202, which gives neither events nor SSRCs. Inside a compound it
// shows that the splitter steps over it to the next packet.
std::vector<std::uint8_t> sdes() {
  std::vector<std::uint8_t> c;
  be32(c, 1);
  c.insert(c.end(), {1, 2, 'a', 'b'});
  be32(c, 0);
  return pacote(202, 1, c);
}
std::vector<std::uint8_t> juntar(std::initializer_list<std::vector<std::uint8_t>> ps) {
  std::vector<std::uint8_t> d;
  for (const auto& p : ps) d.insert(d.end(), p.begin(), p.end());
  return d;
}

TEST(EventosDeRede, CadaPacoteDaAoMaisUmEventoNaOrdemDoDatagrama) {
  struct Caso {
    const char* nome;
    std::vector<std::uint8_t> datagrama;
    std::vector<EventoDeRede> eventos;
  };
  std::vector<Caso> casos{
      {"PLI", pli(kVideo), {Pli{}}},
      {"FIR", fir(kVideo), {Pli{}}},
      {"REMB", remb(kVideo), {Relatorio{300000.0f, 0.0f}}},
      {"RR com bloco", rr(kVideo, 64), {Relatorio{std::nullopt, 0.25f}}},
      {"RR sem bloco", rr(kVideo, 64, false), {}},
      {"SDES", sdes(), {}},
      {"PLI e RR", juntar({rr(kVideo, 128), sdes(), pli(kVideo)}), {Relatorio{std::nullopt, 0.5f}, Pli{}}},
      {"cauda truncada", [] {
         // The PLI takes 12 bytes and the RR 32. With 3 cut off, the RR announces 32 but only 29
         // remain, so the list ends after the PLI.
         auto d = juntar({pli(kVideo), rr(kVideo, 1)});
         d.resize(d.size() - 3);
         return d;
       }(), {Pli{}}},
  };
  for (const auto& c : casos) {
    auto pacotes = separar_rtcp(c.datagrama);
    EXPECT_EQ(eventos_de_rede(pacotes), c.eventos) << c.nome;
  }
}

TEST(EventosDeRede, CadaPacoteDizAQuemSeDestina) {
  // The temporary datagram lives until the end of the full expression, so the packet's view into
  // it is still valid during the call.
  EXPECT_EQ(ssrcs_de_destino(separar_rtcp(pli(kVideo))[0]), std::vector<std::uint32_t>{kVideo});
  EXPECT_EQ(ssrcs_de_destino(separar_rtcp(fir(kOutro))[0]), std::vector<std::uint32_t>{kOutro});
  EXPECT_EQ(ssrcs_de_destino(separar_rtcp(rr(kOutro, 0))[0]), std::vector<std::uint32_t>{kOutro});
  EXPECT_EQ(ssrcs_de_destino(separar_rtcp(remb(kVideo))[0]), std::vector<std::uint32_t>{kVideo});
  EXPECT_TRUE(ssrcs_de_destino(separar_rtcp(sdes())[0]).empty());
}

TEST(DrenagemDeRtcpDeVideo, ConsumidorParadoCustaSoOsEventosEADrenagemSegueAteOFim) {
  teste::Laco laco;
  auto ex = laco.executor();
  std::optional<qor::testes::CapturaDeLog> captura;
  captura.emplace("qor_transport::video=debug");
  auto [tx_rtcp, rx_rtcp] = criar_canal<std::vector<std::uint8_t>>(ex);
  // Room for 8 events while 12 are offered: a PLI and a loss report from the first datagram, then
  // ten PLIs. Nothing is received until the drain has ended, so the last four are dropped.
  auto [tx_ev, rx_ev] = criar_canal<EventoDeRede>(ex, {.mensagens = 8});
  tx_rtcp.tentar_enviar(juntar({pli(kVideo), rr(kVideo, 128)}));
  tx_rtcp.tentar_enviar(pli(kOutro));  // the audio sender's: not ours
  for (int i = 0; i < 10; ++i) tx_rtcp.tentar_enviar(pli(kVideo));
  { auto fim = std::move(tx_rtcp); }
  // std::function needs a copyable callable, and the shared pointer makes the lambda one. The
  // sending end has already gone out of scope, so reading ends once the queued datagrams are used
  // up.
  auto fonte = std::make_shared<Receptor<std::vector<std::uint8_t>>>(std::move(rx_rtcp));
  laco.executar([&]() -> asio::awaitable<void> {
    // Named first: g++ 12 destroys a temporary argument of a coroutine call
    // inside co_await twice.
    LeitorDeRtcp ler = [fonte]() { return fonte->receber(); };
    co_await drenar_rtcp_de_video(std::move(ler), kVideo, std::move(tx_ev));
  });
  auto linhas = captura->linhas();
  captura.reset();
  std::vector<EventoDeRede> recebidos;
  while (auto e = rx_ev.tentar_receber()) recebidos.push_back(*e);
  // The other sender's PLI took no place in the channel: the first two events come from the first
  // datagram, and the remaining six are PLIs.
  ASSERT_EQ(recebidos.size(), 8u);
  EXPECT_EQ(recebidos[0], EventoDeRede{Pli{}});
  EXPECT_EQ(recebidos[1], (EventoDeRede{Relatorio{std::nullopt, 0.5f}}));
  // Four debug lines for the dropped events and one for the end of the drain.
  ASSERT_EQ(linhas.size(), 5u);
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(linhas[static_cast<std::size_t>(i)].find("DEBUG qor_transport::video: evento de rede descartado: consumidor atrasado"),
              std::string::npos)
        << linhas[static_cast<std::size_t>(i)];
  EXPECT_NE(linhas[4].find("drenagem de RTCP encerrada"), std::string::npos) << linhas[4];
}

}  // namespace
}  // namespace qor::transport
