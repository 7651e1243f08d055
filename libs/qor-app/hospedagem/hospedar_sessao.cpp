#include "qor-app/hospedagem/hospedar_sessao.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "qor-app/armazenamento/ajustes_do_usuario.hpp"
#include "qor-app/janela/formatacao.hpp"
#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"
#include "qor-host/captura/telas.hpp"
#include "qor-host/sessao/preset_de_qualidade.hpp"
#include "qor-session/auditoria.hpp"

namespace qor::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAlvo = "qorbridge";
constexpr std::size_t kLimiteDoClipboard = 3145728;
constexpr auto kIdadeDeUmaGravacaoVelha = std::chrono::seconds(2592000);

AjustesDoHost estreitar(AjustesDoHost a, const std::optional<proto::Politicas>& politicas) {
  if (!politicas) return a;
  if (politicas->somente_visualizacao) a.somente_visualizacao = true;
  if (politicas->proibir_arquivos) {
    a.aceitar_arquivos = false;
    a.permitir_navegacao = false;
  }
  if (politicas->proibir_clipboard) {
    a.clipboard_host_para_viewer = false;
    a.clipboard_viewer_para_host = false;
  }
  if (politicas->proibir_audio) a.transmitir_audio = false;
  return a;
}

session::ModoClipboard modo(bool ligado) {
  return ligado ? session::ModoClipboard::automatico : session::ModoClipboard::desligado;
}

// QOR_GRAVAR, when it holds valid text (even empty).
std::optional<std::string> gravar_do_ambiente() {
  const char* v = std::getenv("QOR_GRAVAR");
  if (v == nullptr || unicode::utf8_com_substituicao(v) != v) return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> arquivo_de_gravacao(const AjustesDoHost& a, proto::PeerId viewer,
                                            std::chrono::system_clock::time_point agora) {
  if (auto caminho = gravar_do_ambiente()) return fs::path(*caminho);
  if (!a.gravar) return std::nullopt;
  auto pasta = pasta_de_gravacoes();
  if (!pasta) return std::nullopt;
  std::error_code ec;
  fs::create_directories(*pasta, ec);
  apagar_gravacoes_antigas(*pasta);
  auto t = session::segundos_unix(agora);
  return *pasta / ("sessao-" + carimbo_de_data(t) + "-" + viewer.para_texto() + ".ivf");
}

}  // namespace

std::expected<SessaoHospedada, std::string> hospedar_sessao(const MeiosDaHospedagem& meios,
                                                             PedidoAceito pedido,
                                                             const transport::Sinalizacao& sinalizacao,
                                                             const AjustesCompartilhados& ajustes_compartilhados,
                                                             const CredencialDoHost& credencial,
                                                             std::shared_ptr<host::TrilhaCompartilhada> auditoria) {
  const proto::SessionId sessao{pedido.sessao};
  auto ajustes = estreitar(ajustes_compartilhados.copia(), pedido.politicas);

  // The secret comes before the answer: a refusal must reach the server as a
  // refusal, never after an acceptance.
  auto copia = credencial.copia();
  if (!copia && pedido.aprovacao != Aprovacao::PelaPessoa) {
    (void)sinalizacao.responder(sessao, false);
    return std::unexpected(std::string(kErroSemSenhaSemPessoa));
  }

  auto tela = meios.geometria ? meios.geometria() : host::geometria_da_tela_capturada();
  if (!tela) {
    (void)sinalizacao.responder(sessao, false);
    return std::unexpected("não foi possível compartilhar a tela: " + tela.error().texto());
  }
  (void)sinalizacao.responder(sessao, true);

  // The copy's bytes are zeroed when it goes; the secret moves into the
  // session.
  auto segredo = copia ? auth::FonteDoSegredo::segredo(std::move(copia->segredo)) : auth::FonteDoSegredo::sem_senha();

  bool tem_rendezvous = sinalizacao.rendezvous.has_value() || sinalizacao.rendezvous_v6.has_value();
  bool usar_quic = tem_rendezvous && std::ranges::find(pedido.transportes, proto::TransportKind::Quic) !=
                                         pedido.transportes.end();
  QOR_LOG_INFO(kAlvo, "transporte negociado (app)", log::campo("usar_quic", usar_quic));

  std::optional<Remetente<std::string>> chat;
  std::optional<Remetente<host::ComandoDeTransferencia>> arquivos;
  host::PedidosDaJanela pedidos;
  if (pedido.eventos) {
    auto [chat_tx, chat_rx] = criar_canal<std::string>(meios.executor, {.mensagens = host::kCapacidadeDoChatDaJanela});
    auto [cmd_tx, cmd_rx] = criar_canal<host::ComandoDeTransferencia>(
        meios.executor, {.mensagens = host::kCapacidadeDosComandosDaJanela});
    chat = std::move(chat_tx);
    arquivos = std::move(cmd_tx);
    pedidos = host::PedidosDaJanela{std::move(chat_rx), std::move(cmd_rx)};
  }

  auto preset = host::valores_do_preset(ajustes.qualidade);
  auto agora = meios.agora ? meios.agora() : std::chrono::system_clock::now();

  host::ParametrosDaSessao p{
      .tela = std::move(*tela),
      .codecs = {pedido.codecs.begin(), pedido.codecs.end()},
      .dir_downloads = ajustes.aceitar_arquivos ? pasta_de_arquivos() : std::nullopt,
      .gravar = arquivo_de_gravacao(ajustes, pedido.viewer, agora),
      .limite_de_inatividade = ajustes.ocioso_minutos == 0
                                   ? std::nullopt
                                   : std::optional(std::chrono::seconds(std::uint64_t{ajustes.ocioso_minutos} * 60)),
      .segredo = std::move(segredo),
      .config_clipboard = {.host_para_viewer = modo(ajustes.clipboard_host_para_viewer),
                           .viewer_para_host = modo(ajustes.clipboard_viewer_para_host),
                           .limite_bytes = kLimiteDoClipboard},
      .trilha = std::move(auditoria),
      .id_da_sessao = pedido.sessao,
      .eventos = std::move(pedido.eventos),
      .pedidos_da_janela = std::move(pedidos),
      .meu_id = sinalizacao.assigned_id,
      .viewer = pedido.viewer,
      .fps = preset.fps,
      .bitrate = preset.bitrate,
      .bitrate_maximo = preset.bitrate_maximo,
      .permitir_navegacao = ajustes.permitir_navegacao,
      .tentar_quic = usar_quic,
      .somente_visualizacao = ajustes.somente_visualizacao,
      .compartilhar_audio = ajustes.transmitir_audio,
  };

  auto [relay_tx, relay_rx] = criar_canal<proto::RelayPayload>(meios.executor);
  transport::Sinalizacao clone = sinalizacao;
  auto corpo = meios.iniciar(std::move(p), std::move(clone), std::move(relay_rx));
  return SessaoHospedada{
      .relay = std::move(relay_tx),
      .tarefa = TarefaDaSessao::iniciar(meios.executor, std::move(corpo)),
      .sessao = pedido.sessao,
      .chat = std::move(chat),
      .arquivos = std::move(arquivos),
  };
}

Caminho pasta_de_gravacoes() {
  if (auto videos = pasta_de_videos()) return *videos / "qorbridge";
  if (auto arquivos = pasta_de_arquivos()) return *arquivos / "qorbridge";
  return std::nullopt;
}

void apagar_gravacoes_antigas(const fs::path& pasta) {
  std::error_code ec;
  fs::directory_iterator it(pasta, ec);
  if (ec) return;
  std::uint64_t apagadas = 0;
  const auto agora = fs::file_time_type::clock::now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entrada = *it;
    auto nome = entrada.path().filename().string();
    if (nome.size() < 7 || !nome.starts_with("sessao-") || unicode::utf8_com_substituicao(nome) != nome) continue;
    auto ponto = nome.rfind('.');
    if (ponto == std::string::npos) continue;
    auto extensao = std::string_view(nome).substr(ponto + 1);
    if (extensao != "ivf" && extensao != "264" && extensao != "h264") continue;
    std::error_code e;
    if (entrada.is_directory(e)) continue;
    auto modificado = entrada.last_write_time(e);
    if (e || modificado > agora) continue;
    if (agora - modificado <= kIdadeDeUmaGravacaoVelha) continue;
    if (fs::remove(entrada.path(), e) && !e) ++apagadas;
  }
  if (apagadas > 0)
    QOR_LOG_INFO(kAlvo, "gravações antigas removidas", log::campo("apagadas", apagadas), log::campo("dias", 30));
}

}  // namespace qor::app
