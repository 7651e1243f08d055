#pragma once
// For the session loop's tests: one hosted session with every part in
// memory. The viewer's control channel is a pair of channels (what the host
// sent is kept decoded, with the session clock's instant), the helper and
// the local capture are fakes whose frames come from channels the test
// holds, and the clock is the transport's fake one.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/sinal.hpp"
#include "qor-control/controle.hpp"
#include "qor-host/resolucao/exibicao_falsa.hpp"
#include "qor-host/sessao/laco_da_sessao.hpp"
#include "qor-transport/canal_de_controle.hpp"
#include "qor-transport/quic/relogio_de_espera.hpp"
#include "qor-transport/testes/relogio_falso.hpp"
#include "qor-video/codificador/codificador_falso.hpp"

namespace qor::host::teste {

class CanalEmMemoria final : public transport::CanalDeControle {
 public:
  struct Enviada {
    transport::RelogioDeEspera::Instante em;
    control::Controle mensagem;
  };
  CanalEmMemoria(const boost::asio::any_io_executor& ex, transport::RelogioDeEspera& relogio) : relogio_(relogio) {
    auto c = criar_canal<std::vector<std::uint8_t>>(ex);
    viewer = std::move(c.first);
    chegadas_ = std::move(c.second);
  }
  std::string depuracao() const override { return "CanalEmMemoria"; }
  boost::asio::awaitable<std::expected<void, transport::ErroDeTransporte>> enviar(
      std::vector<std::uint8_t> mensagem) override {
    auto c = control::Controle::decodificar(std::span<const std::uint8_t>(mensagem));
    if (c) enviadas.push_back({relogio_.agora(), std::move(*c)});
    co_return std::expected<void, transport::ErroDeTransporte>{};
  }
  boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> receber() override {
    auto m = co_await chegadas_.receber();
    co_return m;
  }
  std::uint64_t bytes_pendentes() const override { return 0; }

  // What the viewer says; dropping it closes the channel.
  Remetente<std::vector<std::uint8_t>> viewer;
  std::vector<Enviada> enviadas;

 private:
  transport::RelogioDeEspera& relogio_;
  Receptor<std::vector<std::uint8_t>> chegadas_;
};

class EnvioGravado final : public transport::EnvioDeVideo {
 public:
  boost::asio::awaitable<std::expected<void, transport::ErroDeTransporte>> enviar_quadro(
      transport::BytesCompartilhados, bool chave, std::chrono::nanoseconds) override {
    chaves.push_back(chave);
    co_return std::expected<void, transport::ErroDeTransporte>{};
  }
  std::size_t reenviar(std::uint32_t, std::span<const std::uint16_t>) override { return 0; }
  std::vector<bool> chaves;
};

// The three channels of a video source whose other ends the test holds.
struct VideoFalso {
  Remetente<QuadroDaCaptura> quadros;
  Remetente<proto::GeometriaDaTela> geometrias;
  Remetente<std::vector<std::uint8_t>> nitidez;
  Receptor<proto::Pedido> pedidos;  // what the session asked of the source (and of the helper's input)
};

// A helper that answers each step, or stays silent at one of them.
struct RoteiroDoAjudante {
  bool responde_a_apresentacao = true;
  bool responde_ao_video = true;
  bool como_system = true;
  proto::CodecKind codec = proto::CodecKind::H264;
};

// Something that never comes: a wait ended only by its cancellation.
inline boost::asio::awaitable<void> nunca() {
  Sinal s(co_await boost::asio::this_coro::executor);
  co_await s.esperar();
}

class AjudanteFalso final : public LigacaoComAjudante {
 public:
  AjudanteFalso(RoteiroDoAjudante r, std::shared_ptr<std::optional<VideoFalso>> saida, boost::asio::any_io_executor ex)
      : r_(r), saida_(std::move(saida)), ex_(std::move(ex)) {}
  boost::asio::awaitable<std::expected<proto::Evento::Apresentado, std::string>> apresentar() override {
    if (!r_.responde_a_apresentacao) co_await nunca();
    co_return proto::Evento::Apresentado{1, r_.como_system};
  }
  boost::asio::awaitable<std::expected<AjudanteAberto, std::string>> abrir_video(std::uint32_t, std::uint32_t) override {
    if (!r_.responde_ao_video) co_await nunca();
    auto q = criar_canal<QuadroDaCaptura>(ex_, {.mensagens = 4});
    auto g = criar_canal<proto::GeometriaDaTela>(ex_, {.mensagens = 4});
    auto n = criar_canal<std::vector<std::uint8_t>>(ex_, {.mensagens = 2});
    auto p = criar_canal_entre_threads<proto::Pedido>();
    saida_->emplace(VideoFalso{std::move(q.first), std::move(g.first), std::move(n.first), std::move(p.second)});
    co_return AjudanteAberto{std::move(p.first), VideoDoAjudante{r_.codec, {}, std::move(q.second),
                                                                  std::move(g.second), std::move(n.second)}};
  }

 private:
  RoteiroDoAjudante r_;
  std::shared_ptr<std::optional<VideoFalso>> saida_;
  boost::asio::any_io_executor ex_;
};

// One session's parts, the loop's arguments among them.
struct SessaoEmMemoria {
  SessaoEmMemoria(const boost::asio::any_io_executor& ex, transport::RelogioDeEspera& relogio)
      : canal(std::make_shared<CanalEmMemoria>(ex, relogio)) {
    auto janela = criar_canais_da_janela(ex);
    eventos.emplace(std::move(janela.first.eventos));
    chat.emplace(std::move(janela.first.chat));
    transferencias.emplace(std::move(janela.first.transferencias));
    parametros.ligar_a_janela(std::move(janela.second));
    parametros.tela = {1280, 720, 0, 0, "tela"};
    parametros.fps = 30;
    parametros.bitrate = 2000;
    parametros.bitrate_maximo = 5000;
    auto rede_ = criar_canal<transport::EventoDeRede>(ex, {.mensagens = 8});
    rede = std::move(rede_.first);
    rede_do_laco.emplace(std::move(rede_.second));
    ambiente.relogio = &relogio;
    ambiente.conectar_ajudante = [this, ex]() -> std::expected<std::unique_ptr<LigacaoComAjudante>, std::string> {
      if (!ajudante) return std::unexpected(std::string(kAjudanteNaoInstalado));
      return std::make_unique<AjudanteFalso>(*ajudante, video_do_ajudante, ex);
    };
    ambiente.iniciar_captura = [this](const boost::asio::any_io_executor& e, std::unique_ptr<video::Codificador> c,
                                      std::uint32_t, std::uint32_t, Remetente<proto::GeometriaDaTela> g,
                                      Remetente<std::vector<std::uint8_t>> n,
                                      std::optional<std::filesystem::path>) -> std::expected<FonteDeVideo, ErroDoHost> {
      captura_local_iniciada = true;
      codificador_local = std::move(c);
      if (captura_local_falha) return std::unexpected(*captura_local_falha);
      auto q = criar_canal<QuadroDaCaptura>(e, {.mensagens = 2});
      auto p = criar_canal_entre_threads<proto::Pedido>();
      auto ag = criar_canal<proto::GeometriaDaTela>(e, {.mensagens = 4});
      auto an = criar_canal<std::vector<std::uint8_t>>(e, {.mensagens = 2});
      video_local.emplace(VideoFalso{std::move(q.first), std::move(ag.first), std::move(an.first), std::move(p.second)});
      return FonteDeVideo::do_ajudante(e, std::move(p.first),
                                       VideoDoAjudante{proto::CodecKind::H264, {}, std::move(q.second),
                                                       std::move(ag.second), std::move(an.second)},
                                       std::move(g), std::move(n));
    };
    ambiente.abrir_entrada = [](std::uint32_t, std::uint32_t, std::int32_t,
                                std::int32_t) -> std::expected<input::CanalDeEntrada, input::ErroEntrada> {
      return std::unexpected(input::ErroEntrada(input::erro::SemBackend{}));
    };
    ambiente.abrir_cursor = []() -> std::expected<std::unique_ptr<capture::FonteCursor>, capture::ErroCaptura> {
      return std::unexpected(capture::ErroCaptura(capture::erro::Falha{"sem cursor no teste"}));
    };
    ambiente.abrir_captura = []() -> std::expected<std::unique_ptr<capture::Capturador>, capture::ErroCaptura> {
      return std::unexpected(capture::ErroCaptura(capture::erro::Falha{"sem tela no teste"}));
    };
    ambiente.clipboard_local = [] { return std::unique_ptr<session::ClipboardLocal>(); };
    ambiente.iniciar_clipboard_ole = []() -> std::expected<std::unique_ptr<ThreadDoClipboardOle>, std::string> {
      return std::unexpected(std::string("sem clipboard no teste"));
    };
    ambiente.abrir_exibicao = [] { return std::unique_ptr<Exibicao>(std::make_unique<ExibicaoFalsa>(std::nullopt, std::vector<ModoListado>{})); };
  }

  MeiosDaSessao meios() {
    MeiosDaSessao m{canal, std::make_unique<video::CodificadorFalso>(capture::Dimensoes{1280, 720}), envio, nullptr,
                    std::nullopt, std::move(*rede_do_laco)};
    rede_do_laco.reset();
    return m;
  }

  // What the viewer got, in order.
  std::vector<control::Controle> mensagens() const {
    std::vector<control::Controle> r;
    for (auto& e : canal->enviadas) r.push_back(e.mensagem);
    return r;
  }
  std::vector<EventoDaSessao> da_janela() {
    std::vector<EventoDaSessao> r;
    while (auto e = eventos->tentar_receber()) r.push_back(std::move(*e));
    return r;
  }

  std::shared_ptr<CanalEmMemoria> canal;
  std::shared_ptr<EnvioGravado> envio = std::make_shared<EnvioGravado>();
  ParametrosDaSessao parametros{.segredo = auth::FonteDoSegredo::sem_senha()};
  AmbienteDaSessao ambiente;
  std::optional<Receptor<EventoDaSessao>> eventos;
  std::optional<Remetente<std::string>> chat;
  std::optional<Remetente<ComandoDeTransferencia>> transferencias;
  Remetente<transport::EventoDeRede> rede;
  std::optional<Receptor<transport::EventoDeRede>> rede_do_laco;

  std::optional<RoteiroDoAjudante> ajudante;  // none: no helper installed
  std::shared_ptr<std::optional<VideoFalso>> video_do_ajudante = std::make_shared<std::optional<VideoFalso>>();
  bool captura_local_iniciada = false;
  std::optional<ErroDoHost> captura_local_falha;
  std::unique_ptr<video::Codificador> codificador_local;
  std::optional<VideoFalso> video_local;
};

// Like the transport's runner, but work that another thread completes (the
// joins at the session's end) is awaited, for at most 30 s, instead of
// counting as idle.
template <class F>
void rodar_no_relogio_falso(F corpo) {
  boost::asio::io_context io;
  transport::testes::RelogioFalso relogio(io.get_executor());
  bool terminou = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        boost::asio::any_io_executor ex = io.get_executor();
        co_await corpo(ex, relogio);
        terminou = true;
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!terminou && std::chrono::steady_clock::now() < prazo) {
    io.restart();
    if (io.poll() == 0 && !relogio.avancar()) io.run_one_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(terminou);
}

}  // namespace qor::host::teste
