#include "qor-viewer/testes/canal_em_memoria.hpp"

#include <mutex>
#include <optional>

#include "qor-base/canal.hpp"

namespace qor::viewer::teste {

namespace net = boost::asio;
using Bytes = std::vector<std::uint8_t>;

struct CanalEmMemoria::Estado {
  // [0]: towards the first end, [1]: towards the second.
  std::mutex mutex;
  std::optional<Remetente<Bytes>> para[2];
  Receptor<Bytes> de[2];
  AtrasoDoCanal atraso;

  void encerrar() {
    std::lock_guard g(mutex);
    para[0].reset();
    para[1].reset();
  }
};

CanalEmMemoria::CanalEmMemoria(std::shared_ptr<Estado> e, bool primeiro) : e_(std::move(e)), primeiro_(primeiro) {}
CanalEmMemoria::~CanalEmMemoria() { encerrar(); }

void CanalEmMemoria::encerrar() { e_->encerrar(); }

net::awaitable<std::expected<void, transport::ErroDeTransporte>> CanalEmMemoria::enviar(Bytes mensagem) {
  if (mensagem.size() > transport::kTetoDaMensagem)
    co_return std::unexpected(transport::erro_quic("mensagem acima do teto do canal"));
  if (primeiro_ && e_->atraso.relogio) co_await e_->atraso.relogio->dormir(e_->atraso.por_envio);
  std::optional<Remetente<Bytes>> destino;
  {
    std::lock_guard g(e_->mutex);
    destino = e_->para[primeiro_ ? 1 : 0];
  }
  if (!destino || destino->tentar_enviar(std::move(mensagem)) != ResultadoDoEnvio::Enviado)
    co_return std::unexpected(transport::ErroDeTransporte(transport::erro::SessaoEncerrada{}));
  co_return std::expected<void, transport::ErroDeTransporte>{};
}

net::awaitable<std::optional<Bytes>> CanalEmMemoria::receber() {
  co_return co_await e_->de[primeiro_ ? 0 : 1].receber();
}

std::pair<std::unique_ptr<CanalEmMemoria>, std::unique_ptr<CanalEmMemoria>> par_de_canais(
    const net::any_io_executor& ex, AtrasoDoCanal atraso) {
  auto e = std::make_shared<CanalEmMemoria::Estado>();
  e->atraso = atraso;
  for (int i = 0; i < 2; ++i) {
    auto c = criar_canal<Bytes>(ex);
    e->para[i] = std::move(c.first);
    e->de[i] = std::move(c.second);
  }
  return {std::make_unique<CanalEmMemoria>(e, true), std::make_unique<CanalEmMemoria>(e, false)};
}

}  // namespace qor::viewer::teste
