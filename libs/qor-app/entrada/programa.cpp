#include "qor-app/entrada/programa.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "qor-app/agente/papel_do_agente.hpp"
#include "qor-app/entrada/acoes.hpp"
#include "qor-app/entrada/log_do_programa.hpp"
#include "qor-app/hospedagem/atender_no_host.hpp"
#include "qor-app/tela/papel_da_janela.hpp"
#include "qor-app/versao.hpp"
#include "qor-base/log.hpp"

namespace qor::app {
namespace {

// Kept in the executable whatever the optimiser does: packagers look for it.
void marcar_audio() {
  static constexpr char kMarca[] = "QOR-AUDIO-COMPILADO-v1";
  const char* p = kMarca;
  asm volatile("" : : "r"(p) : "memory");
}

enum class Trabalho {
  Ajuda,
  Versao,
  Implantar,
  DefinirSenhaFixa,
  GerarChave,
  ConferirManifesto,
  AssinarManifesto,
  Diagnostico,
  Servico,
  InstalarServico,
  IniciarServico,
  DesinstalarServico,
  Agente,
};

struct Linha {
  std::array<std::string_view, 3> opcoes;
  Trabalho trabalho;
};

// In the order they are looked for.
constexpr std::array<Linha, 13> kDespacho = {{
    {{"-h", "--help", "--ajuda"}, Trabalho::Ajuda},
    {{"-V", "--version", "--versao"}, Trabalho::Versao},
    {{"--implantar"}, Trabalho::Implantar},
    {{"--definir-senha-fixa"}, Trabalho::DefinirSenhaFixa},
    {{"--gerar-chave-atualizacao"}, Trabalho::GerarChave},
    {{"--conferir-manifesto"}, Trabalho::ConferirManifesto},
    {{"--assinar-manifesto"}, Trabalho::AssinarManifesto},
    {{"--diagnostico"}, Trabalho::Diagnostico},
    {{"--servico"}, Trabalho::Servico},
    {{"--instalar-servico"}, Trabalho::InstalarServico},
    {{"--iniciar-servico"}, Trabalho::IniciarServico},
    {{"--desinstalar-servico"}, Trabalho::DesinstalarServico},
    {{"--agente"}, Trabalho::Agente},
}};

// The privileged helper is not built yet: its server returns at once, and
// the agent's helper task ends as for a server that stopped without error.
boost::asio::awaitable<std::expected<void, std::string>> servir_ajudante() { co_return std::expected<void, std::string>{}; }

int ainda_nao_existe(std::string_view o_que) {
  fmt::print(stderr, "qorbridge: {} ainda não existe nesta versão\n", o_que);
  return 1;
}

}  // namespace

int executar(int argc, char** argv) {
  marcar_audio();
  LinhaDeComando linha;
  for (int i = 1; i < argc; ++i) {
    linha.argumentos.emplace_back(argv[i]);
    linha.originais.push_back(argv[i]);
  }
  instalar_log(nome_base_do_log(linha.argumentos));
  QOR_LOG_INFO("qorbridge", "qorbridge iniciado", log::campo("versao", kVersao),
               log::campo("build", carimbo_do_build()));

  for (const auto& [opcoes, trabalho] : kDespacho) {
    std::string_view presente;
    for (auto o : opcoes)
      if (!o.empty() && linha.tem(o)) {
        presente = o;
        break;
      }
    if (presente.empty()) continue;
    switch (trabalho) {
      case Trabalho::Ajuda: return mostrar_ajuda();
      case Trabalho::Versao: return mostrar_versao();
      case Trabalho::Implantar: return implantar(linha);
      case Trabalho::DefinirSenhaFixa: return definir_senha_fixa(linha);
      case Trabalho::Agente: return rodar_papel_do_agente(atender_no_host, servir_ajudante);
      default: return ainda_nao_existe(presente);
    }
  }
  return rodar_papel_da_janela();
}

}  // namespace qor::app
