#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "qor-input/atencao/atencao_segura.hpp"
#include "qor-input/testes/atencao_de_teste.hpp"
#include "qor-input/testes/linhas_de_log.hpp"

namespace qor::input {
namespace {

namespace fs = std::filesystem;

using testes::PastaTemporaria;
using testes::SasGravado;

constexpr const char* kAvisoUsuario =
    "Ctrl+Alt+Del remoto bloqueado pela política do Windows (SoftwareSASGeneration não permite aplicativos)";
constexpr const char* kAvisoSistema =
    "Ctrl+Alt+Del bloqueado: a política SoftwareSASGeneration não permite serviços (precisa ser 1 ou 3)";

TEST(AtencaoSegura, a_politica_decide_quem_pode_disparar_a_sequencia) {
  struct Caso {
    std::optional<std::string> arquivo;
    bool usuario, sistema;
  };
  const Caso casos[] = {{"0", false, false},   {"1", false, true},  {"2", true, false},  {"3\n", true, true},
                        {std::nullopt, false, false}, {"x", false, false}, {"3 ", false, false},
                        {"-1", false, false},  {"4294967299", false, false}, {"", false, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo.value_or("<ausente>"));
    PastaTemporaria pasta;
    if (c.arquivo) pasta.escrever("SoftwareSASGeneration", *c.arquivo);
    auto sas = std::make_shared<SasGravado>();
    AtencaoSegura a({.pasta_de_politicas = pasta.caminho(), .sas = sas});
    testes::LinhasDeLog log("info");
    EXPECT_EQ(a.ctrl_alt_del(), c.usuario);
    EXPECT_EQ(a.ctrl_alt_del_como_sistema(), c.sistema);
    EXPECT_EQ(a.sas_por_software_permitido(), c.sistema);
    std::vector<bool> esperadas;
    if (c.usuario) esperadas.push_back(true);
    if (c.sistema) esperadas.push_back(false);
    EXPECT_EQ(sas->chamadas, esperadas);
    EXPECT_EQ(log.com(kAvisoUsuario).size(), c.usuario ? 0u : 1u);
    EXPECT_EQ(log.com(kAvisoSistema).size(), c.sistema ? 0u : 1u);
    EXPECT_EQ(log.com("chamando SendSAS como sistema").size(), c.sistema ? 1u : 0u);
  }
}

TEST(AtencaoSegura, sem_a_chamada_do_sistema_responde_falso_sem_linha_depois_da_politica) {
  PastaTemporaria pasta;
  pasta.escrever("SoftwareSASGeneration", "3");
  AtencaoSegura a({.pasta_de_politicas = pasta.caminho()});
  testes::LinhasDeLog log("debug");
  EXPECT_FALSE(a.ctrl_alt_del());
  EXPECT_FALSE(a.ctrl_alt_del_como_sistema());
  EXPECT_TRUE(a.sas_por_software_permitido());
  EXPECT_TRUE(log.todas().empty()) << log.todas().front();
}

TEST(AtencaoSegura, linha_do_sistema_leva_politica_e_uac) {
  struct Caso {
    std::optional<std::string> lua;
    const char* campos;
  };
  for (const auto& c : {Caso{std::nullopt, "politica=Some(1) uac_ligado=true"}, {"0", "politica=Some(1) uac_ligado=false"},
                        {"1", "politica=Some(1) uac_ligado=true"}, {"lixo", "politica=Some(1) uac_ligado=true"}}) {
    PastaTemporaria pasta;
    pasta.escrever("SoftwareSASGeneration", "1");
    if (c.lua) pasta.escrever("EnableLUA", *c.lua);
    AtencaoSegura a({.pasta_de_politicas = pasta.caminho(), .sas = std::make_shared<SasGravado>()});
    testes::LinhasDeLog log("info");
    ASSERT_TRUE(a.ctrl_alt_del_como_sistema());
    auto l = log.com("chamando SendSAS como sistema");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find(" INFO qor_input::windows: chamando SendSAS como sistema "), std::string::npos) << l[0];
    EXPECT_NE(l[0].find(c.campos), std::string::npos) << l[0];
  }
}

// A folder in the file's place cannot be read, even by root.
TEST(AtencaoSegura, politica_ilegivel_conta_como_proibida) {
  PastaTemporaria pasta;
  fs::create_directory(pasta.caminho() / "SoftwareSASGeneration");
  fs::create_directory(pasta.caminho() / "EnableLUA");
  AtencaoSegura a({.pasta_de_politicas = pasta.caminho(), .sas = std::make_shared<SasGravado>()});
  EXPECT_EQ(a.ler_politica_sas(), std::nullopt);
  EXPECT_TRUE(a.ler_uac_ligado());
  EXPECT_FALSE(a.ctrl_alt_del());
  EXPECT_FALSE(a.sas_por_software_permitido());
}

class ServicoDeTeste final : public ServicoAberto {
 public:
  explicit ServicoDeTeste(bool aceita, std::vector<std::uint32_t>& codigos) : aceita_(aceita), codigos_(codigos) {}
  bool controlar(std::uint32_t codigo) override {
    codigos_.push_back(codigo);
    return aceita_;
  }

 private:
  bool aceita_;
  std::vector<std::uint32_t>& codigos_;
};

class GerenciadorDeTeste final : public GerenciadorDeServicos {
 public:
  explicit GerenciadorDeTeste(std::vector<std::uint32_t>& codigos) : codigos_(codigos) {}
  std::expected<std::unique_ptr<ServicoAberto>, std::string> abrir_servico(std::string_view nome) override {
    if (nome == "QorBridge") return std::make_unique<ServicoDeTeste>(true, codigos_);
    if (nome == "Surdo") return std::make_unique<ServicoDeTeste>(false, codigos_);
    return std::unexpected(std::string("serviço não existe"));
  }

 private:
  std::vector<std::uint32_t>& codigos_;
};

TEST(AtencaoSegura, pedido_ao_servico_e_suas_tres_recusas) {
  std::vector<std::uint32_t> codigos;
  AtencaoSegura a({.conectar_gerenciador = [&] { return std::make_unique<GerenciadorDeTeste>(codigos); }});
  testes::LinhasDeLog log("info");
  EXPECT_TRUE(a.pedir_sas_ao_servico("QorBridge"));
  EXPECT_FALSE(a.pedir_sas_ao_servico("Fantasma"));
  EXPECT_FALSE(a.pedir_sas_ao_servico("Surdo"));
  EXPECT_EQ(codigos, (std::vector<std::uint32_t>{128, 128}));
  auto todas = log.todas();
  ASSERT_EQ(todas.size(), 2u);
  EXPECT_NE(todas[0].find(" WARN qor_input::windows: não abri o serviço para disparar a tela segura "
                          "erro=\"serviço não existe\" servico=\"Fantasma\""),
            std::string::npos)
      << todas[0];
  EXPECT_NE(todas[1].find(" WARN qor_input::windows: o serviço recusou o pedido de tela segura servico=\"Surdo\""),
            std::string::npos)
      << todas[1];

  AtencaoSegura padrao;
  EXPECT_FALSE(padrao.pedir_sas_ao_servico("QorBridge")) << "aqui não há gerenciador de serviços";
  auto sem = log.com("sem acesso ao gerenciador de serviços para disparar a tela segura");
  ASSERT_EQ(sem.size(), 1u);
  EXPECT_TRUE(sem[0].ends_with("sem acesso ao gerenciador de serviços para disparar a tela segura")) << sem[0];
}

TEST(AtencaoSegura, bloquear_tela_roda_loginctl_lock_session_sem_shell) {
  PastaTemporaria pasta;
  auto saida = pasta.caminho() / "argumentos";
  auto roteiro = [&](const std::string& nome, int codigo) {
    pasta.escrever(nome, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" + saida.string() + "'\nexit " +
                             std::to_string(codigo) + "\n",
                   fs::perms::owner_all);
    return pasta.caminho() / nome;
  };
  AtencaoSegura ok({.loginctl = roteiro("bloqueia; rm -rf x", 0)});
  EXPECT_TRUE(ok.bloquear_tela());
  std::ifstream f(saida);
  std::string argumentos((std::istreambuf_iterator<char>(f)), {});
  EXPECT_TRUE(argumentos.ends_with("|lock-session|")) << argumentos;
  EXPECT_EQ(std::count(argumentos.begin(), argumentos.end(), '|'), 2) << argumentos;

  AtencaoSegura recusa({.loginctl = roteiro("recusa", 1)});
  EXPECT_FALSE(recusa.bloquear_tela());
  AtencaoSegura ausente({.loginctl = pasta.caminho() / "nao-existe"});
  EXPECT_FALSE(ausente.bloquear_tela());
}

}  // namespace
}  // namespace qor::input
