// The single-instance lock within one process: flock conflicts between two
// opens of the file even in one process, so a second take stands for a
// second window of the session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "qor-app/entrada/instancia.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-app/testes/captura_de_log.hpp"

namespace qor::app {
namespace {

namespace fs = std::filesystem;

TEST(BloqueioDeInstancia, TheFirstTakeIsOursTheNextIsHeldElsewhereAnUnusableFolderGoesOn) {
  testes::AmbienteTemporario ambiente;
  testes::CapturaDeLog log;
  EXPECT_EQ(bloqueio_de_instancia(), BloqueioDeInstancia::Nosso);
  EXPECT_TRUE(fs::exists(ambiente.raiz() / "run" / "qorbridge" / "QorBridge-janela-1"));
  EXPECT_EQ(bloqueio_de_instancia(), BloqueioDeInstancia::EmOutroLugar);

  // A runtime folder open to others is refused: no lock, and the window
  // still opens.
  fs::path aberta = ambiente.raiz() / "aberta";
  fs::create_directories(aberta / "qorbridge");
  fs::permissions(aberta / "qorbridge", fs::perms::all);
  ::setenv("XDG_RUNTIME_DIR", aberta.c_str(), 1);
  EXPECT_EQ(bloqueio_de_instancia(), BloqueioDeInstancia::NaoCriado);
  EXPECT_EQ(log.contar("qorbridge::instancia: não consegui criar o bloqueio de instância; seguindo assim mesmo erro="),
            1u);
}

}  // namespace
}  // namespace qor::app
