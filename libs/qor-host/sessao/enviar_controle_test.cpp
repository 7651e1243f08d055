#include "qor-host/sessao/enviar_controle.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "qor-host/testes/canal_de_controle_gravado.hpp"
#include "qor-host/testes/linhas_de_log.hpp"

namespace qor::host {
namespace {

// A chat line whose encoded form is exactly `bytes` long.
control::Controle chat_de_tamanho(std::size_t bytes) {
  const auto vazio = control::Controle{control::Controle::Chat{""}}.codificar();
  return control::Controle{control::Controle::Chat{std::string(bytes - vazio->size(), 'a')}};
}

std::expected<EnvioAoViewer, ErroDoHost> enviar(teste::CanalDeControleGravado& canal, control::Controle c) {
  boost::asio::io_context io;
  auto f = boost::asio::co_spawn(io, enviar_controle_ao_viewer(canal, c), boost::asio::use_future);
  io.run();
  return f.get();
}

TEST(EnviarControleAoViewer, NoTetoEnviaUmByteAlemDescartaComAvisoESemFalha) {
  struct Caso {
    std::size_t bytes;
    EnvioAoViewer esperado;
  };
  for (const Caso& caso : {Caso{control::kTetoDaMensagem, EnvioAoViewer::Enviada},
                           Caso{control::kTetoDaMensagem + 1, EnvioAoViewer::Descartada}}) {
    SCOPED_TRACE(caso.bytes);
    teste::LinhasDeLog log;
    teste::CanalDeControleGravado canal;
    auto r = enviar(canal, chat_de_tamanho(caso.bytes));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, caso.esperado);
    const auto avisos = log.com("WARN qor_host::sessao: mensagem de controle grande demais");
    if (caso.esperado == EnvioAoViewer::Enviada) {
      ASSERT_EQ(canal.tamanhos.size(), 1u);
      EXPECT_EQ(canal.tamanhos[0], caso.bytes);
      EXPECT_TRUE(avisos.empty());
    } else {
      EXPECT_EQ(canal.tentativas, 0u);
      ASSERT_EQ(avisos.size(), 1u);
      EXPECT_NE(avisos[0].find("bytes=8388609"), std::string::npos) << avisos[0];
      EXPECT_NE(avisos[0].find("teto=8388608"), std::string::npos) << avisos[0];
    }
  }
}

TEST(EnviarControleAoViewer, FalhaDoCanalVoltaComoErroDeTransporte) {
  teste::CanalDeControleGravado canal;
  canal.falhar_a_partir_de = 0;
  auto r = enviar(canal, control::Controle{control::Controle::Aviso{"oi"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().eh<ErroDoHost::Transporte>());
  EXPECT_EQ(r.error().texto().rfind("erro de transporte: ", 0), 0u) << r.error().texto();
  EXPECT_TRUE(canal.enviadas.empty());
}

}  // namespace
}  // namespace qor::host
