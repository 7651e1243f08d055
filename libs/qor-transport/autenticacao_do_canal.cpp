#include "qor-transport/autenticacao_do_canal.hpp"

#include <string>
#include <string_view>

#include "qor-base/log.hpp"

namespace qor::transport {

namespace asio = boost::asio;

namespace {
constexpr const char* kAlvo = "qor_transport::transport";
}

auth::PapelDaConexao papel_da_conexao(PapelDoPeer papel) {
  return papel == PapelDoPeer::Offerer ? auth::PapelDaConexao::Offerer : auth::PapelDaConexao::Answerer;
}

ErroDeTransporte erro_da_autenticacao(const auth::AuthError& e) {
  switch (e.tipo) {
    case auth::AuthError::Tipo::SenhaIncorreta:
      return erro::SenhaIncorreta{};
    case auth::AuthError::Tipo::Recusado:
      return erro::Recusada{e.detalhe};
    case auth::AuthError::Tipo::Invalido:
      break;
  }
  return erro::HandshakeInvalido{e.detalhe};
}

asio::awaitable<std::expected<void, ErroDeTransporte>> enviar_mensagem_de_handshake(
    TransporteDeHandshake& transporte, const auth::HandshakeMessage& mensagem) {
  auto texto = auth::escrever_mensagem(mensagem);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(128);
  bytes.assign(texto.begin(), texto.end());
  co_return co_await transporte.enviar(std::move(bytes));
}

asio::awaitable<std::expected<auth::HandshakeMessage, ErroDeTransporte>> receber_mensagem_de_handshake(
    TransporteDeHandshake& transporte, std::chrono::steady_clock::duration prazo) {
  auto bytes = co_await transporte.receber(std::chrono::steady_clock::now() + prazo);
  if (!bytes) {
    if (bytes.error() == TransporteDeHandshake::Fim::Expirou)
      co_return std::unexpected(erro::HandshakeInvalido{"outro lado não respondeu a tempo"});
    co_return std::unexpected(erro::SessaoEncerrada{});
  }
  auto m = auth::ler_mensagem(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!m) co_return std::unexpected(erro::HandshakeInvalido{"mensagem ilegível: " + m.error().texto()});
  co_return std::move(*m);
}

asio::awaitable<void> recusar_handshake(TransporteDeHandshake& transporte, const ErroDeTransporte& erro) {
  auth::HandshakeMessage rejeicao{auth::HandshakeMessage::Reject{erro.texto()}};
  co_await enviar_mensagem_de_handshake(transporte, rejeicao);
}

asio::awaitable<std::expected<auth::SessionKey, ErroDeTransporte>> autenticar_canal(
    TransporteDeHandshake& transporte, PapelDoPeer papel, auth::FonteDoSegredo fonte, auth::ContextoHandshake contexto,
    std::chrono::steady_clock::duration prazo) {
  auto inicio = auth::Handshake::iniciar_com_fonte(papel_da_conexao(papel), std::move(fonte), std::move(contexto));
  auto& handshake = inicio.first;
  const auto& primeira = inicio.second;
  // Both sides send before they read, in both rounds, so neither waits for
  // the other to begin.
  QOR_CO_TRY_VOID(co_await enviar_mensagem_de_handshake(transporte, primeira));
  QOR_CO_TRY(dele, co_await receber_mensagem_de_handshake(transporte, prazo));
  std::optional<auth::AuthError> falha;
  auto confirmacao = handshake.receber_spake(dele);
  if (confirmacao) {
    QOR_CO_TRY_VOID(co_await enviar_mensagem_de_handshake(transporte, *confirmacao));
    QOR_CO_TRY(segunda, co_await receber_mensagem_de_handshake(transporte, prazo));
    auto chave = handshake.receber_confirmacao(segunda);
    if (chave) {
      QOR_LOG_INFO(kAlvo, "sessão autenticada");
      co_return std::move(*chave);
    }
    falha = chave.error();
  } else {
    falha = confirmacao.error();
  }
  auto erro = erro_da_autenticacao(*falha);
  co_await recusar_handshake(transporte, erro);
  co_return std::unexpected(erro);
}

}  // namespace qor::transport
