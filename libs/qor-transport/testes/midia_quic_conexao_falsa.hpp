#pragma once
// Two media connections joined in memory, for tests: datagrams go straight
// to the other side (unless `perder` says this one is lost on the way), a
// stream reaches the other side whole once finished. What the real
// connection measures (maximum datagram, free queue space, path statistics)
// is set by the test. Single-threaded: everything runs on one io_context.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/vigia.hpp"
#include "qor-transport/midia/midia_quic_conexao.hpp"

namespace qor::transport::teste {

class ConexaoFalsa final : public ConexaoDeMidia, public std::enable_shared_from_this<ConexaoFalsa> {
 public:
  static std::pair<std::shared_ptr<ConexaoFalsa>, std::shared_ptr<ConexaoFalsa>> par(
      const boost::asio::any_io_executor& ex);

  explicit ConexaoFalsa(const boost::asio::any_io_executor& ex);

  boost::asio::any_io_executor executor() const override { return ex_; }
  std::optional<std::size_t> max_datagrama() const override { return max_datagrama_; }
  std::size_t espaco_livre_de_datagramas() const override { return espaco_livre_; }
  std::expected<void, std::string> enviar_datagrama(const BytesCompartilhados& d) override;
  boost::asio::awaitable<std::expected<std::unique_ptr<StreamDeEnvio>, std::string>> abrir_uni() override;
  boost::asio::awaitable<std::expected<BytesCompartilhados, std::string>> receber_datagrama() override;
  boost::asio::awaitable<std::expected<std::unique_ptr<StreamDeRecepcao>, std::string>> aceitar_uni() override;
  AmostraDoCaminho caminho() const override { return caminho_; }
  boost::asio::awaitable<void> fechada() override;

  // Ends both sides.
  void fechar();

  std::optional<std::size_t> max_datagrama_ = 1200;
  std::size_t espaco_livre_ = 262144;
  AmostraDoCaminho caminho_;
  std::function<bool(const BytesCompartilhados&)> perder;
  // What this side handed over, for the test to look at.
  std::vector<BytesCompartilhados> datagramas_enviados;
  std::vector<std::vector<std::uint8_t>> streams_enviados;
  std::vector<int> prioridades;

 private:
  friend class StreamDeEnvioFalso;
  void entregar_stream(std::vector<std::uint8_t> bytes);

  boost::asio::any_io_executor ex_;
  std::weak_ptr<ConexaoFalsa> outro_;
  Remetente<BytesCompartilhados> para_mim_;
  Receptor<BytesCompartilhados> datagramas_;
  Remetente<std::vector<std::uint8_t>> streams_para_mim_;
  Receptor<std::vector<std::uint8_t>> streams_;
  EmissorDaVigia<bool> fechada_tx_;
  bool fechou_ = false;
};

}  // namespace qor::transport::teste
