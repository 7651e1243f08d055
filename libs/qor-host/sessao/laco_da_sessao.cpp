#include "qor-host/sessao/laco_da_sessao.hpp"

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qor-base/base64.hpp"
#include "qor-base/intervalo.hpp"
#include "qor-base/log.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-host/captura/cursor.hpp"
#include "qor-host/resolucao/modo_de_video.hpp"
#include "qor-host/sessao/clipboard_de_arquivos_da_sessao.hpp"
#include "qor-host/sessao/decisoes_de_transferencia.hpp"
#include "qor-host/sessao/enviar_controle.hpp"
#include "qor-host/sessao/enviar_quadros.hpp"
#include "qor-host/sessao/fora_do_runtime.hpp"
#include "qor-host/sessao/leitor_do_console.hpp"
#include "qor-host/sessao/registro_da_sessao.hpp"
#include "qor-proto/depuracao.hpp"

namespace qor::host {

// The loop's events, outside an anonymous namespace: they instantiate the
// channel's coroutine members.
namespace laco {

struct MensagemDoViewer {
  std::optional<std::vector<std::uint8_t>> bytes;  // none: the channel ended
};
struct FimDoEnvio {};
struct Audio {
  std::optional<QuadroDeAudio> quadro;
};
struct Chat {
  std::optional<std::string> linha;
};
struct PedidoVirtual {
  PedidoDeConteudo pedido;
};
struct Transferencia {
  std::optional<ComandoDeTransferencia> comando;
};
enum class Prazo : std::uint8_t { Silencio, Aviso, Fim };
struct Vencimento {
  Prazo prazo = Prazo::Silencio;
  transport::RelogioDeEspera::Instante em;
};
struct Rede {
  std::optional<transport::EventoDeRede> evento;
};
struct Nitidez {
  std::vector<std::uint8_t> pacote;
};
struct Geometria {
  proto::GeometriaDaTela tela;
};
struct TiqueDoCursor {};
struct TiqueDoClipboard {};

using Evento = std::variant<MensagemDoViewer, FimDoEnvio, Audio, Chat, PedidoVirtual, Transferencia, Vencimento, Rede,
                            Nitidez, Geometria, TiqueDoCursor, TiqueDoClipboard>;

}  // namespace laco

namespace {

namespace net = boost::asio;
using laco::Evento;
using Instante = transport::RelogioDeEspera::Instante;
using Resultado = std::expected<void, ErroDoHost>;
using control::Controle;
constexpr std::string_view kAlvo = "qor_host::sessao";

// Sources: each pushes into the loop's channel and ends when its own source
// ends (after delivering that end, when the loop wants it) or the loop is gone.

net::awaitable<void> ler_controle(std::shared_ptr<transport::CanalDeControle> canal, Remetente<Evento> eventos) {
  for (;;) {
    auto m = co_await canal->receber();
    const bool fim = !m;
    Evento e{laco::MensagemDoViewer{std::move(m)}};
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue || fim) co_return;
  }
}

net::awaitable<void> avisar_fim_do_envio(std::shared_ptr<transport::EnvioDeVideo> envio,
                                         Receptor<QuadroDaCaptura> quadros, Remetente<Evento> eventos) {
  co_await enviar_quadros(std::move(envio), std::move(quadros));
  Evento e{laco::FimDoEnvio{}};
  co_await eventos.enviar(std::move(e));
}

net::awaitable<void> encaminhar_audio(Receptor<QuadroDeAudio> origem, Remetente<Evento> eventos) {
  for (;;) {
    auto v = co_await origem.receber();
    const bool fim = !v;
    Evento e{laco::Audio{std::move(v)}};
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue || fim) co_return;
  }
}

net::awaitable<void> encaminhar_chat(Receptor<std::string>& origem, Remetente<Evento> eventos) {
  for (;;) {
    auto v = co_await origem.receber();
    const bool fim = !v;
    Evento e{laco::Chat{std::move(v)}};
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue || fim) co_return;
  }
}

net::awaitable<void> encaminhar_chat_da_janela(Receptor<std::string> origem, Remetente<Evento> eventos) {
  co_await encaminhar_chat(origem, std::move(eventos));
}

// The console reader stays the loop's; its lines are borrowed.
net::awaitable<void> encaminhar_chat_do_console(std::shared_ptr<LeitorDoConsole> leitor, Remetente<Evento> eventos) {
  co_await encaminhar_chat(leitor->linhas(), std::move(eventos));
}

net::awaitable<void> encaminhar_pedidos(Receptor<PedidoDeConteudo> origem, Remetente<Evento> eventos) {
  while (auto v = co_await origem.receber()) {
    Evento e{laco::PedidoVirtual{*v}};
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue) co_return;
  }
}

net::awaitable<void> encaminhar_transferencias(Receptor<ComandoDeTransferencia> origem, Remetente<Evento> eventos) {
  for (;;) {
    auto v = co_await origem.receber();
    const bool fim = !v;
    Evento e{laco::Transferencia{std::move(v)}};
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue || fim) co_return;
  }
}

net::awaitable<void> encaminhar_rede(Receptor<transport::EventoDeRede> origem, Remetente<Evento> eventos) {
  for (;;) {
    auto v = co_await origem.receber();
    const bool fim = !v;
    Evento e{laco::Rede{std::move(v)}};
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue || fim) co_return;
  }
}

// An ended channel of passes or of screen changes asks nothing of the loop.
net::awaitable<void> encaminhar_nitidez(Receptor<std::vector<std::uint8_t>> origem, Remetente<Evento> eventos) {
  while (auto v = co_await origem.receber()) {
    Evento e{laco::Nitidez{std::move(*v)}};
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue) co_return;
  }
}

net::awaitable<void> encaminhar_geometrias(Receptor<proto::GeometriaDaTela> origem, Remetente<Evento> eventos) {
  while (auto v = co_await origem.receber()) {
    Evento e{laco::Geometria{std::move(*v)}};
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue) co_return;
  }
}

// While a tick waits in the loop's channel no other is queued: after a stall
// the loop reads the cursor or the clipboard once, not once per missed tick.
net::awaitable<void> tiquetaquear(std::chrono::milliseconds periodo, std::shared_ptr<std::atomic<bool>> pendente,
                                  Evento tique, Remetente<Evento> eventos) {
  Intervalo intervalo(co_await net::this_coro::executor, periodo);
  for (;;) {
    const bool seguiu = co_await intervalo.proximo();
    if (!seguiu) co_return;
    if (pendente->exchange(true)) continue;
    Evento e = tique;
    const bool entregue = co_await eventos.enviar(std::move(e));
    if (!entregue) co_return;
  }
}

net::awaitable<void> vencer_em(transport::RelogioDeEspera& relogio, Instante em, laco::Prazo prazo,
                               Remetente<Evento> eventos) {
  const auto agora = relogio.agora();
  if (em > agora) {
    const bool venceu = co_await relogio.dormir(em - agora);
    if (!venceu) co_return;
  }
  Evento e{laco::Vencimento{prazo, em}};
  co_await eventos.enviar(std::move(e));
}

// A deadline as the loop keeps it: its instant and the task that delivers it.
struct PrazoArmado {
  std::optional<Instante> em;
  Tarefa tarefa;
};

// The variants a viewer may send.
bool vem_do_viewer(const Controle& c) {
  return std::visit(
      [](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        return std::is_same_v<V, Controle::Entrada> || std::is_same_v<V, Controle::PedirKeyframe> ||
               std::is_same_v<V, Controle::Nack> || std::is_same_v<V, Controle::Redimensionou> ||
               std::is_same_v<V, Controle::CtrlAltDel> || std::is_same_v<V, Controle::BloquearTela> ||
               std::is_same_v<V, Controle::Qualidade> || std::is_same_v<V, Controle::TetoDeQuadros> ||
               std::is_same_v<V, Controle::SelecionarTela> || std::is_same_v<V, Controle::AjustarResolucao> ||
               std::is_same_v<V, Controle::ListarDiretorio> || std::is_same_v<V, Controle::BaixarArquivo> ||
               std::is_same_v<V, Controle::Clipboard> || std::is_same_v<V, Controle::Arquivo> ||
               std::is_same_v<V, Controle::ClipboardArquivosOferta> || std::is_same_v<V, Controle::Chat>;
      },
      c.v);
}

std::uint32_t u32_le(const std::vector<std::uint8_t>& b, std::size_t em) {
  return std::uint32_t{b[em]} | std::uint32_t{b[em + 1]} << 8 | std::uint32_t{b[em + 2]} << 16 |
         std::uint32_t{b[em + 3]} << 24;
}

std::string_view nome_do_codec(proto::CodecKind c) { return c == proto::CodecKind::H264 ? "H264" : "Vp8"; }

std::string texto_do_prazo_do_ajudante(std::string_view passo) {
  return fmt::format("o ajudante não respondeu à {} em {}s — provavelmente está atendendo outro cliente", passo,
                     kPrazoDoAjudante.count());
}

EventoDaSessao progresso(const Andamento& a) {
  return EventoDaSessao{EventoDaSessao::Progresso{a.nome, a.id, a.tamanho, a.feitos, false}};
}

using Apresentacao = std::expected<proto::Evento::Apresentado, std::string>;
using Abertura = std::expected<AjudanteAberto, std::string>;

net::awaitable<void> apresentar_ao_ajudante(std::shared_ptr<LigacaoComAjudante> ligacao,
                                            std::shared_ptr<std::optional<Apresentacao>> saida, Remetente<bool> pronto) {
  auto r = co_await ligacao->apresentar();
  saida->emplace(std::move(r));
  pronto.tentar_enviar(true);
}

net::awaitable<void> abrir_video_do_ajudante(std::shared_ptr<LigacaoComAjudante> ligacao, std::uint32_t fps,
                                             std::uint32_t kbps, std::shared_ptr<std::optional<Abertura>> saida,
                                             Remetente<bool> pronto) {
  auto r = co_await ligacao->abrir_video(fps, kbps);
  saida->emplace(std::move(r));
  pronto.tentar_enviar(true);
}

net::awaitable<void> expirar(transport::RelogioDeEspera& relogio, std::chrono::seconds limite, Remetente<bool> pronto) {
  const bool venceu = co_await relogio.dormir(limite);
  if (venceu) pronto.tentar_enviar(false);
}

// Whether `passo` (which says true when done) finished within the helper's
// limit on the session clock; a step that did not is cancelled.
net::awaitable<bool> dentro_do_prazo(transport::RelogioDeEspera& relogio,
                                     std::function<net::awaitable<void>(const Remetente<bool>&)> passo) {
  auto ex = co_await net::this_coro::executor;
  auto canal = criar_canal<bool>(ex, {.mensagens = 2});
  Tarefa tarefa = Tarefa::iniciar(ex, passo(canal.first), "passo do ajudante");
  Tarefa prazo = Tarefa::iniciar(ex, expirar(relogio, kPrazoDoAjudante, canal.first), "prazo do ajudante");
  auto r = co_await canal.second.receber();
  co_return r.value_or(false);
}

class SessaoDoHost {
 public:
  SessaoDoHost(ParametrosDaSessao& p, MeiosDaSessao& m, const AmbienteDaSessao& a, net::any_io_executor ex)
      : p_(p), m_(m), a_(a), ex_(std::move(ex)), relogio_(a.relogio_da_sessao()) {
    auto canal = criar_canal<Evento>(ex_, {.mensagens = kEventosNoLaco});
    tx_ = std::move(canal.first);
    rx_ = std::move(canal.second);
  }

  net::awaitable<Resultado> iniciar();
  net::awaitable<Resultado> servir();
  net::awaitable<void> encerrar(bool restaurar);

 private:
  void fonte(net::awaitable<void> corpo, std::string_view nome) { fontes_.push_back(Tarefa::iniciar(ex_, std::move(corpo), nome)); }
  net::awaitable<std::expected<EnvioAoViewer, ErroDoHost>> enviar(const Controle& c) {
    return enviar_controle_ao_viewer(*m_.canal, c);
  }
  net::awaitable<void> escolher_fonte_de_video();
  void abrir_entrada();
  void armar(PrazoArmado& prazo, laco::Prazo tipo, std::optional<Instante> em);
  void rearmar_prazos();
  // The wait of one iteration: the loop's channel alone, whose FIFO order is
  // the fairness. While a download is being sent it does not wait: one
  // queued event if there is one, so that a step of the download follows.
  net::awaitable<std::optional<Evento>> escolher_evento_do_host(bool baixando);
  net::awaitable<std::optional<Resultado>> tratar(Evento& e);
  net::awaitable<std::optional<Resultado>> tratar_mensagem(laco::MensagemDoViewer& m);
  net::awaitable<std::optional<Resultado>> tratar_transferencia(ComandoDeTransferencia& c);
  net::awaitable<std::optional<Resultado>> passo_do_download();
  net::awaitable<std::optional<Resultado>> tique_do_cursor();
  net::awaitable<std::optional<Resultado>> tique_do_clipboard();
  net::awaitable<std::optional<Resultado>> tratar_rede(laco::Rede& r);

  ParametrosDaSessao& p_;
  MeiosDaSessao& m_;
  const AmbienteDaSessao& a_;
  net::any_io_executor ex_;
  transport::RelogioDeEspera& relogio_;
  Remetente<Evento> tx_;
  Receptor<Evento> rx_;

  std::unique_ptr<video::Codificador> codificador_;
  std::optional<Remetente<proto::GeometriaDaTela>> geometrias_tx_;
  std::optional<Remetente<std::vector<std::uint8_t>>> nitidez_tx_;
  FonteDeVideo video_;
  std::optional<Remetente<proto::Pedido>> ajudante_;
  std::optional<input::CanalDeEntrada> entrada_;
  std::unique_ptr<capture::FonteCursor> cursor_;
  EstadoDoCursor estado_do_cursor_;
  std::optional<ClipboardDoHost> clipboard_;
  std::optional<ArquivosDoHost> recepcoes_;
  DownloadDoHost download_;
  std::optional<ClipboardDeArquivosDaSessao> clipboard_de_arquivos_;
  std::unique_ptr<Exibicao> exibicao_;
  std::optional<input::AtencaoSegura> atencao_;
  std::shared_ptr<LeitorDoConsole> console_;
  Tarefa envio_de_quadros_;
  std::vector<Tarefa> fontes_;
  std::shared_ptr<std::atomic<bool>> cursor_pendente_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> clipboard_pendente_ = std::make_shared<std::atomic<bool>>(false);
  PrazoArmado silencio_, aviso_, fim_;

  bool primeira_entrada_ = false;
  std::uint32_t tela_atual_ = 0;
  std::optional<ModoDeVideo> modo_original_;
  Instante ultima_atividade_{};
  Instante ultimo_sinal_{};
  std::optional<Instante> aviso_dado_em_;
  Instante ultimo_aviso_fora_de_direcao_{};
  std::uint64_t fora_de_direcao_ = 0;
  std::uint64_t leituras_do_cursor_ = 0;
  bool cursor_falhando_ = false;
  bool primeiro_audio_enviado_ = false;
  bool video_iniciado_ = false;
};

net::awaitable<void> SessaoDoHost::escolher_fonte_de_video() {
  const proto::CodecKind anunciado = codificador_->codec();
  std::string motivo;
  auto conexao = a_.conectar_ajudante();
  if (!conexao) {
    motivo = conexao.error();
  } else {
    std::shared_ptr<LigacaoComAjudante> ligacao = std::move(*conexao);
    auto apresentado = std::make_shared<std::optional<Apresentacao>>();
    // Named: a temporary handed to a coroutine by value is destroyed twice by g++ 12.
    std::function<net::awaitable<void>(const Remetente<bool>&)> apresentar =
        [ligacao, apresentado](const Remetente<bool>& pronto) {
          return apresentar_ao_ajudante(ligacao, apresentado, pronto);
        };
    const bool apresentou = co_await dentro_do_prazo(relogio_, std::move(apresentar));
    std::shared_ptr<std::optional<Abertura>> aberto;
    if (!apresentou) {
      motivo = texto_do_prazo_do_ajudante("apresentação");
    } else if (!**apresentado) {
      motivo = (*apresentado)->error();
    } else {
      aberto = std::make_shared<std::optional<Abertura>>();
      const std::uint32_t fps = p_.fps;
      const std::uint32_t kbps = p_.bitrate;
      std::function<net::awaitable<void>(const Remetente<bool>&)> abrir =
          [ligacao, fps, kbps, aberto](const Remetente<bool>& pronto) {
            return abrir_video_do_ajudante(ligacao, fps, kbps, aberto, pronto);
          };
      const bool abriu = co_await dentro_do_prazo(relogio_, std::move(abrir));
      if (!abriu) {
        motivo = texto_do_prazo_do_ajudante("abertura do vídeo");
        aberto.reset();
      } else if (!**aberto) {
        motivo = (*aberto)->error();
        aberto.reset();
      }
    }
    if (aberto) {
      AjudanteAberto ajudante = std::move(***aberto);
      const bool como_system = (**apresentado)->como_system;
      if (ajudante.video.codec != anunciado) {
        QOR_LOG_ERROR(kAlvo,
                      "o ajudante codifica num codec diferente do anunciado; usando a captura local. O serviço "
                      "provavelmente roda um binário antigo — reinicie o serviço do Qor Bridge.",
                      log::campo("do_ajudante", nome_do_codec(ajudante.video.codec)),
                      log::campo("daqui", nome_do_codec(anunciado)));
      } else {
        if (!como_system)
          QOR_LOG_WARN(kAlvo,
                       "o ajudante respondeu mas NÃO está como SYSTEM: a tela de bloqueio e o aviso do UAC vão "
                       "continuar fora de alcance");
        QOR_LOG_INFO(kAlvo, "captura e injeção pelo ajudante", log::campo("como_system", como_system));
        ajudante_ = ajudante.pedidos;
        video_ = FonteDeVideo::do_ajudante(ex_, std::move(ajudante.pedidos), std::move(ajudante.video),
                                           *std::exchange(geometrias_tx_, std::nullopt),
                                           *std::exchange(nitidez_tx_, std::nullopt));
        codificador_.reset();
        video_iniciado_ = true;
        co_return;
      }
    }
  }
  if (!motivo.empty()) QOR_LOG_INFO(kAlvo, "sem ajudante; captura e injeção locais", log::campo("motivo", motivo));
}

void SessaoDoHost::abrir_entrada() {
  const auto& t = p_.tela;
  if (p_.somente_visualizacao) return;
  auto aberta = ajudante_ ? input::CanalDeEntrada::pelo_ajudante(*ajudante_, t.largura, t.altura, t.x, t.y)
                          : a_.abrir_entrada(t.largura, t.altura, t.x, t.y);
  if (!aberta) {
    QOR_LOG_WARN(kAlvo, "sessão seguirá apenas com visualização", log::campo("erro", aberta.error().texto()));
    return;
  }
  entrada_.emplace(std::move(*aberta));
  if (!entrada_->injetar(proto::InputEvent{proto::InputEvent::ReleaseAll{}}))
    QOR_LOG_WARN(kAlvo, "a thread de entrada não aceitou a limpeza inicial");
}

net::awaitable<Resultado> SessaoDoHost::iniciar() {
  // 1. The video source's two channels.
  auto geometrias = criar_canal<proto::GeometriaDaTela>(ex_, {.mensagens = kGeometriasNoCanal});
  auto nitidez = criar_canal<std::vector<std::uint8_t>>(ex_, {.mensagens = kPassesNoCanal});
  geometrias_tx_ = std::move(geometrias.first);
  nitidez_tx_ = std::move(nitidez.first);

  // 2. The helper, else local capture.
  codificador_ = std::move(m_.codificador);
  co_await escolher_fonte_de_video();
  if (!video_iniciado_) {
    auto local = a_.iniciar_captura(ex_, std::move(codificador_), p_.fps, p_.bitrate,
                                    *std::exchange(geometrias_tx_, std::nullopt),
                                    *std::exchange(nitidez_tx_, std::nullopt), p_.gravar);
    if (!local) co_return std::unexpected(local.error());
    video_ = std::move(*local);
    video_iniciado_ = true;
  }

  // 3, 4.
  auto telas = enumerar_telas(a_.abrir_captura);
  tela_atual_ = telas.empty() ? 0 : telas.front().id;
  registrar_evento_da_sessao(p_, session::AcaoAuditada{session::AcaoAuditada::Visualizou{}});

  // 5. The frame sender.
  if (!video_.quadros)
    co_return std::unexpected(
        ErroDoHost{ErroDoHost::Captura{capture::ErroCaptura(capture::erro::Falha{"a fonte de vídeo não tem quadros"})}});
  Receptor<QuadroDaCaptura> quadros = std::move(*video_.quadros);
  video_.quadros.reset();
  envio_de_quadros_ = Tarefa::iniciar(ex_, avisar_fim_do_envio(m_.envio_de_video, std::move(quadros), tx_),
                                      "envio de quadros");

  // 6. Input.
  if (p_.somente_visualizacao) {
    QOR_LOG_INFO(kAlvo, "sessão iniciada em modo SOMENTE VISUALIZAÇÃO (política do host)");
    const Controle aviso{Controle::Aviso{std::string(kAvisoSomenteVisualizacao)}};
    co_await enviar(aviso);
  } else {
    abrir_entrada();
    if (!entrada_) {
      const Controle aviso{Controle::Aviso{std::string(kAvisoSemInjecao)}};
      co_await enviar(aviso);
    }
  }

  // 7, 8.
  auto cursor = a_.abrir_cursor();
  if (!cursor)
    QOR_LOG_WARN(kAlvo, "sem captura de cursor; o viewer não verá o ponteiro", log::campo("erro", cursor.error().texto()));
  else
    cursor_ = std::move(*cursor);
  estado_do_cursor_ = EstadoDoCursor::para_a_tela(p_.tela);
  clipboard_.emplace(p_.config_clipboard, a_.clipboard_local);
  if (p_.dir_downloads) recepcoes_.emplace(ArquivosDoHost::novo(*p_.dir_downloads));
  exibicao_ = a_.abrir_exibicao();
  atencao_.emplace(a_.atencao);

  // 9. Chat: the window's lines, else the console's when it is a terminal.
  if (auto& chat = p_.pedidos_da_janela.chat) {
    Receptor<std::string> linhas = std::move(*chat);
    chat.reset();
    fonte(encaminhar_chat_da_janela(std::move(linhas), tx_), "chat da janela");
  } else if (auto leitor = iniciar_leitura_da_entrada_padrao(ex_)) {
    console_ = std::make_shared<LeitorDoConsole>(std::move(*leitor));
    fonte(encaminhar_chat_do_console(console_, tx_), "chat do console");
  }
  if (auto& transferencias = p_.pedidos_da_janela.transferencias) {
    Receptor<ComandoDeTransferencia> comandos = std::move(*transferencias);
    transferencias.reset();
    fonte(encaminhar_transferencias(std::move(comandos), tx_), "comandos de transferência");
  }

  // 10, 11.
  const Controle tela{Controle::Tela{p_.tela.largura, p_.tela.altura, p_.tela.x, p_.tela.y, p_.tela.nome}};
  auto enviada = co_await enviar(tela);
  if (!enviada) co_return std::unexpected(enviada.error());
  const Controle disponiveis{Controle::TelasDisponiveis{enumerar_telas(a_.abrir_captura)}};
  enviada = co_await enviar(disponiveis);
  if (!enviada) co_return std::unexpected(enviada.error());

  // 12. Clocks, the remaining sources and the file clipboard.
  const Instante agora = relogio_.agora();
  ultimo_aviso_fora_de_direcao_ = agora - std::chrono::minutes(1);
  ultima_atividade_ = ultimo_sinal_ = agora;
  auto pedidos = criar_canal<PedidoDeConteudo>(ex_);
  clipboard_de_arquivos_.emplace(ClipboardDeArquivosDaSessao::novo(std::move(pedidos.first), a_.iniciar_clipboard_ole));
  fonte(ler_controle(m_.canal, tx_), "canal de controle");
  fonte(encaminhar_pedidos(std::move(pedidos.second), tx_), "pedidos de arquivos virtuais");
  if (m_.audio) {
    Receptor<QuadroDeAudio> audio = std::move(*m_.audio);
    m_.audio.reset();
    fonte(encaminhar_audio(std::move(audio), tx_), "áudio");
  }
  fonte(encaminhar_rede(std::move(m_.rede), tx_), "eventos de rede");
  fonte(encaminhar_nitidez(std::move(nitidez.second), tx_), "passes de nitidez");
  fonte(encaminhar_geometrias(std::move(geometrias.second), tx_), "mudanças de tela");
  if (cursor_) {
    Evento tique{laco::TiqueDoCursor{}};
    fonte(tiquetaquear(kPeriodoDoCursor, cursor_pendente_, std::move(tique), tx_), "cursor");
  }
  if (p_.config_clipboard.host_para_viewer == session::ModoClipboard::automatico) {
    Evento tique{laco::TiqueDoClipboard{}};
    fonte(tiquetaquear(kPeriodoDoClipboard, clipboard_pendente_, std::move(tique), tx_), "clipboard");
  }
  co_return Resultado{};
}

void SessaoDoHost::armar(PrazoArmado& prazo, laco::Prazo tipo, std::optional<Instante> em) {
  if (prazo.em == em) return;
  prazo.tarefa = Tarefa{};
  prazo.em = em;
  if (em) prazo.tarefa = Tarefa::iniciar(ex_, vencer_em(relogio_, *em, tipo, tx_), "prazo da sessão");
}

void SessaoDoHost::rearmar_prazos() {
  const auto& limite_dado = p_.limite_de_inatividade;
  const std::chrono::steady_clock::duration limite =
      limite_dado ? std::chrono::steady_clock::duration(*limite_dado) : kSemLimiteDeInatividade;
  const Instante aviso =
      limite < kAntecedenciaDoAviso ? ultima_atividade_ : ultima_atividade_ + (limite - kAntecedenciaDoAviso);
  const bool com_aviso = limite_dado && *limite_dado > kMenorLimiteComAviso && aviso_dado_em_ != ultima_atividade_;
  armar(silencio_, laco::Prazo::Silencio, ultimo_sinal_ + kSilencioDoPeer);
  armar(aviso_, laco::Prazo::Aviso, com_aviso ? std::optional<Instante>(aviso) : std::nullopt);
  armar(fim_, laco::Prazo::Fim,
        limite_dado ? std::optional<Instante>(ultima_atividade_ + limite) : std::nullopt);
}

net::awaitable<Resultado> SessaoDoHost::servir() {
  // Between two steps of a download being sent, one queued event (when
  // there is one) is handled, so neither starves the other.
  for (;;) {
    rearmar_prazos();
    const bool baixando = download_.enviando();
    auto evento = co_await escolher_evento_do_host(baixando);
    if (!evento && !baixando) co_return Resultado{};
    if (evento) {
      auto fim = co_await tratar(*evento);
      if (fim) co_return std::move(*fim);
    }
    if (baixando && download_.enviando()) {
      auto fim = co_await passo_do_download();
      if (fim) co_return std::move(*fim);
    }
  }
}

net::awaitable<std::optional<Evento>> SessaoDoHost::escolher_evento_do_host(bool baixando) {
  if (!baixando) {
    auto evento = co_await rx_.receber();
    co_return evento;
  }
  // Lets the sources run between steps even when sends complete at once.
  co_await net::post(ex_, net::use_awaitable);
  co_return rx_.tentar_receber();
}

net::awaitable<std::optional<Resultado>> SessaoDoHost::tratar(Evento& e) {
  using R = std::optional<Resultado>;
  if (auto* m = std::get_if<laco::MensagemDoViewer>(&e)) {
    auto r = co_await tratar_mensagem(*m);
    co_return r;
  }

  if (std::holds_alternative<laco::FimDoEnvio>(e)) {
    QOR_LOG_ERROR(kAlvo, "o envio de vídeo parou; encerrando a sessão");
    co_return R(std::unexpected(ErroDoHost{ErroDoHost::EncerradaPeloOutroLado{}}));
  }

  if (auto* a = std::get_if<laco::Audio>(&e)) {
    if (!a->quadro) {
      QOR_LOG_INFO(kAlvo, "a captura de áudio parou; a sessão segue sem som");
      co_return R();
    }
    if (!m_.envio_de_audio) co_return R();
    const std::size_t bytes = a->quadro->dados.size();
    auto r = m_.envio_de_audio->enviar_audio(std::move(a->quadro->dados), a->quadro->carimbo);
    if (!r) {
      QOR_LOG_WARN(kAlvo, "falha ao enviar frame de áudio", log::campo("erro", r.error().texto()));
    } else if (!primeiro_audio_enviado_) {
      primeiro_audio_enviado_ = true;
      QOR_LOG_INFO(kAlvo, "áudio: o primeiro frame SAIU desta máquina", log::campo("bytes", bytes));
    }
    co_return R();
  }

  if (auto* c = std::get_if<laco::Chat>(&e)) {
    if (!c->linha) co_return R();
    const Controle chat{Controle::Chat{std::move(*c->linha)}};
    auto r = co_await enviar(chat);
    if (!r) co_return R(std::unexpected(r.error()));
    co_return R();
  }

  if (auto* pv = std::get_if<laco::PedidoVirtual>(&e)) {
    ultima_atividade_ = relogio_.agora();
    aviso_dado_em_.reset();
    const Controle pedido{Controle::ClipboardArquivosPedido{pv->pedido.grupo, pv->pedido.indice}};
    auto r = co_await enviar(pedido);
    if (!r) {
      if (auto conteudo = clipboard_de_arquivos_->registro().obter(pv->pedido.grupo, pv->pedido.indice))
        conteudo->falhou("a sessão caiu antes de o arquivo chegar");
      co_return R(std::unexpected(r.error()));
    }
    co_return R();
  }

  if (auto* t = std::get_if<laco::Transferencia>(&e)) {
    if (!t->comando) co_return R();
    auto r = co_await tratar_transferencia(*t->comando);
    co_return r;
  }

  if (auto* v = std::get_if<laco::Vencimento>(&e)) {
    PrazoArmado& armado = v->prazo == laco::Prazo::Silencio ? silencio_ : v->prazo == laco::Prazo::Aviso ? aviso_ : fim_;
    if (armado.em != v->em) co_return R();  // moved meanwhile: stale
    armado.em.reset();
    armado.tarefa = Tarefa{};
    switch (v->prazo) {
      case laco::Prazo::Silencio:
        QOR_LOG_WARN(kAlvo,
                     "encerrando: nenhum sinal do outro lado — a captura de tela e os ganchos de entrada não podem "
                     "ficar de pé para ninguém",
                     log::campo("segundos", kSilencioDoPeer.count()));
        co_return R(Resultado{});
      case laco::Prazo::Aviso: {
        aviso_dado_em_ = ultima_atividade_;
        const Controle aviso{Controle::Aviso{std::string(kTextoDoAvisoDeInatividade)}};
        auto r = co_await enviar(aviso);
        if (!r) co_return R(std::unexpected(r.error()));
        co_return R();
      }
      case laco::Prazo::Fim: {
        QOR_LOG_INFO(kAlvo, "sessão encerrada por inatividade");
        const auto minutos = std::chrono::duration_cast<std::chrono::minutes>(*p_.limite_de_inatividade).count();
        const Controle encerrando{Controle::Encerrando{
            fmt::format("sessão encerrada por inatividade ({} min sem teclado ou mouse)", minutos)}};
        co_await enviar(encerrando);
        co_return R(Resultado{});
      }
    }
    co_return R();
  }

  if (auto* rede = std::get_if<laco::Rede>(&e)) {
    auto r = co_await tratar_rede(*rede);
    co_return r;
  }

  if (auto* n = std::get_if<laco::Nitidez>(&e)) {
    // The packet's own size: after a screen switch, or from the helper's
    // screen, it is not the shared screen's, and the viewer paints a pass
    // only when the sizes match.
    std::uint32_t largura = p_.tela.largura;
    std::uint32_t altura = p_.tela.altura;
    if (n->pacote.size() >= 12) {
      largura = u32_le(n->pacote, 4);
      altura = u32_le(n->pacote, 8);
    }
    const Controle passe{Controle::Nitidez{largura, altura, base64::codificar(n->pacote)}};
    auto enviado = co_await enviar(passe);
    if (!enviado) QOR_LOG_DEBUG(kAlvo, "passe de nitidez não saiu", log::campo("erro", enviado.error().texto()));
    co_return R();
  }

  if (auto* g = std::get_if<laco::Geometria>(&e)) {
    estado_do_cursor_.mudar_de_tela(g->tela);
    if (entrada_) entrada_->geometria_do_host(g->tela.largura, g->tela.altura, g->tela.x, g->tela.y);
    const Controle tela{Controle::Tela{g->tela.largura, g->tela.altura, g->tela.x, g->tela.y, g->tela.nome}};
    auto enviada = co_await enviar(tela);
    if (!enviada) co_return R(std::unexpected(enviada.error()));
    co_return R();
  }

  if (std::holds_alternative<laco::TiqueDoCursor>(e)) {
    auto r = co_await tique_do_cursor();
    co_return r;
  }
  auto r = co_await tique_do_clipboard();
  co_return r;
}

net::awaitable<std::optional<Resultado>> SessaoDoHost::tratar_mensagem(laco::MensagemDoViewer& m) {
  using R = std::optional<Resultado>;
  if (!m.bytes) {
    QOR_LOG_INFO(kAlvo, "o viewer fechou o canal de controle");
    co_return R(Resultado{});
  }
  const Instante agora = relogio_.agora();
  ultima_atividade_ = ultimo_sinal_ = agora;
  auto c = Controle::decodificar(std::span<const std::uint8_t>(*m.bytes));
  if (!c) {
    QOR_LOG_WARN(kAlvo, "mensagem ininteligível do viewer; ignorada", log::campo("erro", c.error().texto()));
    co_return R();
  }
  if (!vem_do_viewer(*c)) {
    ++fora_de_direcao_;
    if (agora - ultimo_aviso_fora_de_direcao_ >= std::chrono::seconds(1)) {
      ultimo_aviso_fora_de_direcao_ = agora;
      std::string texto;
      proto::depurar(texto, *c);
      QOR_LOG_WARN(kAlvo, "mensagem fora de direção vinda do viewer; ignorada", log::campo_bruto("msg", texto),
                   log::campo("desde_o_inicio", fora_de_direcao_));
    }
    co_return R();
  }
  PartesDaSessao partes{p_,
                        *m_.canal,
                        video_,
                        *clipboard_,
                        download_,
                        primeira_entrada_,
                        *clipboard_de_arquivos_,
                        *m_.envio_de_video,
                        modo_original_,
                        tela_atual_,
                        *exibicao_,
                        *atencao_,
                        entrada_ ? &*entrada_ : nullptr,
                        recepcoes_ ? &*recepcoes_ : nullptr,
                        nullptr};
  auto r = co_await tratar_controle_do_viewer(std::move(*c), partes);
  if (!r) co_return R(std::unexpected(r.error()));
  co_return R();
}

net::awaitable<std::optional<Resultado>> SessaoDoHost::tratar_transferencia(ComandoDeTransferencia& comando) {
  using R = std::optional<Resultado>;
  if (auto* enviar_arquivo = std::get_if<ComandoDeTransferencia::Enviar>(&comando.v)) {
    auto oferta = download_.iniciar_download(std::filesystem::path(enviar_arquivo->caminho));
    if (!oferta) {
      enviar_evento_a_janela(
          p_, EventoDaSessao{EventoDaSessao::Aviso{fmt::format("não consegui enviar o arquivo: {}", oferta.error())}});
      co_return R();
    }
    if (auto* o = std::get_if<Mensagem::Oferta>(&oferta->v))
      registrar_evento_da_sessao(
          p_, session::AcaoAuditada{session::AcaoAuditada::TransferiuArquivo{o->nome, o->tamanho, session::Direcao::enviado}});
    if (auto a = download_.progresso_do_download()) enviar_evento_a_janela(p_, progresso(*a));
    const Controle arquivo{Controle::Arquivo{std::move(*oferta)}};
    auto r = co_await enviar(arquivo);
    if (!r) co_return R(std::unexpected(r.error()));
    co_return R();
  }
  const TransferId id = std::get<ComandoDeTransferencia::Cancelar>(comando.v).id;
  std::optional<Mensagem> mensagem;
  std::string nome;
  session::Direcao direcao = session::Direcao::enviado;
  if (download_.id() == id && download_.progresso_do_download()) {
    nome = download_.progresso_do_download()->nome;
    mensagem = cancelar_envio_pelo_host(download_, std::string(kCanceladoPeloHost));
  } else if (recepcoes_) {
    // Named as the viewer offered it: the reception may have no file yet.
    nome = recepcoes_->nome_da_transferencia(id).value_or("");
    direcao = session::Direcao::recebido;
    mensagem = recusar_recebimento_pelo_host(*recepcoes_, id, std::string(kRecusadoPeloHost));
  }
  if (!mensagem) {
    enviar_evento_a_janela(p_, EventoDaSessao{EventoDaSessao::Fim{id, "a transferência já havia terminado"}});
    co_return R();
  }
  registrar_evento_da_sessao(p_, session::AcaoAuditada{session::AcaoAuditada::TransferenciaCancelada{nome, direcao}});
  enviar_evento_a_janela(p_, EventoDaSessao{EventoDaSessao::Fim{id, ""}});
  const Controle arquivo{Controle::Arquivo{std::move(*mensagem)}};
  auto r = co_await enviar(arquivo);
  if (!r) co_return R(std::unexpected(r.error()));
  co_return R();
}

net::awaitable<std::optional<Resultado>> SessaoDoHost::passo_do_download() {
  using R = std::optional<Resultado>;
  auto bloco = download_.proximo_bloco_do_download();
  if (!bloco) co_return R();
  ultima_atividade_ = relogio_.agora();
  const Controle arquivo{Controle::Arquivo{std::move(*bloco)}};
  auto r = co_await enviar(arquivo);
  if (!r) co_return R(std::unexpected(r.error()));
  if (auto a = download_.progresso_do_download()) enviar_evento_a_janela(p_, progresso(*a));
  co_return R();
}

net::awaitable<std::optional<Resultado>> SessaoDoHost::tratar_rede(laco::Rede& r) {
  using R = std::optional<Resultado>;
  if (!r.evento) {
    QOR_LOG_INFO(kAlvo, "o outro lado sumiu (canal de eventos de rede fechou)");
    co_return R(Resultado{});
  }
  ultimo_sinal_ = relogio_.agora();
  if (std::holds_alternative<transport::evento_de_rede::Pli>(*r.evento)) {
    QOR_LOG_DEBUG(kAlvo, "PLI recebido; forçando quadro-chave");
    video_.pedir_keyframe();
  } else {
    video_.feedback(relatorio_de_rede(std::get<transport::evento_de_rede::Relatorio>(*r.evento)));
  }
  co_return R();
}

net::awaitable<std::optional<Resultado>> SessaoDoHost::tique_do_cursor() {
  using R = std::optional<Resultado>;
  cursor_pendente_->store(false);
  if (!cursor_) co_return R();
  auto leitura = cursor_->ler();
  if (!leitura) {
    if (!cursor_falhando_) {
      cursor_falhando_ = true;
      QOR_LOG_WARN(kAlvo,
                   "a leitura do cursor falhou; seguindo em frente (normal enquanto o desktop seguro está no ar)",
                   log::campo("erro", leitura.error().texto()));
    }
    co_return R();
  }
  if (cursor_falhando_) {
    cursor_falhando_ = false;
    QOR_LOG_INFO(kAlvo, "a leitura do cursor voltou");
  }
  if (++leituras_do_cursor_ % 20 == 0)
    QOR_LOG_INFO(kAlvo, "posição de cursor lida do sistema", log::campo("x", leitura->x), log::campo("y", leitura->y),
                 log::campo("serial", leitura->serial), log::campo("tem_forma", leitura->forma.has_value()));
  auto mensagem = mensagem_de_cursor(estado_do_cursor_, std::move(*leitura));
  if (!mensagem) co_return R();
  auto r = co_await enviar(*mensagem);
  if (!r) co_return R(std::unexpected(r.error()));
  co_return R();
}

net::awaitable<std::optional<Resultado>> SessaoDoHost::tique_do_clipboard() {
  using R = std::optional<Resultado>;
  clipboard_pendente_->store(false);
  auto lida = clipboard_->verificar_local();
  if (!lida) {
    QOR_LOG_DEBUG(kAlvo, "falha ao ler a área de transferência local (transitório)",
                  log::campo("erro", lida.error().texto()));
    co_return R();
  }
  if (!*lida) co_return R();
  const bool texto = std::holds_alternative<session::ClipboardConteudo::Texto>((*lida)->conteudo.v);
  const std::uint64_t bytes = session::tamanho((*lida)->conteudo);
  const Controle clipboard{Controle::Clipboard{std::move(**lida)}};
  auto r = co_await enviar(clipboard);
  if (!r) co_return R(std::unexpected(r.error()));
  // Only what the viewer got is audited.
  if (*r == EnvioAoViewer::Enviada)
    registrar_evento_da_sessao(p_, session::AcaoAuditada{session::AcaoAuditada::Clipboard{
                                       texto ? "texto" : "arquivos", bytes, session::Direcao::enviado}});
  co_return R();
}

net::awaitable<void> SessaoDoHost::encerrar(bool restaurar) {
  // No deadline matters once the loop is over.
  silencio_ = {};
  aviso_ = {};
  fim_ = {};
  if (restaurar && modo_original_ && exibicao_) {
    if (auto modo = restaurar_resolucao(*exibicao_, modo_original_))
      QOR_LOG_INFO(kAlvo, "resolução original restaurada no fim da sessão", log::campo("largura", modo->largura),
                   log::campo("altura", modo->altura));
  }
  if (entrada_) {
    input::CanalDeEntrada* entrada = &*entrada_;
    std::function<void()> fechar = [entrada] { entrada->encerrar(); };
    co_await fora_do_runtime(std::move(fechar));
  }
  envio_de_quadros_ = Tarefa{};
  ajudante_.reset();
  FonteDeVideo* video = &video_;
  std::function<void()> parar = [video] { video->parar(); };
  co_await fora_do_runtime(std::move(parar));
  fontes_.clear();
  rx_.fechar();
  clipboard_de_arquivos_.reset();
  console_.reset();
  recepcoes_.reset();
  clipboard_.reset();
  cursor_.reset();
}

}  // namespace

video::RelatorioDeRede relatorio_de_rede(const transport::evento_de_rede::Relatorio& relatorio) {
  video::RelatorioDeRede r;
  r.perda = relatorio.perda;
  r.rtt = kRttConstante;
  if (relatorio.banda) {
    const float kbps = *relatorio.banda / 1000.0f;
    if (std::isnan(kbps) || kbps <= 0)
      r.banda_kbps = 0;
    else if (kbps >= 4294967296.0f)
      r.banda_kbps = 4294967295u;
    else
      r.banda_kbps = static_cast<std::uint32_t>(kbps);
  }
  return r;
}

net::awaitable<std::expected<void, ErroDoHost>> laco_da_sessao_do_host(ParametrosDaSessao& parametros,
                                                                      MeiosDaSessao& meios,
                                                                      const AmbienteDaSessao& ambiente) {
  auto ex = co_await net::this_coro::executor;
  SessaoDoHost sessao(parametros, meios, ambiente, ex);
  auto partida = co_await sessao.iniciar();
  if (!partida) {
    co_await sessao.encerrar(false);
    co_return std::unexpected(partida.error());
  }
  auto fim = co_await sessao.servir();
  co_await sessao.encerrar(true);
  co_return fim;
}

}  // namespace qor::host
