#include "midia_quic_conexao_falsa.hpp"

namespace qor::transport::teste {

namespace asio = boost::asio;

namespace {

class StreamDeRecepcaoFalso final : public StreamDeRecepcao {
 public:
  explicit StreamDeRecepcaoFalso(std::vector<std::uint8_t> b) : bytes_(std::move(b)) {}
  asio::awaitable<std::expected<std::vector<std::uint8_t>, std::string>> ler_ate_o_fim(std::size_t limite) override {
    if (bytes_.size() > limite)
      co_return std::unexpected("o stream passou do limite de " + std::to_string(limite) + " bytes");
    co_return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

class StreamDeEnvioFalso final : public StreamDeEnvio {
 public:
  explicit StreamDeEnvioFalso(std::shared_ptr<ConexaoFalsa> c) : c_(std::move(c)) {}
  void definir_prioridade(int p) override { c_->prioridades.push_back(p); }
  asio::awaitable<std::expected<void, std::string>> escrever_tudo(std::span<const std::uint8_t> b) override {
    if (c_->fechou_) co_return std::unexpected(std::string("conexão fechada"));
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    co_return std::expected<void, std::string>{};
  }
  asio::awaitable<std::expected<void, std::string>> finalizar() override {
    if (c_->fechou_) co_return std::unexpected(std::string("conexão fechada"));
    c_->streams_enviados.push_back(bytes_);
    if (auto o = c_->outro_.lock()) o->entregar_stream(std::move(bytes_));
    co_return std::expected<void, std::string>{};
  }

 private:
  std::shared_ptr<ConexaoFalsa> c_;
  std::vector<std::uint8_t> bytes_;
};

ConexaoFalsa::ConexaoFalsa(const asio::any_io_executor& ex)
    : ex_(ex),
      fechada_tx_(std::move(criar_vigia<bool>(ex, false).first)) {
  std::tie(para_mim_, datagramas_) = criar_canal<BytesCompartilhados>(ex);
  std::tie(streams_para_mim_, streams_) = criar_canal<std::vector<std::uint8_t>>(ex);
}

std::pair<std::shared_ptr<ConexaoFalsa>, std::shared_ptr<ConexaoFalsa>> ConexaoFalsa::par(
    const asio::any_io_executor& ex) {
  auto a = std::make_shared<ConexaoFalsa>(ex);
  auto b = std::make_shared<ConexaoFalsa>(ex);
  a->outro_ = b;
  b->outro_ = a;
  return {a, b};
}

std::expected<void, std::string> ConexaoFalsa::enviar_datagrama(const BytesCompartilhados& d) {
  if (fechou_) return std::unexpected(std::string("conexão fechada"));
  if (!max_datagrama_) return std::unexpected(std::string("o outro lado não aceita datagramas"));
  if (d.size() > *max_datagrama_)
    return std::unexpected("datagrama de " + std::to_string(d.size()) + " bytes passa do máximo de " +
                           std::to_string(*max_datagrama_));
  datagramas_enviados.push_back(d);
  if (perder && perder(d)) return {};
  if (auto o = outro_.lock()) o->para_mim_.tentar_enviar(d);
  return {};
}

asio::awaitable<std::expected<std::unique_ptr<StreamDeEnvio>, std::string>> ConexaoFalsa::abrir_uni() {
  if (fechou_) co_return std::unexpected(std::string("conexão fechada"));
  co_return std::make_unique<StreamDeEnvioFalso>(shared_from_this());
}

asio::awaitable<std::expected<BytesCompartilhados, std::string>> ConexaoFalsa::receber_datagrama() {
  auto d = co_await datagramas_.receber();
  if (!d) co_return std::unexpected(std::string("conexão fechada"));
  co_return std::move(*d);
}

asio::awaitable<std::expected<std::unique_ptr<StreamDeRecepcao>, std::string>> ConexaoFalsa::aceitar_uni() {
  auto s = co_await streams_.receber();
  if (!s) co_return std::unexpected(std::string("conexão fechada"));
  co_return std::make_unique<StreamDeRecepcaoFalso>(std::move(*s));
}

asio::awaitable<void> ConexaoFalsa::fechada() {
  auto leitor = fechada_tx_.novo_leitor();
  while (!leitor.ver()) {
    auto mudou = co_await leitor.mudou();
    if (!mudou) co_return;
  }
}

void ConexaoFalsa::entregar_stream(std::vector<std::uint8_t> bytes) {
  streams_para_mim_.tentar_enviar(std::move(bytes));
}

void ConexaoFalsa::fechar() {
  for (auto* c : {this, outro_.lock().get()}) {
    if (!c || c->fechou_) continue;
    c->fechou_ = true;
    c->para_mim_ = {};
    c->streams_para_mim_ = {};
    c->fechada_tx_.definir(true);
  }
}

}  // namespace qor::transport::teste
