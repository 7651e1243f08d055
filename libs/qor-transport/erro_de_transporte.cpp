#include "qor-transport/erro_de_transporte.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace qor::transport {

namespace {

std::string_view aparado(std::string_view s) {
  constexpr std::string_view brancos = " \t\r\n\f\v";
  auto i = s.find_first_not_of(brancos);
  if (i == std::string_view::npos) return {};
  return s.substr(i, s.find_last_not_of(brancos) - i + 1);
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTextosDoServidor{{
    {"unsupported_version", "este programa está desatualizado para o servidor; atualize-o"},
    {"bad_handshake", "o servidor não entendeu o pedido — provavelmente versões diferentes"},
    {"malformed_message", "o servidor não entendeu o pedido — provavelmente versões diferentes"},
    {"id_taken", "este número já está em uso por outra conexão"},
    {"peer_offline", "a outra máquina não está online — peça para abrirem o Qor Bridge nela"},
    {"unknown_session", "esta sessão não existe mais; tente conectar de novo"},
    {"rate_limited", "tentativas demais em pouco tempo; espere alguns segundos"},
}};

std::string texto_do_servidor(const erro::ErroDoServidor& e) {
  auto detalhe = aparado(e.detail);
  for (const auto& [codigo, texto] : kTextosDoServidor) {
    if (codigo != e.code) continue;
    if (detalhe.empty()) return std::string(texto);
    return fmt::format("{} ({})", texto, e.detail);
  }
  return detalhe.empty() ? "o servidor recusou a conexão" : std::string(detalhe);
}

template <class... F>
struct Visitante : F... {
  using F::operator()...;
};

}  // namespace

std::string ErroDeTransporte::texto() const {
  return std::visit(
      Visitante{
          [](const erro::ConexaoSinalizacao& e) {
            return "não foi possível conectar ao servidor de sinalização: " + e.texto;
          },
          [](const erro::ErroDoServidor& e) { return texto_do_servidor(e); },
          [](const erro::VersaoIncompativel& e) {
            return fmt::format("versão de protocolo incompatível: falamos {}, servidor fala {}", e.nossa,
                               e.do_servidor);
          },
          [](const erro::SinalizacaoEncerrada&) { return std::string("conexão de sinalização encerrada"); },
          [](const erro::SessaoEncerrada&) { return std::string("sessão encerrada"); },
          [](const erro::OutroLadoDesistiuDoQuic&) {
            return std::string("o outro lado desistiu do QUIC; indo para o WebRTC");
          },
          [](const erro::IceFalhou&) {
            return std::string("não foi possível estabelecer canal direto (ICE falhou); configure um servidor TURN");
          },
          [](const erro::OperacaoInvalida& e) {
            return fmt::format("operação inválida para este papel: esperado {}, atual {}", nome_do_papel(e.esperado),
                               nome_do_papel(e.atual));
          },
          [](const erro::SenhaIncorreta&) { return std::string("senha incorreta ou canal adulterado"); },
          [](const erro::Recusada& e) { return "autenticação recusada pelo outro lado: " + e.motivo; },
          [](const erro::HandshakeInvalido& e) { return "handshake inválido: " + e.texto; },
          [](const erro::WebRtc& e) { return "erro do WebRTC: " + e.texto; },
          [](const erro::Quic& e) { return "erro do QUIC: " + e.texto; },
          [](const erro::Serializacao& e) { return "erro de serialização: " + e.texto; },
      },
      v_);
}

}  // namespace qor::transport
