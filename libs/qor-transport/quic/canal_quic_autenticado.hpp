#pragma once
// The control channel over QUIC: one bidirectional stream, authenticated by
// the key exchange with both certificate fingerprints bound into it, then
// framed messages both ways. The viewer opens the stream, the host accepts
// it; both then call `identidades_do_canal_quic` and `autenticar_canal_quic`.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qor-auth/contexto_handshake.hpp"
#include "qor-auth/fonte_do_segredo.hpp"
#include "qor-auth/handshake.hpp"
#include "qor-base/canal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-transport/canal_de_controle.hpp"
#include "qor-transport/quic/endpoint_quic.hpp"
#include "qor-transport/papel_do_peer.hpp"

namespace qor::transport {

// Messages the reader may hold ahead of the consumer: 64, and no more than
// two of the largest.
inline constexpr std::size_t kMensagensNaFila = 64;
inline constexpr std::size_t kBytesNaFila = 2 * kTetoDaMensagem;

// Both sides build the same context: each one's view of the other's
// certificate goes in, so a certificate substituted on the path makes the key
// confirmation fail.
std::expected<auth::ContextoHandshake, ErroDeTransporte> identidades_do_canal_quic(
    const ConexaoQuic& conexao, std::string_view fingerprint_proprio, PapelDoPeer papel, std::uint64_t sessao,
    proto::PeerId viewer, proto::PeerId host);

class CanalQuicAutenticado final : public CanalDeControle {
 public:
  CanalQuicAutenticado(EnvioQuic envio, Receptor<std::vector<std::uint8_t>> recepcao, Tarefa leitor,
                       auth::SessionKey chave, const boost::asio::any_io_executor& executor);
  ~CanalQuicAutenticado() override;

  std::string depuracao() const override { return "CanalQuicAutenticado"; }
  boost::asio::awaitable<std::expected<void, ErroDeTransporte>> enviar(std::vector<std::uint8_t> mensagem) override;
  boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> receber() override;
  std::uint64_t bytes_pendentes() const override { return pendentes_->load(); }

 private:
  struct Tranca;
  Receptor<std::vector<std::uint8_t>> canal_de_recepcao_;
  std::unique_ptr<EnvioQuic> envio_;
  std::unique_ptr<Tranca> tranca_;
  std::shared_ptr<std::atomic<std::uint64_t>> pendentes_;
  auth::SessionKey chave_;
  Tarefa leitor_;
};

// Runs the key exchange over the stream; on success the stream becomes the
// session's control channel, with a reader task feeding `receber`.
boost::asio::awaitable<std::expected<std::unique_ptr<CanalDeControle>, ErroDeTransporte>> autenticar_canal_quic(
    StreamBidi stream, PapelDoPeer papel, auth::FonteDoSegredo fonte, auth::ContextoHandshake contexto);

// The reader task: frames from the stream into the channel, waiting while it
// is full, until the peer finishes the stream, a read fails or the receiver
// is gone.
boost::asio::awaitable<void> ler_canal_de_controle(RecepcaoQuic recepcao, Remetente<std::vector<std::uint8_t>> saida);

}  // namespace qor::transport
