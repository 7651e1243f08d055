#include "qor-transport/erro_de_transporte.hpp"

#include <gtest/gtest.h>

namespace qor::transport {
namespace {

TEST(ErroDeTransporte, cada_variante_com_o_seu_texto) {
  struct Caso {
    ErroDeTransporte erro;
    const char* texto;
  };
  const Caso casos[] = {
      {erro::ConexaoSinalizacao{"recusada"}, "não foi possível conectar ao servidor de sinalização: recusada"},
      {erro::ErroDoServidor{"unsupported_version", ""}, "este programa está desatualizado para o servidor; atualize-o"},
      {erro::ErroDoServidor{"bad_handshake", "  "},
       "o servidor não entendeu o pedido — provavelmente versões diferentes"},
      {erro::ErroDoServidor{"malformed_message", "campo x"},
       "o servidor não entendeu o pedido — provavelmente versões diferentes (campo x)"},
      {erro::ErroDoServidor{"id_taken", ""}, "este número já está em uso por outra conexão"},
      {erro::ErroDoServidor{"peer_offline", ""},
       "a outra máquina não está online — peça para abrirem o Qor Bridge nela"},
      {erro::ErroDoServidor{"unknown_session", ""}, "esta sessão não existe mais; tente conectar de novo"},
      {erro::ErroDoServidor{"rate_limited", "5 s"}, "tentativas demais em pouco tempo; espere alguns segundos (5 s)"},
      {erro::ErroDoServidor{"outro", "  motivo  "}, "motivo"},
      {erro::ErroDoServidor{"outro", " "}, "o servidor recusou a conexão"},
      {erro::VersaoIncompativel{3, 4}, "versão de protocolo incompatível: falamos 3, servidor fala 4"},
      {erro::SinalizacaoEncerrada{}, "conexão de sinalização encerrada"},
      {erro::SessaoEncerrada{}, "sessão encerrada"},
      {erro::OutroLadoDesistiuDoQuic{}, "o outro lado desistiu do QUIC; indo para o WebRTC"},
      {erro::IceFalhou{}, "não foi possível estabelecer canal direto (ICE falhou); configure um servidor TURN"},
      {erro::OperacaoInvalida{PapelDoPeer::Offerer, PapelDoPeer::Answerer},
       "operação inválida para este papel: esperado Offerer, atual Answerer"},
      {erro::SenhaIncorreta{}, "senha incorreta ou canal adulterado"},
      {erro::Recusada{"não"}, "autenticação recusada pelo outro lado: não"},
      {erro::HandshakeInvalido{"x"}, "handshake inválido: x"},
      {erro::WebRtc{"y"}, "erro do WebRTC: y"},
      {erro::Quic{"z"}, "erro do QUIC: z"},
      {erro::Serializacao{"w"}, "erro de serialização: w"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.erro.texto(), c.texto);
}

}  // namespace
}  // namespace qor::transport
