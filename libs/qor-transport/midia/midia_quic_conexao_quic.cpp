#include "qor-transport/midia/midia_quic_conexao_quic.hpp"

#include <string>
#include <utility>
#include <variant>

namespace qor::transport {

namespace asio = boost::asio;

namespace {

std::string texto_do_datagrama(ErroDeDatagrama e) {
  switch (e) {
    case ErroDeDatagrama::NaoSuportado:
      return "o outro lado não aceita datagramas";
    case ErroDeDatagrama::GrandeDemais:
      return "datagrama maior do que o caminho aceita";
    case ErroDeDatagrama::FilaCheia:
      return "fila de datagramas cheia";
    case ErroDeDatagrama::ConexaoFechada:
      return "conexão fechada";
  }
  return "falha desconhecida";
}

// The cause alone: the media code adds its own context and the QUIC prefix.
std::string causa(const ErroDeTransporte& e) {
  if (auto* q = std::get_if<erro::Quic>(&e.variante())) return q->texto;
  return e.texto();
}

class Envio final : public StreamDeEnvio {
 public:
  explicit Envio(EnvioQuic e) : e_(std::move(e)) {}
  void definir_prioridade(int p) override { e_.definir_prioridade(p); }
  asio::awaitable<std::expected<void, std::string>> escrever_tudo(std::span<const std::uint8_t> bytes) override {
    auto r = co_await e_.escrever_tudo(bytes);
    if (!r) co_return std::unexpected(r.error().texto());
    co_return std::expected<void, std::string>{};
  }
  asio::awaitable<std::expected<void, std::string>> finalizar() override {
    auto r = co_await e_.finalizar();
    if (!r) co_return std::unexpected(r.error().texto());
    co_return std::expected<void, std::string>{};
  }

 private:
  EnvioQuic e_;
};

class Recepcao final : public StreamDeRecepcao {
 public:
  explicit Recepcao(RecepcaoQuic r) : r_(std::move(r)) {}
  asio::awaitable<std::expected<std::vector<std::uint8_t>, std::string>> ler_ate_o_fim(std::size_t limite) override {
    auto r = co_await r_.ler_ate_o_fim(limite);
    if (!r) co_return std::unexpected(r.error().texto());
    co_return std::move(*r);
  }

 private:
  RecepcaoQuic r_;
};

class ConexaoDeMidiaQuic final : public ConexaoDeMidia {
 public:
  ConexaoDeMidiaQuic(ConexaoQuic c, asio::any_io_executor ex) : c_(std::move(c)), ex_(std::move(ex)) {}

  asio::any_io_executor executor() const override { return ex_; }
  std::optional<std::size_t> max_datagrama() const override {
    auto d = c_.max_datagrama();
    if (d == 0) return std::nullopt;
    return d;
  }
  std::size_t espaco_livre_de_datagramas() const override { return c_.espaco_livre_datagramas(); }
  std::expected<void, std::string> enviar_datagrama(const BytesCompartilhados& d) override {
    auto r = c_.enviar_datagrama(std::vector<std::uint8_t>(d.span().begin(), d.span().end()));
    if (!r) return std::unexpected(texto_do_datagrama(r.error()));
    return {};
  }
  asio::awaitable<std::expected<std::unique_ptr<StreamDeEnvio>, std::string>> abrir_uni() override {
    auto s = co_await c_.abrir_uni();
    if (!s) co_return std::unexpected(causa(s.error()));
    co_return std::make_unique<Envio>(std::move(*s));
  }
  asio::awaitable<std::expected<BytesCompartilhados, std::string>> receber_datagrama() override {
    auto d = co_await c_.receber_datagrama();
    if (!d) co_return std::unexpected(std::string("conexão fechada"));
    co_return BytesCompartilhados(std::move(*d));
  }
  asio::awaitable<std::expected<std::unique_ptr<StreamDeRecepcao>, std::string>> aceitar_uni() override {
    auto s = co_await c_.aceitar_uni();
    if (!s) co_return std::unexpected(causa(s.error()));
    co_return std::make_unique<Recepcao>(std::move(*s));
  }
  AmostraDoCaminho caminho() const override {
    auto e = c_.estatisticas();
    return {e.rtt, e.cwnd, e.pacotes_perdidos, e.pacotes_enviados};
  }
  asio::awaitable<void> fechada() override { co_await c_.fechamento(); }

 private:
  ConexaoQuic c_;
  asio::any_io_executor ex_;
};

}  // namespace

std::shared_ptr<ConexaoDeMidia> conexao_de_midia(ConexaoQuic conexao, asio::any_io_executor executor) {
  return std::make_shared<ConexaoDeMidiaQuic>(std::move(conexao), std::move(executor));
}

}  // namespace qor::transport
