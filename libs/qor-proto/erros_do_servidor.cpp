#include "qor-proto/erros_do_servidor.hpp"

#include <fmt/format.h>

#include <array>

namespace qor::proto {
namespace {

struct Linha {
  ErrorCode codigo;
  std::string_view texto;
};

// In the order of Recusa.
constexpr std::array<Linha, 16> kTabela = {{
    {ErrorCode::UnsupportedVersion, "registro recusado"},
    {ErrorCode::IdTaken, "registro recusado"},
    {ErrorCode::BadHandshake, "primeira mensagem deve ser Hello"},
    {ErrorCode::BadHandshake, "Hello já recebido"},
    {ErrorCode::BadHandshake, "este servidor não tem contas"},
    {ErrorCode::BadHandshake, "implantação recusada"},
    {ErrorCode::MalformedMessage, "não foi possível decodificar a mensagem"},
    {ErrorCode::PeerOffline, "peer não está online"},
    {ErrorCode::PeerOffline, "não é possível conectar em si mesmo"},
    {ErrorCode::PeerOffline, "esta máquina só aceita conexões da própria organização"},
    {ErrorCode::ContaNecessaria,
     "para acessar outra máquina é preciso entrar na sua conta. Quem RECEBE o acesso não precisa de conta nenhuma."},
    {ErrorCode::UnknownSession, "sessão desconhecida"},
    {ErrorCode::UnknownSession, "remetente não pertence à sessão"},
    {ErrorCode::UnknownSession, "apenas o alvo pode responder"},
    {ErrorCode::UnknownSession, "sessão ainda não foi aceita"},
    {ErrorCode::UnknownSession, "não há sessão a retomar"},
}};

}  // namespace

ServerMessage::Error erro_do_servidor(Recusa r) {
  const auto& l = kTabela[static_cast<std::size_t>(r)];
  return {l.codigo, std::string(l.texto)};
}

ServerMessage::Error erro_de_login_recusado(std::string texto_da_conta) {
  return {ErrorCode::BadHandshake, std::move(texto_da_conta)};
}

ServerMessage::Error erro_de_conexoes_demais(unsigned segundos) {
  return {ErrorCode::RateLimited, fmt::format("muitas conexões novas deste endereço; tente de novo em ~{}s", segundos)};
}

ServerMessage::Error erro_de_limite_de_taxa(std::string_view tipo, unsigned segundos) {
  return {ErrorCode::RateLimited,
          fmt::format("limite de taxa excedido para {}; tente de novo em ~{}s", tipo, segundos)};
}

ServerMessage::Error erro_de_alvo_ocupado(unsigned segundos) {
  return {ErrorCode::RateLimited,
          fmt::format("o peer tem pedidos de conexão demais esperando resposta; tente de novo em ~{}s", segundos)};
}

}  // namespace qor::proto
