// Viewer tabs: one task per target machine running the viewer's session
// supervisor; opening the same machine again replaces its task.
#include <utility>

#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/laco/estado_do_laco.hpp"
#include "qor-viewer/sessao/supervisionar_sessao.hpp"

namespace qor::app::laco {

namespace {

// Counts a running supervisor from its first step to its end, a
// cancellation included.
struct ViewerAtivo {
  ViewerAtivo() { viewers_ativos.fetch_add(1); }
  ~ViewerAtivo() { viewers_ativos.fetch_sub(1); }
  ViewerAtivo(const ViewerAtivo&) = delete;
  ViewerAtivo& operator=(const ViewerAtivo&) = delete;
};

boost::asio::awaitable<void> supervisionar_a_aba(DadosDaAba d) {
  std::string url = std::move(d.aba.servidor);
  std::string senha = d.aba.senha.texto();
  std::optional<proto::SegredoPake> segredo;
  if (d.aba.segredo) segredo.emplace(std::move(*d.aba.segredo));
  // Every argument named: g++ 12 destroys a temporary coroutine argument twice.
  viewer::AjustesDoSupervisor ajustes;
  // Its result is the tab's business: the session reported it there.
  (void)co_await viewer::supervisionar_sessao(std::move(url), d.aba.peer, std::move(senha), std::move(segredo),
                                              std::move(d.certificado), std::move(d.chave),
                                              std::move(d.pasta_de_arquivos), std::move(d.aba.mudo),
                                              std::move(d.aba.eventos), std::move(d.aba.entrada),
                                              std::move(d.aba.comandos), std::move(ajustes));
}

boost::asio::awaitable<void> tarefa_de_viewer(SupervisionarSessao supervisionar, DadosDaAba dados) {
  ViewerAtivo ativo;
  if (supervisionar)
    co_await supervisionar(std::move(dados));
  else
    co_await supervisionar_a_aba(std::move(dados));
}

}  // namespace

void Laco::abrir_conexao_de_viewer(comando_da_janela::AbrirSessao aba) {
  std::uint32_t alvo = aba.peer.valor();
  if (auto antiga = tarefas_de_viewer_.find(alvo); antiga != tarefas_de_viewer_.end()) {
    antiga->second.cancelar();
    tarefas_de_viewer_.erase(antiga);
  }
  DadosDaAba dados{std::move(aba), std::nullopt, std::nullopt, std::nullopt};
  dados.chave = chave_guardada();
  dados.certificado = ler_cert_confiado();
  dados.pasta_de_arquivos = ler_pasta_de_arquivos();
  if (!dados.pasta_de_arquivos) dados.pasta_de_arquivos = pasta_de_downloads();
  auto corpo = tarefa_de_viewer(a_.servicos.supervisionar, std::move(dados));
  tarefas_de_viewer_[alvo] = Tarefa::iniciar(executor_, std::move(corpo), "tarefa de viewer");
}

}  // namespace qor::app::laco
