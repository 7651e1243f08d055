/*
 * Runs one round of a viewer session. A single loop takes events in turn from a shared channel;
 * each source named in `Origem` is a coroutine that hands over an item and waits on its `Vez`
 * until the loop has dealt with it, so a busy source can't flood the loop. Messages for the host
 * go through one queue, whose reader is itself a source, and are written in order. The first `Fim`
 * set stops the loop, and `sair` then stops the sources, gives up the connection and builds the
 * result.
 */
#include "qor-viewer/sessao/laco_da_sessao.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <utility>
#include <variant>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-base/sinal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-capture/passe_de_nitidez.hpp"
#include "qor-files/mensagem.hpp"
#include "qor-session/clipboard/clipboard_sync.hpp"
#include "qor-viewer/arquivos/arquivos_da_sessao.hpp"
#include "qor-viewer/clipboard/clipboard_da_sessao.hpp"
#include "qor-viewer/decodificacao/laco_de_video.hpp"
#include "qor-viewer/sessao/controle_do_host.hpp"

namespace qor::viewer {

namespace net = boost::asio;
using control::Controle;
using transport::EstadoDaConexao;
using Duracao = std::chrono::steady_clock::duration;
namespace ev = evento_da_sessao;
namespace cmd = comando_da_sessao;

// Returns how many blocks to read at this tick. An empty queue earns the current rate and raises
// it by one, up to 8; blocks still waiting halve it and read nothing. At a rate of 8 with 3 blocks
// queued it returns 0 and falls to 4, and the next empty ticks return 4, 5 and 6.
std::size_t RitmoDosBlocos::tique(std::uint64_t blocos_na_fila) {
  if (blocos_na_fila > 0) {
    // The floor of one matters: 1 / 2 is 0 in integers, and the next empty tick would read
    // nothing.
    por_tique_ = std::max<std::size_t>(por_tique_ / 2, 1);
    return 0;
  }
  const std::size_t agora = por_tique_;
  por_tique_ = std::min<std::size_t>(por_tique_ + 1, 8);
  return agora;
}

// The unit is chosen before rounding: 3,145,728 gives "3.0 MB", but 1,048,575, one byte short of a
// megabyte, gives "1024 KB".
std::string texto_de_tamanho(std::uint64_t n) {
  constexpr std::uint64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
  if (n >= kGb) return fmt::format("{:.1f} GB", static_cast<double>(n) / static_cast<double>(kGb));
  if (n >= kMb) return fmt::format("{:.1f} MB", static_cast<double>(n) / static_cast<double>(kMb));
  if (n >= kKb) return fmt::format("{:.0f} KB", static_cast<double>(n) / static_cast<double>(kKb));
  return fmt::format("{} B", n);
}

namespace {

bool eh_bloco(const Controle& c) {
  const auto* a = std::get_if<Controle::Arquivo>(&c.v);
  return a && std::holds_alternative<control::Mensagem::Bloco>(a->mensagem.v);
}

}  // namespace

// Uses the same test as `escrever`, so what is added to `blocos_na_fila_` on queuing is what is
// taken off on writing. Other file messages don't count.
std::size_t contar_blocos(const std::vector<Controle>& mensagens) {
  return static_cast<std::size_t>(std::count_if(mensagens.begin(), mensagens.end(), eh_bloco));
}

namespace {

// The loop's sources, each with its own turn.
enum class Origem : std::uint8_t {
  Video,
  Prazo,
  Keyframe,
  Blocos,
  Telemetria,
  Fila,
  Imagens,
  Entrada,
  Comandos,
  Canal,
  Estado,
};
// Has to equal the number of entries in `Origem`, whose values index `vezes_` and `tarefas_`.
constexpr std::size_t kOrigens = 11;

namespace evento_do_laco {
// `fim` is absent when the task died; `erro` says how.
struct VideoTerminou {
  std::optional<FimDoVideo> fim;
  std::string erro;
};
// Four timers share this type, so the tick carries the name of its source.
struct Tique {
  Origem origem;
};
struct DaFila {
  Controle mensagem;
};
// Absent: the source ended.
struct Imagem {
  std::optional<ImagemParaTela> imagem;
};
struct Entrada {
  std::optional<proto::InputEvent> evento;
};
struct Comando {
  std::optional<ComandoDaSessao> comando;
};
struct DoHost {
  std::optional<std::vector<std::uint8_t>> bytes;
};
struct Estado {
  std::optional<EstadoDaConexao> estado;
};
}  // namespace evento_do_laco
namespace el = evento_do_laco;

using EventoDoLaco =
    std::variant<el::VideoTerminou, el::Tique, el::DaFila, el::Imagem, el::Entrada, el::Comando, el::DoHost, el::Estado>;

// Tells whose `Vez` to release once the event is dealt with. Any type not named falls to `Estado`,
// so a new alternative needs its own branch or the wrong source would be released.
Origem origem_de(const EventoDoLaco& e) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, el::VideoTerminou>) return Origem::Video;
        else if constexpr (std::is_same_v<T, el::Tique>) return x.origem;
        else if constexpr (std::is_same_v<T, el::DaFila>) return Origem::Fila;
        else if constexpr (std::is_same_v<T, el::Imagem>) return Origem::Imagens;
        else if constexpr (std::is_same_v<T, el::Entrada>) return Origem::Entrada;
        else if constexpr (std::is_same_v<T, el::Comando>) return Origem::Comandos;
        else if constexpr (std::is_same_v<T, el::DoHost>) return Origem::Canal;
        else return Origem::Estado;
      },
      e);
}

// One source's turn: it hands over an item and waits until the loop has dealt
// with it; `fim` tells the loop that a source which borrows something of the
// loop's no longer touches it.
struct Vez {
  explicit Vez(const net::any_io_executor& ex) : tomado(ex), fim(ex) {}
  Sinal tomado;
  Sinal fim;
  std::atomic<bool> acabou{false};
};

// Declared at the top of the sources that borrow from the round, so its destructor runs on any way
// out, an exception included. `sair` waits for this sign before it gives up what they read.
struct AoSair {
  Vez& vez;
  ~AoSair() {
    // Set before the signal, so whoever wakes up on `fim` already finds the flag true.
    vez.acabou = true;
    vez.fim.notificar();
  }
};

// Tells an empty receive caused by cancellation from one caused by the source's end, which look
// the same to the coroutine.
net::awaitable<bool> cancelada() {
  auto estado = co_await net::this_coro::cancellation_state;
  co_return estado.cancelled() != net::cancellation_type::none;
}

// Hands `evento` over and waits for the loop; false once the loop is gone or
// the source is cancelled.
net::awaitable<bool> entregar(Remetente<EventoDoLaco>& destino, EventoDoLaco evento, Vez& vez) {
  if (destino.tentar_enviar(std::move(evento)) != ResultadoDoEnvio::Enviado) co_return false;
  // Notified by the loop after `tratar`, or by `esperar_o_video` during the exit; until then the
  // source fetches nothing more.
  auto d = co_await vez.tomado.esperar();
  co_return d == Despertar::Notificado;
}

// A periodic tick whose first one comes a period after the start. Catching
// up: a late tick is followed at once by the missed ones; otherwise the next
// comes a whole period after the late one was taken.
net::awaitable<void> tiques(transport::RelogioDeEspera* relogio, Duracao periodo, bool recuperar, Origem origem,
                            Remetente<EventoDoLaco> destino, std::shared_ptr<Vez> vez) {
  auto alvo = relogio->agora() + periodo;
  for (;;) {
    const auto falta = alvo - relogio->agora();
    if (falta > Duracao::zero()) {
      bool dormiu = co_await relogio->dormir(falta);
      if (!dormiu) co_return;
    }
    EventoDoLaco e{el::Tique{origem}};
    bool seguir = co_await entregar(destino, std::move(e), *vez);
    if (!seguir) co_return;
    // With a period of 100 ms and the tick due at 100 released at 350, catching up sets the
    // targets 200 and 300, which fire at once, and then 400. Without it the next target is 450.
    alvo = recuperar ? alvo + periodo : std::max(alvo, relogio->agora()) + periodo;
  }
}

// Fires once. The same slot serves three waits in turn: for the first picture, for the reason
// behind an ended video, and for the video task during the exit.
net::awaitable<void> prazo(transport::RelogioDeEspera* relogio, Duracao duracao, Remetente<EventoDoLaco> destino,
                           std::shared_ptr<Vez> vez) {
  bool venceu = co_await relogio->dormir(duracao);
  if (!venceu) co_return;
  EventoDoLaco e{el::Tique{Origem::Prazo}};
  co_await entregar(destino, std::move(e), *vez);
}

// Takes the next message once the previous one has been written, because `tratar` awaits
// `escrever` before the turn is released. This keeps the host's messages in the order they were
// queued.
net::awaitable<void> da_fila(Receptor<Controle> fila, Remetente<EventoDoLaco> destino, std::shared_ptr<Vez> vez) {
  for (;;) {
    auto c = co_await fila.receber();
    if (!c) co_return;
    EventoDoLaco e{el::DaFila{std::move(*c)}};
    bool seguir = co_await entregar(destino, std::move(e), *vez);
    if (!seguir) co_return;
  }
}

// Owns its receiver, so the exit needn't wait for it. The end of the pictures is reported as an
// `Imagem` without content.
net::awaitable<void> das_imagens(Receptor<ImagemParaTela> imagens, Remetente<EventoDoLaco> destino, std::shared_ptr<Vez> vez) {
  for (;;) {
    auto i = co_await imagens.receber();
    if (!i) {
      EventoDoLaco fim{el::Imagem{}};
      co_await entregar(destino, std::move(fim), *vez);
      co_return;
    }
    EventoDoLaco e{el::Imagem{std::move(*i)}};
    bool seguir = co_await entregar(destino, std::move(e), *vez);
    if (!seguir) co_return;
  }
}

// The tab's receivers are the supervisor's: read in place, never taken.
net::awaitable<void> da_entrada(Receptor<proto::InputEvent>* entrada, Remetente<EventoDoLaco> destino, std::shared_ptr<Vez> vez) {
  AoSair sair{*vez};
  for (;;) {
    auto v = co_await entrada->receber();
    if (!v) {
      // During the exit this receive is cancelled and comes back empty too. Reporting that as an
      // ended input would make the loop drop a receiver that the supervisor should get back.
      bool parar = co_await cancelada();
      if (parar) co_return;
      EventoDoLaco fim{el::Entrada{}};
      co_await entregar(destino, std::move(fim), *vez);
      co_return;
    }
    EventoDoLaco e{el::Entrada{std::move(*v)}};
    bool seguir = co_await entregar(destino, std::move(e), *vez);
    if (!seguir) co_return;
  }
}

// Works as `da_entrada` does, for the tab's commands, with the same distinction between a
// cancelled receive and a closed channel.
net::awaitable<void> dos_comandos(Receptor<ComandoDaSessao>* comandos, Remetente<EventoDoLaco> destino, std::shared_ptr<Vez> vez) {
  AoSair sair{*vez};
  for (;;) {
    auto v = co_await comandos->receber();
    if (!v) {
      bool parar = co_await cancelada();
      if (parar) co_return;
      EventoDoLaco fim{el::Comando{}};
      co_await entregar(destino, std::move(fim), *vez);
      co_return;
    }
    EventoDoLaco e{el::Comando{std::move(*v)}};
    bool seguir = co_await entregar(destino, std::move(e), *vez);
    if (!seguir) co_return;
  }
}

// Reads through a pointer into the connection, so the round has to keep the channel until this
// coroutine has ended.
net::awaitable<void> do_canal(transport::CanalDeControle* canal, Remetente<EventoDoLaco> destino, std::shared_ptr<Vez> vez) {
  AoSair sair{*vez};
  for (;;) {
    auto m = co_await canal->receber();
    if (!m) {
      bool parar = co_await cancelada();
      if (parar) co_return;
    }
    // A closed channel travels as a `DoHost` without bytes, which the loop takes as a drop, and
    // the source stops after handing it over.
    const bool fechou = !m;
    EventoDoLaco e{el::DoHost{std::move(m)}};
    bool seguir = co_await entregar(destino, std::move(e), *vez);
    if (!seguir || fechou) co_return;
  }
}

net::awaitable<void> do_estado(LeitorDaVigia<EstadoDaConexao> estado, Remetente<EventoDoLaco> destino, std::shared_ptr<Vez> vez) {
  for (;;) {
    bool mudou = co_await estado.mudou();
    if (!mudou) {
      bool parar = co_await cancelada();
      if (parar) co_return;
      // A publisher that went away is reported as an absent state, which `estado_mudou` treats as
      // a drop.
      EventoDoLaco fim{el::Estado{}};
      co_await entregar(destino, std::move(fim), *vez);
      co_return;
    }
    EventoDoLaco e{el::Estado{estado.valor()}};
    bool seguir = co_await entregar(destino, std::move(e), *vez);
    if (!seguir) co_return;
  }
}

// Turns each way the decoding can finish into one `VideoTerminou`. Without the two catches an
// exception would end the task silently and the loop would go on without knowing that the video is
// gone.
net::awaitable<void> do_video(Receptor<transport::QuadroRecebido> quadros, EstadoDoVideo estado,
                              Remetente<Controle> fila, Remetente<EventoDoLaco> destino, std::shared_ptr<Vez> vez) {
  el::VideoTerminou fim;
  try {
    std::optional<Remetente<Controle>> pedidos{std::move(fila)};
    auto terminado = co_await laco_de_video(std::move(quadros), std::move(estado), std::move(pedidos));
    fim.fim.emplace(std::move(terminado));
  } catch (const std::exception& e) {
    fim.erro = e.what();
  } catch (...) {
    fim.erro = "exceção desconhecida";
  }
  // The event is sent after the handlers because `co_await` isn't allowed inside a catch block.
  EventoDoLaco e{std::move(fim)};
  co_await entregar(destino, std::move(e), *vez);
}

// Turns the transport's requests for missing fragments into `Nack` messages in the control queue.
// It has no `Vez` and ends by itself when the requests stop or the queue refuses one.
net::awaitable<void> encaminhar_reenvios(Receptor<transport::PedidoDeReenvio> reenvios, Remetente<Controle> fila) {
  for (;;) {
    auto r = co_await reenvios.receber();
    if (!r) co_return;
    Controle nack{Controle::Nack{r->frame_id, std::move(r->fragmentos)}};
    if (fila.tentar_enviar(std::move(nack)) != ResultadoDoEnvio::Enviado) co_return;
  }
}

// The 5 s after `Disconnected`, as events of its own: the watch's values and
// the deadline.
struct FimDaEspera {
  std::optional<EstadoDaConexao> estado;  // absent: the limit passed or the publisher went away
};

// Feeds the private channel of `voltou_em_5s` with each state change it sees, and with an empty
// value if the publisher goes away.
net::awaitable<void> vigiar_a_volta(LeitorDaVigia<EstadoDaConexao> estado, Remetente<FimDaEspera> saida) {
  for (;;) {
    bool mudou = co_await estado.mudou();
    if (!mudou) {
      saida.tentar_enviar(FimDaEspera{});
      co_return;
    }
    if (saida.tentar_enviar(FimDaEspera{estado.valor()}) != ResultadoDoEnvio::Enviado) co_return;
  }
}

net::awaitable<void> limite_da_volta(transport::RelogioDeEspera* relogio, Remetente<FimDaEspera> saida) {
  bool venceu = co_await relogio->dormir(kEsperaAposQueda);
  // A sleep cut short by cancellation says nothing, so it isn't mistaken for an expired limit.
  if (venceu) saida.tentar_enviar(FimDaEspera{});
}

// `Nenhum` keeps the loop running. `sair` decides by the other values whether to end the session
// at the server, whether to wait for the video and what the round reports.
enum class Fim : std::uint8_t { Nenhum, Erro, VideoTerminou, Caiu, AbaFechou, Encerrada, Refeita };

// Owns the connection, the tab's inputs, the queue and the tasks of one round. Once `rodar` has
// started the sources it has to leave through `sair`, because some of them hold pointers to
// members of this object.
class Rodada {
 public:
  Rodada(ConexaoDaRodada c, EntradasDaRodada e, AjustesDaRodada a, const net::any_io_executor& ex)
      : conexao_(std::move(c)),
        entradas_(std::move(e)),
        ajustes_(std::move(a)),
        ex_(ex),
        relogio_(ajustes_.relogio ? ajustes_.relogio : &transport::relogio_do_sistema()),
        arquivos_(ArquivosDaSessao::novo(entradas_.downloads)),
        clipboard_(session::ClipboardSync::novo(
            {session::ModoClipboard::automatico, session::ModoClipboard::automatico, 3145728})),
        eventos_opcional_(entradas_.eventos) {
    // Shared ownership, because a detached video task can outlive the round and still waits on its
    // `Vez`.
    for (auto& v : vezes_) v = std::make_shared<Vez>(ex_);
    auto canal = criar_canal<EventoDoLaco>(ex_);
    destino_ = std::move(canal.first);
    eventos_do_laco_ = std::move(canal.second);
    auto fila = criar_canal<Controle>(ex_);
    fila_ = std::move(fila.first);
    fila_rx_ = std::move(fila.second);
  }

  net::awaitable<FimDaRodada> rodar();

 private:
  Vez& vez(Origem o) { return *vezes_[static_cast<std::size_t>(o)]; }
  // Named, as every value handed to a coroutine: g++ 12 destroys a temporary
  // argument twice.
  std::shared_ptr<Vez> vez_de(Origem o) { return vezes_[static_cast<std::size_t>(o)]; }
  Tarefa& tarefa(Origem o) { return tarefas_[static_cast<std::size_t>(o)]; }
  // Assigning to the slot replaces the task that was there.
  void iniciar(Origem o, net::awaitable<void> corpo, std::string_view nome) {
    tarefa(o) = Tarefa::iniciar(ex_, std::move(corpo), nome);
  }
  // Queues without writing: the message goes out when the loop receives it back as a `DaFila`
  // event.
  void fila(Controle c) { (void)fila_.tentar_enviar(std::move(c)); }
  void aviso(std::string texto) { oferecer(entradas_.eventos, ev::Aviso{std::move(texto)}); }
  // Decides whether a block tick is spent or kept for later.
  bool enviando() const {
    const auto& e = arquivos_.envio();
    return e && e->estado().tipo == files::EstadoRemetente::Tipo::Enviando;
  }

  net::awaitable<void> tratar(EventoDoLaco& evento);
  void tique_dos_blocos();
  void tique_da_telemetria();
  void restaurar_qualidade();
  net::awaitable<void> escrever(Controle c);
  void imagem(el::Imagem& i);
  void comando(ComandoDaSessao c);
  void clipboard(control::ClipboardConteudo conteudo);
  void do_host(std::vector<std::uint8_t>& bytes);
  net::awaitable<void> estado_mudou(std::optional<EstadoDaConexao> estado);
  net::awaitable<bool> voltou_em_5s();
  net::awaitable<void> reconectar();
  // The first reason stays and later ones are ignored. Whoever ends with `Fim::Erro` has to set
  // `erro_` as well, since `sair` dereferences it.
  void terminar(Fim f) {
    if (fim_ == Fim::Nenhum) fim_ = f;
  }
  net::awaitable<FimDaRodada> sair(bool cancelada);
  net::awaitable<bool> esperar_o_video();

  // The connection, the inputs and the settings stay declared first: the initialisers of
  // `relogio_`, `arquivos_` and `eventos_opcional_` read them, and members are initialised in
  // declaration order.
  ConexaoDaRodada conexao_;
  EntradasDaRodada entradas_;
  AjustesDaRodada ajustes_;
  net::any_io_executor ex_;
  transport::RelogioDeEspera* relogio_;
  ArquivosDaSessao arquivos_;
  session::ClipboardSync clipboard_;
  capture::PasseDeNitidez nitidez_;
  std::optional<RemetenteDeEventos> eventos_opcional_;
  Remetente<EventoDoLaco> destino_;
  Receptor<EventoDoLaco> eventos_do_laco_;
  Remetente<Controle> fila_;
  Receptor<Controle> fila_rx_;
  std::array<std::shared_ptr<Vez>, kOrigens> vezes_;
  std::array<Tarefa, kOrigens> tarefas_;

  RitmoDosBlocos ritmo_;
  // Blocks queued but not yet taken up by `escrever`; the pacing reads it as the measure of a slow
  // channel.
  std::uint64_t blocos_na_fila_ = 0;
  // The tab's last choice, kept so that it can be restored after a file send has lowered the
  // quality.
  std::uint32_t qualidade_escolhida_ = kQualidadeInicial;
  bool qualidade_reduzida_ = false;
  // The size last warned about, so that the same oversized content doesn't repeat the notice.
  std::optional<std::uint64_t> ultimo_aviso_de_tamanho_;
  bool primeira_imagem_ = false;
  bool imagens_acabaram_ = false;
  // A pacing tick that came while no send was running, kept for when one is.
  bool tique_dos_blocos_guardado_ = false;

  Fim fim_ = Fim::Nenhum;
  std::optional<ErroDoViewer> erro_;
  std::optional<std::string> motivo_do_host_;
  // Present once the video task has reported; from then on a `Prazo` tick means something else in
  // `tratar`.
  std::optional<el::VideoTerminou> video_;
  std::optional<ConexaoEstabelecida> refeita_;
};

net::awaitable<FimDaRodada> Rodada::rodar() {
  auto camada = ajustes_.camada ? ajustes_.camada : audio::camada_do_sistema();
  // Runs outside `tarefas_`, so `sair` neither cancels nor awaits it.
  iniciar_destacada(ex_, tocar_audio(std::move(conexao_.audio), entradas_.mudo, std::move(camada)), "tocar_audio");

  auto estado_do_video = EstadoDoVideo::novo(entradas_.video, ajustes_.decoder);
  // No source has started at this point, so nothing reads the receivers and they can be handed
  // back without the waits of `sair`.
  if (!estado_do_video) {
    FimDaRodada r;
    r.video = estado_do_video.error();
    r.input_rx = std::move(entradas_.input_rx);
    r.comandos_rx = std::move(entradas_.comandos_rx);
    co_return r;
  }
  if (conexao_.reenvios)
    iniciar_destacada(ex_, encaminhar_reenvios(std::move(*conexao_.reenvios), fila_), "encaminhar_reenvios");
  auto imagens = criar_canal<ImagemParaTela>(ex_, LimiteDeCanal{kImagensNaFila});
  estado_do_video->definir_saida_de_imagens(std::move(imagens.first));
  auto v_video = vez_de(Origem::Video);
  iniciar(Origem::Video, do_video(std::move(conexao_.video), std::move(*estado_do_video), fila_, destino_, v_video),
          "laço de vídeo");

  // A failed offer is logged and the round goes on without it.
  if (entradas_.arquivo_a_ofertar) {
    auto oferta = arquivos_.enviar_arquivo(*entradas_.arquivo_a_ofertar);
    if (oferta)
      fila(Controle{Controle::Arquivo{std::move(*oferta)}});
    else
      QOR_LOG_ERROR(kAlvoSessao, "não consegui ofertar o arquivo", log::campo("erro", oferta.error()),
                    log::campo("arquivo", entradas_.arquivo_a_ofertar->string()));
  }
  // Asked for at once because the keyframe timer ticks for the first time after a whole period.
  fila(Controle{Controle::PedirKeyframe{}});

  const Duracao p_keyframe = kPeriodoDoKeyframe, p_telemetria = kPeriodoDaTelemetria, p_blocos = kPeriodoDosBlocos;
  auto v_keyframe = vez_de(Origem::Keyframe), v_telemetria = vez_de(Origem::Telemetria),
       v_blocos = vez_de(Origem::Blocos), v_prazo = vez_de(Origem::Prazo), v_estado = vez_de(Origem::Estado),
       v_fila = vez_de(Origem::Fila), v_imagens = vez_de(Origem::Imagens), v_canal = vez_de(Origem::Canal),
       v_entrada = vez_de(Origem::Entrada), v_comandos = vez_de(Origem::Comandos);
  iniciar(Origem::Keyframe, tiques(relogio_, p_keyframe, true, Origem::Keyframe, destino_, v_keyframe), "keyframe");
  iniciar(Origem::Telemetria, tiques(relogio_, p_telemetria, true, Origem::Telemetria, destino_, v_telemetria),
          "telemetria");
  // Doesn't catch up, unlike the two timers above: after a long write, missed ticks would
  // otherwise come in a burst and defeat the pacing.
  iniciar(Origem::Blocos, tiques(relogio_, p_blocos, false, Origem::Blocos, destino_, v_blocos), "ritmo dos blocos");
  iniciar(Origem::Prazo, prazo(relogio_, entradas_.prazo_da_primeira_imagem, destino_, v_prazo),
          "prazo da primeira imagem");
  auto estado = conexao_.transporte->estado();
  iniciar(Origem::Estado, do_estado(std::move(estado), destino_, v_estado), "estado");
  iniciar(Origem::Fila, da_fila(std::move(fila_rx_), destino_, v_fila), "fila de controle");
  iniciar(Origem::Imagens, das_imagens(std::move(imagens.second), destino_, v_imagens), "imagens");
  iniciar(Origem::Canal, do_canal(conexao_.canal.get(), destino_, v_canal), "canal de controle");
  // Reads the receiver inside `entradas_` through a pointer, so it has to stay in place until the
  // source is done.
  if (entradas_.input_rx)
    iniciar(Origem::Entrada, da_entrada(&*entradas_.input_rx, destino_, v_entrada), "entrada");
  if (entradas_.comandos_rx)
    iniciar(Origem::Comandos, dos_comandos(&*entradas_.comandos_rx, destino_, v_comandos), "comandos");

  // A cancelled task throws at its next wait; the round still has to leave
  // in order, since its sources read what it owns.
  bool abortada = false;
  try {
    while (fim_ == Fim::Nenhum) {
      auto e = co_await eventos_do_laco_.receber();
      if (!e) break;  // cancelled: the loop holds a sender
      const Origem o = origem_de(*e);
      co_await tratar(*e);
      // A kept block tick leaves its source unreleased, so no further block tick arrives until
      // this one has been spent.
      const bool guardado = o == Origem::Blocos && tique_dos_blocos_guardado_;
      if (!guardado) vez(o).tomado.notificar();
      // Asked after each event, because the one just handled may have set a send going, as the
      // host's answer to an offer can. The kept tick is then spent right away and its source
      // released.
      if (tique_dos_blocos_guardado_ && enviando() && fim_ == Fim::Nenhum) {
        tique_dos_blocos_guardado_ = false;
        tique_dos_blocos();
        vez(Origem::Blocos).tomado.notificar();
      }
    }
  } catch (...) {
    // Any exception that leaves the loop, not just a cancellation, sends the round out by the
    // cancelled way, which reports no drop.
    abortada = true;
  }
  auto cancelamento = co_await net::this_coro::cancellation_state;
  const bool cancelada = abortada || cancelamento.cancelled() != net::cancellation_type::none;
  // Clears the cancelled state; otherwise the waits inside `sair` would throw as well.
  if (cancelada) co_await net::this_coro::reset_cancellation_state();
  co_return co_await sair(cancelada);
}

// Deals with one event. It doesn't leave the loop itself: an end is recorded through `terminar`,
// and `rodar` sees it before taking the next event.
net::awaitable<void> Rodada::tratar(EventoDoLaco& evento) {
  if (auto* v = std::get_if<el::VideoTerminou>(&evento)) {
    // Failure has two levels: without `fim` the task itself died of an exception, while a `fim`
    // without `resultado` is an error the decoding loop returned.
    if (!v->fim) {
      QOR_LOG_ERROR(kAlvoSessao, "a task de vídeo morreu", log::campo("erro", v->erro));
      erro_ = ErroDoViewer(erro_do_viewer::Outro{"a task de decodificação de vídeo morreu"});
      terminar(Fim::Erro);
    } else if (!v->fim->resultado) {
      QOR_LOG_ERROR(kAlvoSessao, "laço de vídeo abortado", log::campo("erro", v->fim->resultado.error()));
      erro_ = v->fim->resultado.error();
      terminar(Fim::Erro);
    } else {
      // The frames end when the transport closes, and the loop may hear of
      // that before the closed control channel or the state does: ending
      // here would report a drop as the end of the session, and no
      // reconnection would follow. The round ends when either says why, or
      // as ended by the video once they stay silent.
      QOR_LOG_INFO(kAlvoSessao, "laço de vídeo terminou");
      const Duracao limite = kEsperaPeloMotivoDoFim;
      auto v_prazo = vez_de(Origem::Prazo);
      // Takes over the slot of the first-picture deadline. `video_`, set below, makes its tick
      // mean that no reason has come.
      tarefa(Origem::Prazo) = Tarefa::iniciar(ex_, prazo(relogio_, limite, destino_, v_prazo), "motivo do fim");
    }
    video_ = std::move(*v);
    co_return;
  }
  if (auto* t = std::get_if<el::Tique>(&evento)) {
    switch (t->origem) {
      case Origem::Prazo:
        // Tested before the first-picture check, because a video can end with or without having
        // shown a picture and the tick then closes the round either way.
        if (video_) {
          terminar(Fim::VideoTerminou);
          co_return;
        }
        // The tick may already have been queued when the first picture cancelled the timer; it
        // then has no effect.
        if (primeira_imagem_) co_return;
        erro_ = ErroDoViewer(erro_do_viewer::SemVideo{entradas_.prazo_da_primeira_imagem});
        terminar(Fim::Erro);
        co_return;
      case Origem::Keyframe:
        // Repeats the request until a picture arrives, and a tick already under way at that moment
        // asks for nothing.
        if (!primeira_imagem_) fila(Controle{Controle::PedirKeyframe{}});
        co_return;
      case Origem::Blocos:
        if (enviando())
          tique_dos_blocos();
        else
          tique_dos_blocos_guardado_ = true;
        co_return;
      // The telemetry timer is the one left, since the other three have their cases above.
      default:
        tique_da_telemetria();
        co_return;
    }
  }
  if (auto* f = std::get_if<el::DaFila>(&evento)) {
    co_await escrever(std::move(f->mensagem));
    co_return;
  }
  if (auto* i = std::get_if<el::Imagem>(&evento)) {
    imagem(*i);
    co_return;
  }
  if (auto* en = std::get_if<el::Entrada>(&evento)) {
    // Input takes the same queue as the other messages, so it keeps its order relative to them.
    if (en->evento) fila(Controle{Controle::Entrada{std::move(*en->evento)}});
    // An ended input leaves the round running; its receiver is not handed back.
    else
      entradas_.input_rx.reset();
    co_return;
  }
  if (auto* c = std::get_if<el::Comando>(&evento)) {
    if (c->comando)
      comando(std::move(*c->comando));
    else
      entradas_.comandos_rx.reset();
    co_return;
  }
  if (auto* h = std::get_if<el::DoHost>(&evento)) {
    if (!h->bytes) {
      QOR_LOG_WARN(kAlvoSessao,
                   "sessão caiu: o CANAL DE CONTROLE fechou (recv=None) — o stream confiável do QUIC acabou; ver o "
                   "log 'QUIC FECHOU' para o motivo");
      terminar(Fim::Caiu);
      co_return;
    }
    do_host(*h->bytes);
    co_return;
  }
  auto& s = std::get<el::Estado>(evento);
  co_await estado_mudou(s.estado);
}

// Spends one pacing tick: asks `ritmo_` for the number of blocks, reads that many from the running
// send, queues them and offers its progress to the tab. Other events of the send aren't passed on
// from here.
void Rodada::tique_dos_blocos() {
  const std::size_t n = ritmo_.tique(blocos_na_fila_);
  if (n == 0) return;
  auto saida = arquivos_.proximos_blocos_do_envio(n);
  // Counted before the loop below moves the messages out.
  blocos_na_fila_ += contar_blocos(saida.mensagens);
  for (auto& c : saida.mensagens) fila(std::move(c));
  if (saida.evento)
    if (const auto* p = std::get_if<evento_de_arquivo::Progresso>(&*saida.evento))
      oferecer(entradas_.eventos, ev::Progresso{p->nome, fracao(p->feitos, p->total)});
}

// Queues the chosen quality again once no send is active. It does nothing unless a send had
// lowered it, so it can be called freely; with a choice of 800, the host gets `Qualidade{800}`
// once after the send.
void Rodada::restaurar_qualidade() {
  const auto& envio = arquivos_.envio();
  if (!qualidade_reduzida_ || (envio && envio->estado().ativo())) return;
  fila(Controle{Controle::Qualidade{qualidade_escolhida_}});
  qualidade_reduzida_ = false;
}

void Rodada::tique_da_telemetria() {
  // The periodic call restores the quality even when a send ended without a host message following
  // it.
  restaurar_qualidade();
  auto rtt = rtt_em_ms(*conexao_.transporte);
  std::string transporte(conexao_.transporte->nome());
  QOR_LOG_TRACE(kAlvoSessao, "telemetria", log::campo_bruto("rtt_ms", rtt ? std::to_string(*rtt) : "None"),
                log::campo("transporte", transporte));
  oferecer(entradas_.eventos, ev::Telemetria{std::move(transporte), rtt});
}

// Serialises and writes one queued message. One that can't be serialised or is over the limit is
// dropped and the round goes on, whereas a failed write ends it as a drop.
net::awaitable<void> Rodada::escrever(Controle c) {
  // Taken off before anything can fail. A block dropped further down would otherwise stay counted,
  // and the pacing would find a queue that never empties.
  if (eh_bloco(c) && blocos_na_fila_ > 0) --blocos_na_fila_;
  auto texto = c.codificar();
  if (!texto) {
    QOR_LOG_WARN(kAlvoSessao, "mensagem descartada por falha de serialização", log::campo("erro", texto.error()));
    co_return;
  }
  if (texto->size() > kTetoDaMensagemDeControle) {
    QOR_LOG_WARN(kAlvoSessao,
                 "mensagem de controle grande demais (clipboard de arquivo/imagem?); descartada para não derrubar a "
                 "sessão — use a transferência de arquivo",
                 log::campo("bytes", texto->size()), log::campo("teto", kTetoDaMensagemDeControle));
    aviso(fmt::format("área de transferência grande demais para o canal ({}); use a transferência de arquivo",
                      texto_de_tamanho(texto->size())));
    co_return;
  }
  std::vector<std::uint8_t> bytes(texto->begin(), texto->end());
  // The loop stands still during this write. Blocks behind it remain counted, and `ritmo_` answers
  // that by slowing down.
  auto enviado = co_await conexao_.canal->enviar(std::move(bytes));
  if (!enviado) {
    QOR_LOG_WARN(kAlvoSessao, "canal de controle caiu ao enviar", log::campo("erro", enviado.error()));
    terminar(Fim::Caiu);
  }
}

void Rodada::imagem(el::Imagem& i) {
  if (!i.imagem) {
    imagens_acabaram_ = true;
    return;
  }
  if (!primeira_imagem_) {
    primeira_imagem_ = true;
    // The deadline and the keyframe requests end with the first picture (a
    // video already ended keeps its own wait).
    if (!video_) tarefa(Origem::Prazo).cancelar();
    // Stops asking for keyframes; later requests come from the tab's commands or the decoding.
    tarefa(Origem::Keyframe).cancelar();
  }
  // A full channel costs this picture and nothing more, while a closed one means nobody is
  // watching and ends the round.
  if (oferecer(entradas_.eventos, ev::Imagem{std::move(*i.imagem)}) == ResultadoDoEnvio::Fechado) {
    QOR_LOG_INFO(kAlvoSessao, "a GUI fechou o canal de eventos; encerrando a sessão");
    terminar(Fim::AbaFechou);
  }
}

// Translates a tab command into messages for the queue. Most map one to one; copying or sending
// files, cancelling, quality and clipboard also touch the round's own state.
void Rodada::comando(ComandoDaSessao c) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, cmd::Chat>) {
          fila(Controle{Controle::Chat{std::move(x.texto)}});
        } else if constexpr (std::is_same_v<T, cmd::CopiarArquivos>) {
          // Read before the paths are moved away, because the log line below needs the count.
          const auto n = x.caminhos.size();
          auto r = arquivos_.clipboard_local_mudou(std::move(x.caminhos));
          if (!r) {
            QOR_LOG_WARN(kAlvoSessao, "Ctrl+C de arquivos não pôde ser enviado", log::campo("erro", r.error()));
            aviso("não consegui enviar os arquivos copiados: " + r.error().texto());
            return;
          }
          QOR_LOG_INFO(kAlvoSessao, "Ctrl+C de arquivos: enviando ao host", log::campo("n", n));
          for (auto& m : *r) fila(std::move(m));
        } else if constexpr (std::is_same_v<T, cmd::SelecionarTela>) {
          fila(Controle{Controle::SelecionarTela{x.id}});
        } else if constexpr (std::is_same_v<T, cmd::TetoDeQuadros>) {
          fila(Controle{Controle::TetoDeQuadros{x.fps}});
        } else if constexpr (std::is_same_v<T, cmd::AjustarResolucao>) {
          fila(Controle{Controle::AjustarResolucao{x.largura, x.altura}});
        } else if constexpr (std::is_same_v<T, cmd::CtrlAltDel>) {
          fila(Controle{Controle::CtrlAltDel{}});
        } else if constexpr (std::is_same_v<T, cmd::PedirKeyframe>) {
          fila(Controle{Controle::PedirKeyframe{}});
        } else if constexpr (std::is_same_v<T, cmd::BloquearTela>) {
          fila(Controle{Controle::BloquearTela{}});
        } else if constexpr (std::is_same_v<T, cmd::Qualidade>) {
          // Sent at once even while a file is going out, and remembered as the value to restore
          // when the send ends.
          qualidade_escolhida_ = x.max_kbps;
          fila(Controle{Controle::Qualidade{x.max_kbps}});
        } else if constexpr (std::is_same_v<T, cmd::EnviarArquivo>) {
          auto oferta = arquivos_.enviar_arquivo(x.caminho);
          if (!oferta) {
            aviso(fmt::format("falha ao ofertar {}: {}", x.caminho.string(), oferta.error().texto()));
            return;
          }
          // Lowered once and queued ahead of the offer, so the host hears of the smaller video
          // budget before the file. Another file sent meanwhile doesn't lower it again.
          if (!qualidade_reduzida_) {
            fila(Controle{Controle::Qualidade{kQualidadeDuranteEnvio}});
            qualidade_reduzida_ = true;
          }
          fila(Controle{Controle::Arquivo{std::move(*oferta)}});
          aviso(fmt::format("enviando {}…", x.caminho.string()));
        } else if constexpr (std::is_same_v<T, cmd::ListarDiretorio>) {
          fila(Controle{Controle::ListarDiretorio{std::move(x.caminho)}});
        } else if constexpr (std::is_same_v<T, cmd::BaixarArquivo>) {
          fila(Controle{Controle::BaixarArquivo{std::move(x.caminho)}});
        } else if constexpr (std::is_same_v<T, cmd::CancelarTransferencias>) {
          auto msgs = arquivos_.cancelar_tudo("cancelado por quem assiste");
          const bool nada = msgs.empty();
          for (auto& m : msgs) fila(std::move(m));
          aviso(nada ? "nada a cancelar: a transferência já terminou" : "transferência cancelada");
          // Tries right away; if a send still counts as active, a later telemetry tick or host
          // message does it.
          restaurar_qualidade();
        } else {
          clipboard(std::move(x.conteudo));
        }
      },
      c);
}

// `preparar_clipboard` gives a message to send, an empty value when the content is nothing new, or
// an error. An error keeps the content from the host, and being too large is the one the tab is
// told about.
void Rodada::clipboard(control::ClipboardConteudo conteudo) {
  auto r = preparar_clipboard(clipboard_, std::move(conteudo));
  if (r && !*r) {
    QOR_LOG_DEBUG(kAlvoSessao, "clipboard local sem novidade (não reenviado)");
    return;
  }
  if (r) {
    QOR_LOG_INFO(kAlvoSessao, "clipboard local enviado ao host");
    // Forgets the last warning after a successful send, so that the same oversized content warns
    // again if it comes back.
    ultimo_aviso_de_tamanho_.reset();
    fila(std::move(**r));
    return;
  }
  if (const auto* g = std::get_if<session::ClipboardError::ConteudoGrandeDemais>(&r.error().v)) {
    QOR_LOG_WARN(kAlvoSessao, "clipboard local grande demais para o canal", log::campo("bytes", g->tamanho),
                 log::campo("limite", g->limite));
    // Content of 5 MB offered twice in a row warns the tab once; content of 6 MB after it warns
    // again.
    if (ultimo_aviso_de_tamanho_ != g->tamanho) {
      ultimo_aviso_de_tamanho_ = g->tamanho;
      aviso(fmt::format("área de transferência grande demais ({}); use a transferência de arquivo",
                        texto_de_tamanho(g->tamanho)));
    }
    return;
  }
  QOR_LOG_WARN(kAlvoSessao, "clipboard local recusado pela política", log::campo("erro", r.error()));
}

// Passes the host's bytes to the control handler with references to the round's state. A bad
// message is logged and the round goes on; the host's goodbye keeps its reason for the result and
// ends the round.
void Rodada::do_host(std::vector<std::uint8_t>& bytes) {
  auto r = tratar_controle_do_host(bytes, EstadoDoControleDoHost{arquivos_, clipboard_, fila_, entradas_.eventos,
                                                                 nitidez_});
  if (auto* e = std::get_if<ErroDoViewer>(&r)) {
    QOR_LOG_WARN(kAlvoSessao, "mensagem de controle descartada", log::campo("erro", *e));
  } else if (auto* f = std::get_if<resultado_do_controle::Encerrada>(&r)) {
    motivo_do_host_ = std::move(f->motivo);
    terminar(Fim::Encerrada);
    return;
  }
  // The message may have finished or refused a send, which is when the lowered quality has to go
  // back up.
  restaurar_qualidade();
}

// Maps the transport's state to the round: a closed or vanished one is a drop, a failed one goes
// straight to reconnection, and a disconnected one first gets a short chance to return by itself.
// The loop handles no other event while this waits.
net::awaitable<void> Rodada::estado_mudou(std::optional<EstadoDaConexao> estado) {
  if (!estado) {
    terminar(Fim::Caiu);
    co_return;
  }
  switch (*estado) {
    case EstadoDaConexao::Connecting:
    case EstadoDaConexao::Connected:
      co_return;
    case EstadoDaConexao::Closed:
      QOR_LOG_WARN(kAlvoSessao,
                   "sessão caiu: estado do QUIC virou Closed — ver o log 'QUIC FECHOU' para o motivo (idle-timeout? "
                   "erro? peer?)");
      terminar(Fim::Caiu);
      co_return;
    case EstadoDaConexao::Failed:
      co_await reconectar();
      co_return;
    case EstadoDaConexao::Disconnected: {
      bool voltou = co_await voltou_em_5s();
      if (!voltou) co_await reconectar();
      co_return;
    }
  }
}

// Waits on a private channel fed by a watcher of the state and by a timer, and the first decisive
// answer wins. `Connecting` after 2 s and `Connected` after 4 s give true; still `Connecting` at 5
// s gives false.
net::awaitable<bool> Rodada::voltou_em_5s() {
  auto canal = criar_canal<FimDaEspera>(ex_);
  // A reader of its own, since the round's state source is waiting for its turn meanwhile.
  auto estado = conexao_.transporte->estado();
  auto vigia = Tarefa::iniciar(ex_, vigiar_a_volta(std::move(estado), canal.first), "volta da conexão");
  auto limite = Tarefa::iniciar(ex_, limite_da_volta(relogio_, std::move(canal.first)), "limite da volta");
  for (;;) {
    auto f = co_await canal.second.receber();
    // Covers the expired limit, a publisher that went away and a channel that gave nothing.
    if (!f || !f->estado) co_return false;
    switch (*f->estado) {
      case EstadoDaConexao::Connected:
        co_return true;
      case EstadoDaConexao::Connecting:
      case EstadoDaConexao::Disconnected:
        // Keeps waiting without restarting the timer, so changes back and forth don't extend the
        // limit.
        continue;
      default:
        co_return false;
    }
  }
}

// Has three outcomes: the same connection came back and the round goes on, a new one was built and
// ends this round so that the next can start with it, or neither, which ends the round with an
// error.
net::awaitable<void> Rodada::reconectar() {
  auto leitor = conexao_.transporte->estado();
  auto r = co_await conexao_.transporte->reconectar(leitor, eventos_opcional_);
  if (std::holds_alternative<reconexao::Voltou>(r)) co_return;
  if (auto* nova = std::get_if<reconexao::Refeita>(&r)) {
    refeita_.emplace(std::move(nova->conexao));
    terminar(Fim::Refeita);
    co_return;
  }
  erro_ = ErroDoViewer(transport::ErroDeTransporte(transport::erro::IceFalhou{}));
  terminar(Fim::Erro);
}

net::awaitable<bool> Rodada::esperar_o_video() {
  // A frame stream that outlives the closed transport must not hold the
  // round (and the reconnection behind it) forever.
  const Duracao limite = kEsperaDoVideoNaSaida;
  auto v_prazo = vez_de(Origem::Prazo);
  tarefa(Origem::Prazo) = Tarefa::iniciar(ex_, prazo(relogio_, limite, destino_, v_prazo), "espera do vídeo");
  // Goes on serving the shared channel while it waits, because the video's report arrives there
  // among what the other sources had already queued. If the video had reported before, it returns
  // at once.
  while (!video_) {
    auto e = co_await eventos_do_laco_.receber();
    if (!e) co_return false;
    if (auto* v = std::get_if<el::VideoTerminou>(&*e)) {
      video_ = std::move(*v);
      co_return true;
    }
    if (auto* t = std::get_if<el::Tique>(&*e); t && t->origem == Origem::Prazo) {
      QOR_LOG_WARN(kAlvoSessao, "a task de vídeo não terminou depois do fechamento; seguindo sem ela");
      co_return false;
    }
    // The tab may have closed its receivers in the meantime.
    if (auto* en = std::get_if<el::Entrada>(&*e); en && !en->evento) entradas_.input_rx.reset();
    if (auto* c = std::get_if<el::Comando>(&*e); c && !c->comando) entradas_.comandos_rx.reset();
    // Releases the source as the main loop would, though the event itself is dropped.
    vez(origem_de(*e)).tomado.notificar();
  }
  co_return true;
}

// A cancelled round leaves in order too, without waiting for the video, and
// is not reported as a drop.
net::awaitable<FimDaRodada> Rodada::sair(bool cancelada) {
  // Every source but the video stops; those that read the loop's own
  // receivers and channel are waited for, so nothing touches them afterwards.
  for (std::size_t i = 0; i < kOrigens; ++i)
    if (static_cast<Origem>(i) != Origem::Video) tarefas_[i].cancelar();
  for (Origem o : {Origem::Entrada, Origem::Comandos, Origem::Canal}) {
    // Rechecks after each wake-up, because the end can show in the task or in the flag set by
    // `AoSair`.
    auto& v = vez(o);
    while (!tarefa(o).terminou() && !v.acabou) co_await v.fim.esperar();
  }

  // A rebuilt connection carries the same session on, so closing it here would end what the next
  // round is about to use.
  if (fim_ != Fim::Refeita) {
    auto r = conexao_.sinalizacao.desconectar(conexao_.sessao);
    if (!r) QOR_LOG_DEBUG(kAlvoSessao, "não consegui avisar o servidor sobre a saída", log::campo("erro", r.error()));
    conexao_.transporte->fechar(conexao_.sessao);
  }
  // Given up before the wait for the video below, because the frames end when the transport
  // closes.
  conexao_.transporte.reset();

  FimDaRodada fim;
  if (fim_ == Fim::Erro) {
    fim.video = *erro_;
    // The error is already the round's result, so the video task is left to finish alone.
    tarefa(Origem::Video).destacar();
  } else if (fim_ == Fim::Refeita || cancelada) {
    // The old connection's frames may outlive it: its task ends by itself.
    fim.video = EstatisticasDeVideo{};
    tarefa(Origem::Video).destacar();
  } else {
    bool terminou = co_await esperar_o_video();
    tarefa(Origem::Prazo).cancelar();
    if (!terminou) {
      // The wait ran out, so there are no figures to report and empty statistics stand in for
      // them.
      fim.video = EstatisticasDeVideo{};
      tarefa(Origem::Video).destacar();
    } else if (!video_->fim)
      fim.video = ErroDoViewer(erro_do_viewer::Outro{"a task de decodificação de vídeo morreu"});
    else if (!video_->fim->resultado)
      fim.video = video_->fim->resultado.error();
    else
      fim.video = video_->fim->estado.estatisticas();
  }
  if (fim_ == Fim::Encerrada) fim.motivo_do_host = motivo_do_host_;
  // A receiver that ended is not handed back.
  fim.input_rx = std::move(entradas_.input_rx);
  fim.comandos_rx = std::move(entradas_.comandos_rx);
  // An input receiver that is gone means the tab has closed it, and then a drop isn't reported as
  // one to reconnect from.
  fim.caiu = !cancelada && fim_ == Fim::Caiu && fim.input_rx.has_value();
  fim.refeita = std::move(refeita_);
  arquivos_.encerrar_recepcao();
  co_return fim;
}

}  // namespace

// Keeps the `Rodada` in this coroutine's frame until `rodar` has returned, so the sources that
// point into it find it alive. The tasks run on the caller's executor.
net::awaitable<FimDaRodada> laco_da_sessao_do_viewer(ConexaoDaRodada conexao, EntradasDaRodada entradas,
                                                     AjustesDaRodada ajustes) {
  auto ex = co_await net::this_coro::executor;
  Rodada rodada(std::move(conexao), std::move(entradas), std::move(ajustes), ex);
  co_return co_await rodada.rodar();
}

}  // namespace qor::viewer
