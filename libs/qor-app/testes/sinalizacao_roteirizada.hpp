#pragma once
// For tests: a signalling handle with no server behind it. What the code
// under test sends is read from `comandos`; what the server would say is
// pushed into `eventos` (closing it is the lost connection); resume tokens are
// set in `retomada` as the I/O task would.
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <gtest/gtest.h>

#include "qor-base/canal.hpp"
#include "qor-proto/client_message.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::app::testes {

struct SinalizacaoRoteirizada {
  transport::Sinalizacao sinalizacao;
  Receptor<proto::ClientMessage> comandos;
  std::optional<Remetente<transport::EventoDeSinalizacao>> eventos;
  std::optional<Receptor<transport::EventoDeSinalizacao>> receptor;  // for the code under test
  std::shared_ptr<transport::TokensDeRetomada> retomada;

  static SinalizacaoRoteirizada criar(const boost::asio::any_io_executor& ex, proto::ServerMessage::Welcome w = {}) {
    auto [cmd_tx, cmd_rx] = criar_canal<proto::ClientMessage>(ex);
    auto [ev_tx, ev_rx] = criar_canal<transport::EventoDeSinalizacao>(ex);
    auto retomada = std::make_shared<transport::TokensDeRetomada>();
    transport::Sinalizacao s(w, transport::Sinalizacao::Canal{std::move(cmd_tx), std::make_shared<transport::TokensDeRelay>(),
                                                           retomada, std::make_shared<std::atomic<bool>>(false), true});
    return {std::move(s), std::move(cmd_rx), std::move(ev_tx), std::move(ev_rx), std::move(retomada)};
  }

  void dar_token_de_retomada(std::uint64_t sessao, std::string token) {
    std::lock_guard trava(retomada->mutex);
    retomada->por_sessao.insert_or_assign(sessao, proto::TextoSecreto(std::move(token)));
  }
  void enviar(transport::EventoDeSinalizacao e) { ASSERT_EQ(eventos->tentar_enviar(std::move(e)), ResultadoDoEnvio::Enviado); }
  void cair() { eventos.reset(); }

  // Everything sent so far, without waiting.
  std::vector<proto::ClientMessage> enviados() {
    std::vector<proto::ClientMessage> v;
    while (auto m = comandos.tentar_receber()) v.push_back(std::move(*m));
    return v;
  }
};

}  // namespace qor::app::testes
