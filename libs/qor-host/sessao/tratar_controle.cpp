#include "qor-host/sessao/tratar_controle.hpp"

#include <algorithm>
#include <iostream>

#include "qor-base/log.hpp"
#include "qor-base/texto.hpp"
#include "qor-host/sessao/enviar_controle.hpp"
#include "qor-host/sessao/listagem_de_pasta.hpp"
#include "qor-host/sessao/registro_da_sessao.hpp"
#include "qor-host/texto_do_sistema.hpp"
#include "qor-input/teclas.hpp"
#include "qor-proto/depuracao.hpp"

namespace qor::host {

namespace {

constexpr std::string_view kAlvo = "qor_host::sessao";
constexpr std::size_t kMaisReenvios = 256;
constexpr std::string_view kSomenteVisualizacao = "esta sessão é apenas de visualização";
constexpr std::string_view kNavegacaoDesligada = "navegação de arquivos desligada neste host";
constexpr std::string_view kPoliticaDoSas =
    "o Windows bloqueou o Ctrl+Alt+Del remoto. Na máquina acessada, um administrador precisa habilitar a política: "
    "reg add \"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\" /v SoftwareSASGeneration /t "
    "REG_DWORD /d 3 /f";

using Resultado = std::expected<void, ErroDoHost>;
using control::Controle;

control::Controle aviso(std::string_view texto) { return Controle{Controle::Aviso{std::string(texto)}}; }

// The reply's own failure ends the handling; a dropped reply does not.
// Taken by reference: a temporary argument lives through the caller's await.
boost::asio::awaitable<Resultado> responder(transport::CanalDeControle& canal, control::Controle&& c) {
  auto r = co_await enviar_controle_ao_viewer(canal, c);
  if (!r) co_return std::unexpected(std::move(r.error()));
  co_return Resultado{};
}

std::string_view variante_da_entrada(const proto::InputEvent& e) {
  struct V {
    std::string_view operator()(const proto::InputEvent::MouseMove&) const { return "mouse-move"; }
    std::string_view operator()(const proto::InputEvent::MouseButton&) const { return "mouse-botao"; }
    std::string_view operator()(const proto::InputEvent::Scroll&) const { return "scroll"; }
    std::string_view operator()(const proto::InputEvent::Key&) const { return "tecla"; }
    std::string_view operator()(const proto::InputEvent::Text&) const { return "texto"; }
    std::string_view operator()(const proto::InputEvent::MouseMoveRelativo&) const { return "outro"; }
    std::string_view operator()(const proto::InputEvent::ReleaseAll&) const { return "outro"; }
  };
  return std::visit(V{}, e.v);
}

control::TransferId id_de(const control::Mensagem& m) {
  return std::visit([](const auto& x) { return x.id; }, m.v);
}

void auditar(const ParametrosDaSessao& p, session::AcaoAuditada acao) { registrar_evento_da_sessao(p, acao); }

session::AcaoAuditada transferiu(std::string nome, std::uint64_t bytes, session::Direcao d) {
  return session::AcaoAuditada{session::AcaoAuditada::TransferiuArquivo{std::move(nome), bytes, d}};
}

boost::asio::awaitable<Resultado> tratar_entrada(proto::InputEvent& evento, PartesDaSessao& s) {
  if (!s.entrada) co_return Resultado{};
  if (!s.primeira_entrada) {
    s.primeira_entrada = true;
    auditar(s.parametros, session::AcaoAuditada{session::AcaoAuditada::Controlou{}});
  }
  QOR_LOG_DEBUG(kAlvo, "entrada recebida do viewer", log::campo("variante", variante_da_entrada(evento)));
  if (auto* k = std::get_if<proto::InputEvent::Key>(&evento.v)) {
    if (input::tecla_pode_ir_ao_log(k->key))
      QOR_LOG_DEBUG(kAlvo, "tecla recebida do viewer", log::campo("key", proto::nome(k->key)),
                    log::campo("pressed", k->pressed));
    else
      QOR_LOG_DEBUG(kAlvo, "tecla de texto recebida do viewer (não registrada)", log::campo("pressed", k->pressed));
  }
  if (std::holds_alternative<proto::InputEvent::Text>(evento.v) && !s.entrada->digita_texto()) {
    QOR_LOG_WARN(kAlvo, "colar texto recusado: o backend de entrada não digita texto literal");
    auto resposta = aviso("a máquina acessada não aceita colar texto (sessão Wayland). Digite "
                                               "normalmente — o teclado funciona.");
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  if (!s.entrada->injetar(std::move(evento))) {
    QOR_LOG_ERROR(kAlvo, "a thread de entrada morreu; encerrando a sessão");
    co_return std::unexpected(ErroDoHost{ErroDoHost::EncerradaPeloOutroLado{}});
  }
  co_return Resultado{};
}

boost::asio::awaitable<Resultado> tratar_ctrl_alt_del(PartesDaSessao& s) {
  if (s.parametros.somente_visualizacao) {
    QOR_LOG_WARN(kAlvo, "Ctrl+Alt+Del recusado: sessão é somente visualização");
    auto resposta = aviso(kSomenteVisualizacao);
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  const bool disparou = s.entrada && s.entrada->ctrl_alt_del(s.atencao);
  QOR_LOG_INFO(kAlvo, "Ctrl+Alt+Del (SAS) solicitado pelo viewer", log::campo("disparou", disparou));
  if (!disparou) {
    auto resposta = aviso(kPoliticaDoSas);
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  co_return Resultado{};
}

boost::asio::awaitable<Resultado> tratar_bloqueio(PartesDaSessao& s) {
  if (s.parametros.somente_visualizacao) {
    QOR_LOG_WARN(kAlvo, "bloqueio de tela recusado: sessão é somente visualização");
    auto resposta = aviso(kSomenteVisualizacao);
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  const bool ok = s.atencao.bloquear_tela();
  QOR_LOG_INFO(kAlvo, "bloqueio da tela do host solicitado pelo viewer", log::campo("ok", ok));
  co_return Resultado{};
}

// Changing the host's display is control, which a view-only session withholds.
boost::asio::awaitable<Resultado> tratar_resolucao(Controle::AjustarResolucao pedido, PartesDaSessao& s) {
  if (s.parametros.somente_visualizacao) {
    QOR_LOG_WARN(kAlvo, "ajuste de resolução recusado: sessão é somente visualização");
    auto resposta = aviso(kSomenteVisualizacao);
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  const auto modo = pedido.largura != 0 && pedido.altura != 0
                        ? ajustar_resolucao(s.exibicao, s.modo_original, pedido.largura, pedido.altura)
                        : restaurar_resolucao(s.exibicao, s.modo_original);
  if (modo) {
    QOR_LOG_INFO(kAlvo, "resolução ajustada a pedido do viewer", log::campo("largura", modo->largura),
                 log::campo("altura", modo->altura));
    s.video.trocar_tela(s.tela_atual);
  } else {
    QOR_LOG_INFO(kAlvo, "não foi possível ajustar a resolução; seguindo com a atual",
                 log::campo("largura", pedido.largura), log::campo("altura", pedido.altura));
  }
  co_return Resultado{};
}

boost::asio::awaitable<Resultado> tratar_listagem(const std::string& caminho, PartesDaSessao& s) {
  if (!s.parametros.permitir_navegacao) {
    auto resposta = Controle{Controle::ErroFs{caminho, std::string(kNavegacaoDesligada)}};
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  auditar(s.parametros, transferiu("listagem: " + (caminho.empty() ? std::string("(padrão)") : caminho), 0,
                                   session::Direcao::enviado));
  auto resposta = listar_pasta_para_o_viewer(caminho);
  auto r = co_await responder(s.canal, std::move(resposta));
  co_return r;
}

boost::asio::awaitable<Resultado> tratar_download(const std::string& caminho, PartesDaSessao& s) {
  if (!s.parametros.permitir_navegacao) {
    auto resposta = Controle{Controle::ErroFs{caminho, std::string(kNavegacaoDesligada)}};
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  auto oferta = s.download_ativo.iniciar_download(std::filesystem::path(caminho));
  if (!oferta) {
    auto resposta = Controle{Controle::ErroFs{caminho, std::move(oferta.error())}};
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  const auto* o = std::get_if<control::Mensagem::Oferta>(&oferta->v);
  auditar(s.parametros, transferiu(caminho, o ? o->tamanho : 0, session::Direcao::enviado));
  auto resposta = Controle{Controle::Arquivo{std::move(*oferta)}};
  auto r = co_await responder(s.canal, std::move(resposta));
  co_return r;
}

boost::asio::awaitable<Resultado> tratar_clipboard(const control::ClipboardMensagem& mensagem, PartesDaSessao& s) {
  auto aplicado = s.clipboard.aplicar_do_viewer(mensagem);
  if (!aplicado) {
    auto resposta = aviso("área de transferência recusada pelo host: " + aplicado.error().texto());
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  if (*aplicado) {
    QOR_LOG_INFO(kAlvo, "clipboard do viewer aplicado no host", log::campo("tipo", (*aplicado)->tipo),
                 log::campo("bytes", (*aplicado)->tamanho));
    auditar(s.parametros, session::AcaoAuditada{session::AcaoAuditada::Clipboard{
                              (*aplicado)->tipo, (*aplicado)->tamanho, session::Direcao::recebido}});
  } else {
    QOR_LOG_DEBUG(kAlvo, "clipboard do viewer ignorado (eco ou repetição)");
  }
  co_return Resultado{};
}

bool vai_ao_download(const control::Mensagem& m, const DownloadDoHost& d) {
  if (std::holds_alternative<control::Mensagem::Aceite>(m.v) || std::holds_alternative<control::Mensagem::Recusa>(m.v) ||
      std::holds_alternative<control::Mensagem::Concluida>(m.v))
    return true;
  if (std::holds_alternative<control::Mensagem::Cancelamento>(m.v) || std::holds_alternative<control::Mensagem::Erro>(m.v))
    return d.id() == id_de(m);
  return false;
}

void tratar_resposta_do_download(const control::Mensagem& m, PartesDaSessao& s) {
  const auto id = id_de(m);
  auto resultado = s.download_ativo.tratar_resposta_do_download(m);
  if (!resultado) return;
  if (auto* ok = std::get_if<DownloadConcluido>(&*resultado)) {
    QOR_LOG_INFO(kAlvo, "download entregue e conferido pelo viewer", log::campo("nome", ok->nome),
                 log::campo("bytes", ok->tamanho));
    enviar_evento_a_janela(s.parametros, EventoDaSessao{EventoDaSessao::Fim{id, ok->nome + " entregue"}});
  } else if (auto* falhou = std::get_if<DownloadFalhou>(&*resultado)) {
    QOR_LOG_WARN(kAlvo, "download não concluído", log::campo("erro", falhou->texto));
    enviar_evento_a_janela(s.parametros, EventoDaSessao{EventoDaSessao::Fim{id, falhou->texto}});
  }
}

boost::asio::awaitable<Resultado> tratar_arquivo(control::Mensagem& m, PartesDaSessao& s) {
  if (vai_ao_download(m, s.download_ativo)) {
    tratar_resposta_do_download(m, s);
    co_return Resultado{};
  }
  const auto id = id_de(m);
  if (!s.recepcoes) {
    control::Mensagem recusa{control::Mensagem::Recusa{id, control::MotivoRecusa{control::MotivoRecusa::Rejeitada{}}}};
    auto resposta = Controle{Controle::Arquivo{std::move(recusa)}};
    auto r = co_await responder(s.canal, std::move(resposta));
    if (!r) co_return r;
    auto segunda = aviso("transferência de arquivos desligada neste host (falta --dir-downloads)");
    auto r2 = co_await responder(s.canal, std::move(segunda));
    co_return r2;
  }
  auto saida = s.recepcoes->receber(m, std::chrono::steady_clock::now());
  if (saida.relato) s.clipboard_de_arquivos.relatar(*saida.relato);
  if (!saida.grupo_pronto) {
    if (saida.andamento && !saida.andamento->do_ctrl_c)
      enviar_evento_a_janela(s.parametros,
                             EventoDaSessao{EventoDaSessao::Progresso{saida.andamento->nome, id, saida.andamento->tamanho,
                                                                      saida.andamento->feitos, true}});
    else if (!saida.andamento)
      enviar_evento_a_janela(
          s.parametros,
          EventoDaSessao{EventoDaSessao::Fim{id, saida.gravado ? std::string() : std::string("transferência não concluída")}});
  } else {
    auto n = s.clipboard.publicar_arquivos_do_ctrl_c(*saida.grupo_pronto);
    if (!n) {
      QOR_LOG_WARN(kAlvo, "não consegui pôr os arquivos no clipboard", log::campo("erro", n.error().texto()));
    } else if (*n > 0) {
      QOR_LOG_INFO(kAlvo, "Ctrl+C do viewer disponível para colar nesta máquina", log::campo("n", *n));
      auditar(s.parametros, session::AcaoAuditada{session::AcaoAuditada::Clipboard{"arquivos (Ctrl+C)", 0,
                                                                                   session::Direcao::recebido}});
    }
  }
  if (saida.gravado) {
    std::optional<std::string> nome;
    if (saida.gravado->caminho.has_filename()) nome = saida.gravado->caminho.filename().string();
    auditar(s.parametros,
            transferiu(nome_como_texto(nome).value_or(""), saida.gravado->bytes, session::Direcao::recebido));
  }
  if (saida.resposta) {
    auto resposta = Controle{Controle::Arquivo{std::move(*saida.resposta)}};
    auto r = co_await responder(s.canal, std::move(resposta));
    co_return r;
  }
  co_return Resultado{};
}

void tratar_chat(const std::string& texto, PartesDaSessao& s) {
  enviar_evento_a_janela(s.parametros, EventoDaSessao{EventoDaSessao::Chat{texto}});
  // Peer text reaches a terminal only with its control characters escaped.
  auto seguro = entre_aspas(texto);
  if (seguro.size() >= 2 && seguro.front() == '"' && seguro.back() == '"') seguro = seguro.substr(1, seguro.size() - 2);
  std::ostream& out = s.saida ? *s.saida : std::cout;
  out << "[viewer] " << seguro << '\n' << std::flush;
}

}  // namespace

boost::asio::awaitable<std::expected<void, ErroDoHost>> tratar_controle_do_viewer(control::Controle&& mensagem,
                                                                                  PartesDaSessao s) {
  auto& v = mensagem.v;
  if (auto* e = std::get_if<Controle::Entrada>(&v)) {
    auto r = co_await tratar_entrada(e->evento, s);
    co_return r;
  }
  if (std::holds_alternative<Controle::PedirKeyframe>(v)) {
    s.video.pedir_keyframe();
    co_return Resultado{};
  }
  if (auto* n = std::get_if<Controle::Nack>(&v)) {
    const auto pedidos = std::min(n->fragmentos.size(), kMaisReenvios);
    const auto reenviados =
        s.envio_de_video.reenviar(n->frame_id, std::span<const std::uint16_t>(n->fragmentos.data(), pedidos));
    QOR_LOG_DEBUG(kAlvo, "reenvio pedido pelo viewer", log::campo("frame_id", n->frame_id),
                  log::campo("pedidos", pedidos), log::campo("reenviados", reenviados));
    co_return Resultado{};
  }
  if (auto* r = std::get_if<Controle::Redimensionou>(&v)) {
    if (s.entrada) s.entrada->tamanho_do_viewer(r->largura, r->altura);
    co_return Resultado{};
  }
  if (std::holds_alternative<Controle::CtrlAltDel>(v)) {
    auto r = co_await tratar_ctrl_alt_del(s);
    co_return r;
  }
  if (std::holds_alternative<Controle::BloquearTela>(v)) {
    auto r = co_await tratar_bloqueio(s);
    co_return r;
  }
  if (auto* q = std::get_if<Controle::Qualidade>(&v)) {
    const auto pedido = q->max_kbps;
    const auto teto = s.parametros.bitrate_maximo;
    if (teto < pedido)
      QOR_LOG_INFO(kAlvo, "pedido de qualidade limitado pelo teto do host", log::campo("pedido", pedido),
                   log::campo("teto", teto));
    s.video.max_bitrate(std::min(pedido, teto));
    co_return Resultado{};
  }
  if (auto* t = std::get_if<Controle::TetoDeQuadros>(&v)) {
    QOR_LOG_INFO(kAlvo, "teto de quadros pedido pelo viewer", log::campo("fps", t->fps));
    s.video.max_fps(t->fps);
    co_return Resultado{};
  }
  if (auto* t = std::get_if<Controle::SelecionarTela>(&v)) {
    s.tela_atual = t->id;
    s.video.trocar_tela(t->id);
    co_return Resultado{};
  }
  if (auto* a = std::get_if<Controle::AjustarResolucao>(&v)) {
    auto pedido = *a;
    auto r = co_await tratar_resolucao(pedido, s);
    co_return r;
  }
  if (auto* l = std::get_if<Controle::ListarDiretorio>(&v)) {
    auto r = co_await tratar_listagem(l->caminho, s);
    co_return r;
  }
  if (auto* b = std::get_if<Controle::BaixarArquivo>(&v)) {
    auto r = co_await tratar_download(b->caminho, s);
    co_return r;
  }
  if (auto* c = std::get_if<Controle::Clipboard>(&v)) {
    auto r = co_await tratar_clipboard(c->mensagem, s);
    co_return r;
  }
  if (auto* a = std::get_if<Controle::Arquivo>(&v)) {
    auto r = co_await tratar_arquivo(a->mensagem, s);
    co_return r;
  }
  if (auto* o = std::get_if<Controle::ClipboardArquivosOferta>(&v)) {
    if (s.parametros.config_clipboard.viewer_para_host != session::ModoClipboard::desligado) {
      QOR_LOG_INFO(kAlvo, "viewer copiou arquivos; anunciando", log::campo("grupo", o->grupo),
                   log::campo("n", o->arquivos.size()));
      s.clipboard_de_arquivos.anunciar_arquivos_do_viewer(o->grupo, std::move(o->arquivos));
    } else {
      QOR_LOG_INFO(kAlvo,
                   "oferta de arquivos ignorada: a política não deixa o viewer escrever no clipboard desta máquina",
                   log::campo("grupo", o->grupo));
    }
    co_return Resultado{};
  }
  if (auto* c = std::get_if<Controle::Chat>(&v)) {
    tratar_chat(c->texto, s);
    co_return Resultado{};
  }
  std::string texto;
  proto::depurar(texto, mensagem);
  QOR_LOG_WARN(kAlvo, "variante host → viewer escapou da checagem de direção", log::campo_bruto("outra", texto));
  co_return Resultado{};
}

}  // namespace qor::host
