#include "qor-transport/webrtc/peer_webrtc.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "qor-auth/fingerprint_sdp.hpp"
#include "qor-base/log.hpp"
#include "qor-transport/autenticacao_do_canal.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {

// The exchange takes two messages from the peer, each well under 1 KiB; the
// peer is not authenticated while they arrive, so they stay small.
constexpr std::size_t kMensagensDoHandshake = 2;
constexpr std::size_t kLimiteAntesDaAutenticacao = 65536;

std::string_view nome_do_estado(EstadoDaPilha e) {
  constexpr std::string_view nomes[] = {"unspecified", "new", "connecting", "connected", "disconnected", "failed", "closed"};
  return nomes[static_cast<std::size_t>(e)];
}

std::expected<void, ErroDeTransporte> enviar_mensagem_de_controle(CanalDeDadosWebRtc& canal,
                                                                  std::span<const std::uint8_t> mensagem) {
  if (mensagem.size() > kTetoDaMensagem)
    return std::unexpected(
        erro::WebRtc{fmt::format("mensagem de {} bytes acima do teto {}", mensagem.size(), kTetoDaMensagem)});
  for (const auto& f : fragmentar_controle(mensagem)) {
    auto r = canal.enviar(f);
    if (!r) return std::unexpected(erro::WebRtc{r.error()});
  }
  return {};
}

// The exchange's messages travel framed like every control message.
class TransporteDoCanalDeDados final : public TransporteDeHandshake {
 public:
  TransporteDoCanalDeDados(CanalDeDadosWebRtc& canal, Receptor<std::vector<std::uint8_t>>& mensagens)
      : canal_(canal), mensagens_(mensagens) {}
  asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(std::vector<std::uint8_t> mensagem) override {
    co_return enviar_mensagem_de_controle(canal_, mensagem);
  }
  asio::awaitable<std::expected<std::vector<std::uint8_t>, Fim>> receber(
      std::chrono::steady_clock::time_point prazo) override {
    bool expirou = false;
    auto m = co_await mensagens_.receber_ate(prazo, &expirou);
    if (m) co_return std::move(*m);
    co_return std::unexpected(expirou ? Fim::Expirou : Fim::Encerrado);
  }

 private:
  CanalDeDadosWebRtc& canal_;
  Receptor<std::vector<std::uint8_t>>& mensagens_;
};

}  // namespace

PeerWebRtc::~PeerWebRtc() = default;

EstadoDaConexao estado_da_conexao(EstadoDaPilha e) {
  switch (e) {
    case EstadoDaPilha::New:
    case EstadoDaPilha::Connecting: return EstadoDaConexao::Connecting;
    case EstadoDaPilha::Connected: return EstadoDaConexao::Connected;
    case EstadoDaPilha::Disconnected: return EstadoDaConexao::Disconnected;
    case EstadoDaPilha::Failed: return EstadoDaConexao::Failed;
    case EstadoDaPilha::Closed:
    case EstadoDaPilha::Unspecified: return EstadoDaConexao::Closed;
  }
  return EstadoDaConexao::Closed;
}

std::expected<std::shared_ptr<PeerWebRtc>, ErroDeTransporte> criar_peer(const asio::any_io_executor& executor,
                                                                       Sinalizacao sinalizacao,
                                                                       std::vector<proto::IceServer> ice_servers,
                                                                       std::uint64_t sessao, PapelDoPeer papel,
                                                                       std::vector<std::string> enderecos_locais) {
  ConfiguracaoWebRtc cfg;
  for (auto& s : ice_servers)
    cfg.servidores_ice.push_back(
        {std::move(s.urls), s.username.value_or(""), s.credential ? s.credential->texto() : std::string()});
  cfg.enderecos_locais = std::move(enderecos_locais);

  auto [emissor, leitor] = criar_vigia(executor, EstadoDaConexao::Connecting);
  auto [tx_canais, rx_canais] = criar_canal<std::shared_ptr<CanalDeDadosWebRtc>>(executor);
  auto peer = std::make_shared<PeerWebRtc>(std::move(sinalizacao), std::move(leitor), sessao, papel, executor);
  peer->canais_de_dados = std::move(rx_canais);
  auto [tx_vez, rx_vez] = criar_canal<int>(executor);
  tx_vez.tentar_enviar(0);
  peer->vez_de_ler = std::move(rx_vez);
  peer->devolver_vez = std::move(tx_vez);

  ConexaoWebRtc::Ouvintes ouvintes;
  ouvintes.ao_candidato_local = [s = peer->sinalizacao, sessao](CandidatoIce c) {
    proto::RelayPayload p{proto::RelayPayload::IceCandidate{std::move(c.candidate), std::move(c.sdp_mid),
                                                            c.sdp_m_line_index}};
    (void)s.enviar_relay(proto::SessionId{sessao}, p);
  };
  auto vigia = std::make_shared<EmissorDaVigia<EstadoDaConexao>>(std::move(emissor));
  ouvintes.ao_mudar_estado = [vigia](EstadoDaPilha e) {
    QOR_LOG_DEBUG(kAlvoPeer, "estado da conexão mudou", log::campo("novo", nome_do_estado(e)));
    if (vigia->tem_leitores()) vigia->definir(estado_da_conexao(e));
  };
  if (papel == PapelDoPeer::Answerer) {
    ouvintes.ao_receber_canal = [tx = tx_canais](std::shared_ptr<CanalDeDadosWebRtc> c) mutable {
      auto rotulo = c->rotulo();
      QOR_LOG_DEBUG(kAlvoPeer, "canal de dados recebido", log::campo("rotulo", rotulo));
      if (rotulo == kRotuloDeControle) tx.tentar_enviar(std::move(c));
    };
  }
  auto conexao = ConexaoWebRtc::criar(executor, cfg, std::move(ouvintes));
  if (!conexao) return std::unexpected(erro::WebRtc{conexao.error()});
  peer->conexao_webrtc = std::move(*conexao);
  if (papel == PapelDoPeer::Offerer) {
    auto canal = peer->conexao_webrtc->criar_canal_de_dados(std::string(kRotuloDeControle));
    if (!canal) return std::unexpected(erro::WebRtc{canal.error()});
    tx_canais.tentar_enviar(std::move(*canal));
  }
  return peer;
}

asio::awaitable<std::expected<void, ErroDeTransporte>> enviar_offer(PeerWebRtc& peer, bool ice_restart) {
  if (peer.papel == PapelDoPeer::Answerer)
    co_return std::unexpected(erro::OperacaoInvalida{PapelDoPeer::Offerer, PapelDoPeer::Answerer});
  if (ice_restart)
    co_return std::unexpected(erro::WebRtc{"esta pilha WebRTC não reinicia o ICE; a conexão precisa ser refeita"});
  auto offer = co_await peer.conexao_webrtc->criar_offer();
  if (!offer) co_return std::unexpected(erro::WebRtc{offer.error()});
  auto local = co_await peer.conexao_webrtc->definir_descricao_local(TipoSdp::Offer, *offer);
  if (!local) co_return std::unexpected(erro::WebRtc{local.error()});
  QOR_LOG_DEBUG(kAlvoPeer, "offer enviada", log::campo("sessao", peer.sessao), log::campo("ice_restart", ice_restart));
  co_return peer.sinalizacao.enviar_relay(proto::SessionId{peer.sessao},
                                          proto::RelayPayload{proto::RelayPayload::Offer{std::move(*offer)}});
}

void aplicar_candidatos_pendentes(PeerWebRtc& peer) {
  std::vector<CandidatoIce> tomados;
  {
    std::lock_guard g(peer.candidatos_pendentes->mutex);
    tomados.swap(peer.candidatos_pendentes->lista);
  }
  if (tomados.empty()) return;
  QOR_LOG_DEBUG(kAlvoPeer, "aplicando candidatos ICE em espera", log::campo("quantos", tomados.size()));
  for (const auto& c : tomados) {
    auto r = peer.conexao_webrtc->adicionar_candidato(c);
    if (!r) QOR_LOG_WARN(kAlvoPeer, "candidato ICE em espera foi recusado", log::campo("erro", r.error()));
  }
}

std::expected<auth::ContextoHandshake, ErroDeTransporte> ler_descricoes(const PeerWebRtc& peer, proto::PeerId viewer,
                                                                       proto::PeerId host) {
  auto local = peer.conexao_webrtc->descricao_local();
  if (!local) return std::unexpected(erro::HandshakeInvalido{"sem descrição local"});
  auto remota = peer.conexao_webrtc->descricao_remota();
  if (!remota) return std::unexpected(erro::HandshakeInvalido{"sem descrição remota"});
  auto fp_local = auth::fingerprint_da_sdp(*local);
  if (!fp_local) return std::unexpected(erro_da_autenticacao(fp_local.error()));
  auto fp_remoto = auth::fingerprint_da_sdp(*remota);
  if (!fp_remoto) return std::unexpected(erro_da_autenticacao(fp_remoto.error()));
  bool viewer_aqui = peer.papel == PapelDoPeer::Offerer;
  return auth::ContextoHandshake{peer.sessao, viewer, host, viewer_aqui ? *fp_local : *fp_remoto,
                                 viewer_aqui ? *fp_remoto : *fp_local};
}

asio::awaitable<std::expected<void, ErroDeTransporte>> tratar_sinal_webrtc(PeerWebRtc& peer,
                                                                          const proto::RelayPayload& payload) {
  auto& conexao = *peer.conexao_webrtc;
  if (auto* offer = std::get_if<proto::RelayPayload::Offer>(&payload.v)) {
    if (peer.papel != PapelDoPeer::Answerer)
      co_return std::unexpected(erro::OperacaoInvalida{PapelDoPeer::Answerer, peer.papel});
    auto r = co_await conexao.definir_descricao_remota(TipoSdp::Offer, offer->sdp);
    if (!r) co_return std::unexpected(erro::WebRtc{r.error()});
    aplicar_candidatos_pendentes(peer);
    auto answer = co_await conexao.criar_answer();
    if (!answer) co_return std::unexpected(erro::WebRtc{answer.error()});
    auto local = co_await conexao.definir_descricao_local(TipoSdp::Answer, *answer);
    if (!local) co_return std::unexpected(erro::WebRtc{local.error()});
    co_return peer.sinalizacao.enviar_relay(proto::SessionId{peer.sessao},
                                            proto::RelayPayload{proto::RelayPayload::Answer{std::move(*answer)}});
  }
  if (auto* answer = std::get_if<proto::RelayPayload::Answer>(&payload.v)) {
    if (peer.papel != PapelDoPeer::Offerer)
      co_return std::unexpected(erro::OperacaoInvalida{PapelDoPeer::Offerer, peer.papel});
    auto r = co_await conexao.definir_descricao_remota(TipoSdp::Answer, answer->sdp);
    if (!r) co_return std::unexpected(erro::WebRtc{r.error()});
    aplicar_candidatos_pendentes(peer);
    co_return std::expected<void, ErroDeTransporte>{};
  }
  if (auto* c = std::get_if<proto::RelayPayload::IceCandidate>(&payload.v)) {
    CandidatoIce candidato{c->candidate, c->sdp_mid, c->sdp_m_line_index, std::nullopt};
    if (!conexao.descricao_remota()) {
      std::lock_guard g(peer.candidatos_pendentes->mutex);
      peer.candidatos_pendentes->lista.push_back(std::move(candidato));
      co_return std::expected<void, ErroDeTransporte>{};
    }
    auto r = conexao.adicionar_candidato(candidato);
    if (!r) co_return std::unexpected(erro::WebRtc{r.error()});
    co_return std::expected<void, ErroDeTransporte>{};
  }
  QOR_LOG_WARN(kAlvoPeer, "payload de QUIC ignorado na sessão WebRTC", log::campo("sessao", peer.sessao));
  co_return std::expected<void, ErroDeTransporte>{};
}

asio::awaitable<std::expected<CanalDeDadosPendente, ErroDeTransporte>> aguardar_canal_de_controle(PeerWebRtc& peer) {
  // Results are named: g++ 12 miscompiles a co_await inside a condition.
  auto vez = co_await peer.vez_de_ler.receber();
  if (!vez) co_return std::unexpected(erro::SessaoEncerrada{});
  auto canal = co_await peer.canais_de_dados.receber();
  peer.devolver_vez.tentar_enviar(0);
  if (!canal) co_return std::unexpected(erro::SessaoEncerrada{});

  auto ex = co_await asio::this_coro::executor;
  auto [tx_aberto, rx_aberto] = criar_canal<int>(ex, {.mensagens = 1});
  auto [tx_msgs, rx_msgs] = criar_canal<std::vector<std::uint8_t>>(ex);
  // What the handlers hold, on the connection's strand. When the channel
  // closes they let go of their senders, so a wait for the opening and the
  // reader of the messages both see the end.
  struct Ligacao {
    std::optional<Remetente<int>> aberto;
    std::optional<Remetente<std::vector<std::uint8_t>>> mensagens;
    RemontagemDeControle remontagem{kLimiteAntesDaAutenticacao};
    std::size_t inteiras = 0;
  };
  auto l = std::make_shared<Ligacao>();
  l->aberto.emplace(std::move(tx_aberto));
  l->mensagens.emplace(std::move(tx_msgs));
  (*canal)->instalar({
      .ao_abrir =
          [l] {
            if (l->aberto) l->aberto->tentar_enviar(1);
          },
      .ao_mensagem =
          [l, sessao = peer.sessao](std::vector<std::uint8_t> fragmento) {
            auto r = l->remontagem.acrescentar(fragmento);
            if (r.descarte)
              QOR_LOG_WARN(kAlvoPeer, "mensagem de controle descartada", log::campo("sessao", sessao),
                           log::campo("motivo", *r.descarte));
            if (!r.mensagem || !l->mensagens) return;
            if (++l->inteiras == kMensagensDoHandshake) l->remontagem.definir_limite(kTetoDaMensagem);
            l->mensagens->tentar_enviar(std::move(*r.mensagem));
          },
      .ao_fechar =
          [l] {
            l->aberto.reset();
            l->mensagens.reset();
          },
  });
  auto estado = (*canal)->estado_pronto();
  bool ja_aberto = estado.size() == 4 && std::equal(estado.begin(), estado.end(), "open", [](char a, char b) {
                     return (a | 0x20) == b;
                   });
  if (!ja_aberto) {
    auto sinal = co_await rx_aberto.receber();
    if (!sinal) co_return std::unexpected(erro::SessaoEncerrada{});
  }
  QOR_LOG_INFO(kAlvoPeer, "canal de controle aberto", log::campo("sessao", peer.sessao));
  co_return CanalDeDadosPendente{std::move(*canal), std::move(rx_msgs)};
}

asio::awaitable<std::expected<std::unique_ptr<AuthenticatedChannel>, ErroDeTransporte>> CanalDeDadosPendente::autenticar(
    PapelDoPeer papel, auth::FonteDoSegredo fonte, auth::ContextoHandshake contexto) && {
  TransporteDoCanalDeDados transporte(*canal_de_dados, mensagens);
  auto chave = co_await autenticar_canal(transporte, papel, std::move(fonte), std::move(contexto));
  if (!chave) co_return std::unexpected(chave.error());
  co_return std::make_unique<AuthenticatedChannel>(std::move(canal_de_dados), std::move(mensagens), std::move(*chave));
}

AuthenticatedChannel::AuthenticatedChannel(std::shared_ptr<CanalDeDadosWebRtc> canal,
                                           Receptor<std::vector<std::uint8_t>> mensagens, auth::SessionKey chave)
    : canal_(std::move(canal)), mensagens_(std::move(mensagens)), chave_(std::move(chave)) {}

asio::awaitable<std::expected<void, ErroDeTransporte>> AuthenticatedChannel::enviar(std::vector<std::uint8_t> mensagem) {
  // The fragments of one message go out together, never between another's.
  std::lock_guard g(envio_);
  co_return enviar_mensagem_de_controle(*canal_, mensagem);
}

asio::awaitable<std::optional<std::vector<std::uint8_t>>> AuthenticatedChannel::receber() {
  co_return co_await mensagens_.receber();
}

std::uint64_t AuthenticatedChannel::bytes_pendentes() const { return canal_->bytes_em_buffer(); }

}  // namespace qor::transport
