#include "qor-viewer/testes/bancada_da_rodada.hpp"

#include <atomic>
#include <utility>

#include "qor-audio/dispositivo/camada_falsa.hpp"
#include "qor-viewer/testes/sinalizacao_sem_servidor.hpp"
#include "qor-viewer/testes/video_de_teste.hpp"

namespace qor::viewer::teste {

namespace net = boost::asio;
using transport::EstadoDaConexao;

EstadoDoTransporteFalso::EstadoDoTransporteFalso(const net::any_io_executor& ex)
    : emissor(criar_vigia(ex, EstadoDaConexao::Connected).first) {}

namespace {

class TransporteFalso final : public TransporteDaRodada {
 public:
  explicit TransporteFalso(std::shared_ptr<EstadoDoTransporteFalso> e) : e_(std::move(e)) {}
  std::string_view nome() const override { return e_->nome; }
  LeitorDaVigia<EstadoDaConexao> estado() const override { return e_->emissor.novo_leitor(); }
  std::optional<std::chrono::nanoseconds> rtt() const override { return e_->rtt; }
  net::awaitable<ResultadoDaReconexao> reconectar(LeitorDaVigia<EstadoDaConexao>&,
                                                  std::optional<RemetenteDeEventos>&) override {
    ++e_->reconexoes;
    if (e_->reconexao) co_return e_->reconexao();
    co_return reconexao::Desistiu{};
  }
  void fechar(proto::SessionId) override {
    e_->fechado = true;
    if (!e_->video_sobrevive) e_->video.reset();
  }

 private:
  std::shared_ptr<EstadoDoTransporteFalso> e_;
};

net::awaitable<void> rodar(ConexaoDaRodada conexao, EntradasDaRodada entradas, AjustesDaRodada ajustes,
                           Remetente<FimDaRodada> fim) {
  auto f = co_await laco_da_sessao_do_viewer(std::move(conexao), std::move(entradas), std::move(ajustes));
  fim.tentar_enviar(std::move(f));
}

const video::QuadroCodificado& chave_de_teste() {
  static const auto quadros = codificar_h264(320, 240, 1, {0});
  return quadros.at(0);
}

}  // namespace

std::unique_ptr<TransporteDaRodada> transporte_falso(std::shared_ptr<EstadoDoTransporteFalso> estado) {
  return std::make_unique<TransporteFalso>(std::move(estado));
}

Bancada::Bancada(const net::any_io_executor& ex, OpcoesDaBancada opcoes)
    : transporte(std::make_shared<EstadoDoTransporteFalso>(ex)), ex_(ex) {
  auto canais = par_de_canais(ex, opcoes.atraso);
  host = std::move(canais.second);
  auto sin = sinalizacao_sem_servidor(ex);
  sinalizacao = std::move(sin.second);
  auto video = criar_canal<transport::QuadroRecebido>(ex);
  transporte->video = std::move(video.first);
  // No sound: the audio task ends at once.
  auto audio = criar_canal<transport::AudioRecebido>(ex);
  conexao.emplace(ConexaoDaRodada{std::move(sin.first),
                            std::move(canais.first),
                            std::move(video.second),
                            std::move(audio.second),
                            transporte_falso(transporte),
                            std::nullopt,
                            proto::SessionId{7}});
  auto in = criar_canal<proto::InputEvent>(ex);
  input = std::move(in.first);
  auto cm = criar_canal<ComandoDaSessao>(ex);
  comandos = std::move(cm.first);
  auto ab = criar_canal<EventoDaSessao>(ex, LimiteDeCanal{opcoes.capacidade_da_aba});
  aba = std::move(ab.second);
  auto f = criar_canal<FimDaRodada>(ex);
  fim_tx_ = std::move(f.first);
  fim = std::move(f.second);

  entradas.video.saida = ".";
  entradas.downloads = opcoes.downloads;
  entradas.mudo = std::make_shared<std::atomic<bool>>(false);
  entradas.eventos = std::move(ab.first);
  entradas.input_rx = std::move(in.second);
  entradas.comandos_rx = std::move(cm.second);
  ajustes.relogio = opcoes.relogio;
  audio::RoteiroDeSomFalso sem_som;
  sem_som.tem_dispositivo = false;
  ajustes.camada = audio::SomFalso::criar(sem_som)->fabrica();
}

void Bancada::iniciar() {
  rodada_ = Tarefa::iniciar(ex_, rodar(std::move(*conexao), std::move(entradas), ajustes, fim_tx_), "rodada de teste");
}

net::awaitable<std::optional<control::Controle>> Bancada::do_viewer() {
  auto m = co_await host->receber();
  if (!m) co_return std::nullopt;
  auto c = control::Controle::decodificar(*m);
  if (!c) co_return std::nullopt;
  co_return std::move(*c);
}

net::awaitable<bool> Bancada::para_o_viewer(const control::Controle& c) {
  auto texto = c.codificar();
  if (!texto) co_return false;
  std::vector<std::uint8_t> bytes(texto->begin(), texto->end());
  auto r = co_await host->enviar(std::move(bytes));
  co_return r.has_value();
}

void Bancada::quadro_chave() {
  const auto& q = chave_de_teste();
  if (transporte->video)
    transporte->video->tentar_enviar(transport::QuadroRecebido{transport::BytesCompartilhados(q.dados), 1, true, true,
                                                               false});
}

}  // namespace qor::viewer::teste
