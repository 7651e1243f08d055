#pragma once
// For tests and benchmarks: a signalling handle that goes nowhere. What it
// would send lands on the returned receiver; `token_de_retomada`, when given,
// is the resume token the server issued for `sessao`.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor-base/canal.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::viewer::teste {

inline std::pair<transport::Sinalizacao, Receptor<proto::ClientMessage>> sinalizacao_sem_servidor(
    const boost::asio::any_io_executor& ex, std::optional<std::pair<proto::SessionId, std::string>> retomada = {}) {
  auto comandos = criar_canal<proto::ClientMessage>(ex);
  auto tokens = std::make_shared<transport::TokensDeRetomada>();
  if (retomada) tokens->por_sessao[retomada->first.valor] = proto::TextoSecreto(retomada->second);
  transport::Sinalizacao s(proto::ServerMessage::Welcome{},
                           transport::Sinalizacao::Canal{std::move(comandos.first),
                                                         std::make_shared<transport::TokensDeRelay>(), tokens,
                                                         std::make_shared<std::atomic<bool>>(false), false});
  return {std::move(s), std::move(comandos.second)};
}

}  // namespace qor::viewer::teste
