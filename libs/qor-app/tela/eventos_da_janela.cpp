#include "qor-app/tela/eventos_da_janela.hpp"

#include <fmt/format.h>

#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/traducao.hpp"

namespace qor::app {

namespace {

using namespace evento_da_janela;
using Tipo = TipoDeNotificacao;

struct Tratador {
  Aplicativo& app;

  void operator()(Registrado& e) {
    app.id_registrado = e.id;
    app.conectando = false;
    app.sinal_de_registro->store(app.liberar_ao_registrar);
    app.notificar(std::string(traduzir("conectado ao servidor")), Tipo::Sucesso);
  }
  void operator()(Status& e) { app.status = std::move(e.texto); }
  void operator()(Falha& e) {
    app.conectando = false;
    app.notificar(std::move(e.texto), Tipo::Erro);
  }
  void operator()(OrganizacaoVinculada& e) {
    std::string texto = fmt::format("{} {}", traduzir("esta máquina passou a ser atendida por"), e.nome);
    app.atendida_por = std::move(e.nome);
    app.notificar(std::move(texto), Tipo::Sucesso);
  }
  void operator()(RedeLocalNoAr& e) {
    app.endereco_da_rede_local = e.endereco;
    if (e.endereco)
      app.notificar(fmt::format("{} {}", traduzir("rede local no ar —"), *e.endereco), Tipo::Sucesso);
    else
      app.notificar(std::string(traduzir("rede local no ar, mas esta máquina não tem endereço de rede para ditar")),
                    Tipo::Erro);
  }
  void operator()(Desconectado&) {
    app.id_registrado.reset();
    app.presenca_disponivel = false;
    app.maquinas_no_ar.clear();
    app.ultima_consulta_de_presenca.reset();
    app.conectando = false;
    app.acessado_por.reset();
    app.notificar("desconectado do servidor", Tipo::Info);
  }
  void operator()(ExigeConta& e) { app.exige_conta = e.exige; }
  void operator()(CredencialRecusada&) {
    if (app.conta) {
      apagar_conta();
      app.conta.reset();
      app.notificar(std::string(traduzir("sua sessão na conta venceu; entre de novo na aba Conta")), Tipo::Erro);
    } else {
      app.notificar(std::string(traduzir("a chave desta máquina não foi aceita: ela pode ter sido revogada")),
                    Tipo::Erro);
    }
  }
  void operator()(PoliticasDaOrganizacao& e) { app.politicas_da_organizacao = e.politicas; }
  void operator()(ContaConectada& e) {
    salvar_conta(e.conta);
    std::string texto = fmt::format("conectado como {} · {}", e.conta.nome, e.conta.organizacao);
    app.conta = std::move(e.conta);
    app.senha_da_conta = SegredoTexto{};
    app.notificar(std::move(texto), Tipo::Sucesso);
  }
  void operator()(Presenca& e) {
    app.maquinas_no_ar = std::set<proto::PeerId>(e.online.begin(), e.online.end());
    app.presenca_disponivel = true;
  }
  // The hosted session and the access prompt belong to the screens that
  // show them.
  template <class E>
  void operator()(E&) {}
};

}  // namespace

void tratar_evento_da_janela(Aplicativo& app, EventoDaJanela evento) { std::visit(Tratador{app}, evento); }

}  // namespace qor::app
