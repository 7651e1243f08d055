// The host side of the two-process WebRTC test. The signalling server is
// played by the test through this process's standard streams: every relay
// payload the host sends is one JSON line on standard output, every line on
// standard input is a payload from the viewer. After the key exchange the
// host sends the two fingerprints it bound, then echoes every control
// message back, until the channel or its standard input ends.
//
//   qor_webrtc_host_de_teste SEGREDO_BYTE VIEWER_ID HOST_ID
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "qor-transport/webrtc/peer_webrtc.hpp"
#include "qor-transport/webrtc/webrtc_audio.hpp"
#include "qor-transport/webrtc/webrtc_video.hpp"

namespace asio = boost::asio;
using namespace qor;
using namespace qor::transport;

namespace {

int falhar(const std::string& onde, const ErroDeTransporte& e) {
  std::cerr << onde << ": " << e.texto() << std::endl;
  return 1;
}

asio::awaitable<int> hospedar(std::uint8_t byte, proto::PeerId viewer, proto::PeerId host) {
  auto ex = co_await asio::this_coro::executor;
  auto [tx_cmd, rx_cmd] = criar_canal<proto::ClientMessage>(ex);
  Sinalizacao sinalizacao(proto::ServerMessage::Welcome{},
                          Sinalizacao::Canal{std::move(tx_cmd), std::make_shared<TokensDeRelay>(),
                                             std::make_shared<TokensDeRetomada>(),
                                             std::make_shared<std::atomic<bool>>(false), false});
  auto peer = criar_peer(ex, sinalizacao, {}, 7, PapelDoPeer::Answerer, {"127.0.0.1"});
  if (!peer) co_return falhar("criar_peer", peer.error());
  auto video = adicionar_track_de_video(**peer, "video/H264");
  auto audio = adicionar_track_de_audio(**peer);
  if (!video || !audio) co_return falhar("tracks", video ? audio.error() : video.error());

  // Outgoing relays: one JSON line each.
  asio::co_spawn(
      ex,
      [rx = std::move(rx_cmd)]() mutable -> asio::awaitable<void> {
        for (;;) {
          auto m = co_await rx.receber();
          if (!m) break;
          if (auto* r = std::get_if<proto::ClientMessage::Relay>(&m->v)) {
            std::string linha = json::escrever_texto(r->payload) + "\n";
            std::fwrite(linha.data(), 1, linha.size(), stdout);
            std::fflush(stdout);
          }
        }
      },
      asio::detached);

  // Incoming relays: read on a thread of their own (blocking reads), handled
  // on the runtime one after the other.
  auto [tx_in, rx_in] = criar_canal<std::string>(ex);
  std::thread([tx = std::move(tx_in)]() mutable {
    std::string linha;
    while (std::getline(std::cin, linha)) tx.tentar_enviar(linha);
    std::_Exit(0);  // the test is gone: nothing is left to do
  }).detach();
  std::weak_ptr<PeerWebRtc> fraco = *peer;
  asio::co_spawn(
      ex,
      [rx = std::move(rx_in), fraco]() mutable -> asio::awaitable<void> {
        for (;;) {
          auto linha = co_await rx.receber();
          if (!linha) break;
          auto p = json::ler_texto<proto::RelayPayload>(*linha);
          auto alvo = fraco.lock();
          if (!p || !alvo) continue;
          auto r = co_await tratar_sinal_webrtc(*alvo, *p);
          if (!r) std::cerr << "tratar_sinal_webrtc: " << r.error().texto() << std::endl;
        }
      },
      asio::detached);

  auto pendente = co_await aguardar_canal_de_controle(**peer);
  if (!pendente) co_return falhar("aguardar_canal_de_controle", pendente.error());
  auto ctx = ler_descricoes(**peer, viewer, host);
  if (!ctx) co_return falhar("ler_descricoes", ctx.error());
  std::array<std::uint8_t, 32> s{};
  s.fill(byte);
  auto fonte = auth::FonteDoSegredo::segredo(proto::SegredoPake(std::span<const std::uint8_t, 32>(s)));
  auto canal = co_await std::move(*pendente).autenticar(PapelDoPeer::Answerer, std::move(fonte), *ctx);
  if (!canal) co_return falhar("autenticar", canal.error());
  std::string fps = ctx->fp_viewer + "\n" + ctx->fp_host;
  auto r = co_await (*canal)->enviar(std::vector<std::uint8_t>(fps.begin(), fps.end()));
  if (!r) co_return falhar("enviar", r.error());
  for (;;) {
    auto m = co_await (*canal)->receber();
    if (!m) break;
    auto eco = co_await (*canal)->enviar(std::move(*m));
    if (!eco) co_return falhar("eco", eco.error());
  }
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "uso: qor_webrtc_host_de_teste SEGREDO_BYTE VIEWER_ID HOST_ID" << std::endl;
    return 2;
  }
  auto viewer = proto::PeerId::from_str(argv[2]);
  auto host = proto::PeerId::from_str(argv[3]);
  if (!viewer || !host) return 2;
  asio::io_context io;
  auto guarda = asio::make_work_guard(io);
  std::thread fio([&] { io.run(); });
  auto fut = asio::co_spawn(io, hospedar(static_cast<std::uint8_t>(std::stoi(argv[1])), *viewer, *host),
                            asio::use_future);
  int rc = fut.get();
  std::fflush(stdout);
  std::_Exit(rc);  // the peer connection's threads need no orderly end here
}
