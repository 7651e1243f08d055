#include "qor-app/tela/papel_da_janela.hpp"

#include "qor-app/janela/ajudantes.hpp"
#include "qor-app/tela/aplicativo.hpp"

namespace qor::app {

namespace {

class JanelaDoAplicativo : public AplicacaoDaJanela {
 public:
  explicit JanelaDoAplicativo(LigacoesDaJanela ligacoes) : app_(Aplicativo::novo(std::move(ligacoes))) {}

  void quadro(Quadro& q) override {
    if (app_.alca_da_janela->load() == 0) app_.alca_da_janela->store(q.janela_x11);
    app_.atualizar(q);
  }

 private:
  Aplicativo app_;
};

}  // namespace

int rodar_papel_da_janela() {
  // The window loop's ends of these channels belong to the loop; until it
  // runs here they are dropped, and the window's sends fail without waiting.
  auto [emissor_de_eventos, eventos] = criar_canal_entre_threads<EventoDaJanela>();
  auto [comandos, receptor_de_comandos] = criar_canal_entre_threads<ComandoDaJanela>();
  LigacoesDaJanela ligacoes;
  ligacoes.eventos = std::move(eventos);
  ligacoes.comandos = std::move(comandos);

  OpcoesDaJanela opcoes;
  Icone icone = icone_da_janela();
  opcoes.lado_do_icone = static_cast<int>(icone.largura);
  opcoes.icone_rgba = std::move(icone.rgba);
  return rodar_janela(opcoes, [&] { return std::make_unique<JanelaDoAplicativo>(std::move(ligacoes)); });
}

}  // namespace qor::app
