#include <cstdlib>

#include <gtest/gtest.h>

#include "qor-host/captura/sessao_grafica.hpp"
#include "qor-host/captura/telas.hpp"
#include "qor-host/testes/linhas_de_log.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::host {
namespace {

using x11::teste::Xvfb;

void apontar_para(const Xvfb& x) { ASSERT_EQ(::setenv("DISPLAY", x.nome().c_str(), 1), 0); }

TEST(TelasNoXvfb, DoisMonitoresIguaisComOSegundoPrimarioAGeometriaNomeiaOPrimario) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  ASSERT_EQ(xvfb->executar({"xrandr", "--setmonitor", "A", "960/254x1080/286+0+0", "none"}), 0);
  ASSERT_EQ(xvfb->executar({"xrandr", "--setmonitor", "*B", "960/254x1080/286+960+0", "none"}), 0);
  apontar_para(*xvfb);

  auto telas = enumerar_telas();
  ASSERT_FALSE(telas.empty());
  EXPECT_EQ(telas[0].nome, "B");
  EXPECT_TRUE(telas[0].primary);
  auto capturador = capture::abrir_captura();
  ASSERT_TRUE(capturador) << capturador.error().texto();
  EXPECT_EQ((*capturador)->dimensoes(), (capture::Dimensoes{960, 1080})) << "capture opens on the primary";

  auto g = geometria_da_tela_capturada();
  ASSERT_TRUE(g) << g.error().texto();
  EXPECT_EQ(*g, (proto::GeometriaDaTela{960, 1080, 960, 0, "B"}));
}

TEST(TelasNoXvfb, UmaTelaDeTamanhoImparNaoServe) {
  auto xvfb = Xvfb::iniciar_com_tela("1366x767x24");
  ASSERT_TRUE(xvfb) << xvfb.error();
  apontar_para(*xvfb);
  auto g = geometria_da_tela_capturada();
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().texto(),
            "resolução 1366x767 tem dimensão ímpar; VP8 exige largura e altura pares. Ajuste a resolução da tela.");
}

TEST(TelasNoXvfb, SemServidorNoDisplayNadaSeListaEOErroExplicaEsseDisplay) {
  auto xvfb = Xvfb::iniciar();
  ASSERT_TRUE(xvfb) << xvfb.error();
  xvfb->encerrar();
  apontar_para(*xvfb);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("XDG_SESSION_TYPE");

  teste::LinhasDeLog log;
  EXPECT_TRUE(enumerar_telas().empty());
  EXPECT_EQ(log.com("WARN qor_host::captura: não foi possível abrir a captura para enumerar telas erro=").size(), 1u);

  auto g = geometria_da_tela_capturada();
  ASSERT_FALSE(g);
  ASSERT_TRUE(g.error().eh<ErroDoHost::Captura>());
  const auto texto = g.error().texto();
  EXPECT_TRUE(texto.starts_with("não foi possível capturar a tela: ")) << texto;
  const auto explicacao = explicar_falta_de_sessao_grafica(false, xvfb->nome(), false);
  const auto depois = explicacao.substr(explicacao.find(','));
  EXPECT_TRUE(texto.ends_with("O DISPLAY está em " + xvfb->nome() + depois)) << texto;
}

}  // namespace
}  // namespace qor::host
