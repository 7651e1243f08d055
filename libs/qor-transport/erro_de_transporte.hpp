#pragma once
// The transport's error: every fallible operation of the QUIC and WebRTC
// transports and of the signalling client returns it.
#include <cstdint>
#include <string>
#include <variant>

#include "qor-transport/papel_do_peer.hpp"

namespace qor::transport {

namespace erro {
struct ConexaoSinalizacao { std::string texto; };
// `code` is the server's error code by its wire name ("peer_offline"...).
struct ErroDoServidor { std::string code; std::string detail; };
struct VersaoIncompativel { std::uint16_t nossa; std::uint16_t do_servidor; };
struct SinalizacaoEncerrada {};
struct SessaoEncerrada {};
struct OutroLadoDesistiuDoQuic {};
struct IceFalhou {};
struct OperacaoInvalida { PapelDoPeer esperado; PapelDoPeer atual; };
struct SenhaIncorreta {};
struct Recusada { std::string motivo; };
struct HandshakeInvalido { std::string texto; };
struct WebRtc { std::string texto; };
struct Quic { std::string texto; };
// Carries the JSON writer's error text.
struct Serializacao { std::string texto; };
}  // namespace erro

class ErroDeTransporte {
 public:
  using Variante = std::variant<erro::ConexaoSinalizacao, erro::ErroDoServidor, erro::VersaoIncompativel,
                                erro::SinalizacaoEncerrada, erro::SessaoEncerrada, erro::OutroLadoDesistiuDoQuic,
                                erro::IceFalhou, erro::OperacaoInvalida, erro::SenhaIncorreta, erro::Recusada,
                                erro::HandshakeInvalido, erro::WebRtc, erro::Quic, erro::Serializacao>;

  template <class V>
    requires std::constructible_from<Variante, V>
  ErroDeTransporte(V v) : v_(std::move(v)) {}

  const Variante& variante() const { return v_; }
  template <class V>
  bool eh() const {
    return std::holds_alternative<V>(v_);
  }
  std::string texto() const;

 private:
  Variante v_;
};

inline ErroDeTransporte erro_quic(std::string texto) { return erro::Quic{std::move(texto)}; }

}  // namespace qor::transport
