#pragma once
// What the window loop tells the screens, one value per item of its
// channel (each followed by one redraw request). One definition for both
// sides.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-host/sessao/evento_da_sessao.hpp"
#include "qor-proto/conta_salva.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"

namespace qor::app {

namespace evento_da_janela {
struct Registrado { proto::PeerId id; };
struct Status { std::string texto; };
struct Falha { std::string texto; };
struct OrganizacaoVinculada { std::string nome; };
struct RedeLocalNoAr { std::optional<std::string> endereco; };
struct Desconectado {};
struct ExigeConta { bool exige = false; };
struct CredencialRecusada {};
struct SessaoHospedadaIniciada { proto::PeerId peer; };
struct SessaoHospedadaEncerrada {};
struct PoliticasDaOrganizacao { std::optional<proto::Politicas> politicas; };
struct ContaConectada { proto::ContaSalva conta; };
// The person at this machine is asked; `segundos` is the time left to answer.
struct PedidoDeAcesso {
  std::uint64_t pedido = 0;
  std::uint64_t segundos = 0;
  proto::PeerId peer;
};
struct PedidoRetirado { std::uint64_t pedido = 0; };
struct Presenca { std::vector<proto::PeerId> online; };
// A report of the hosted session, passed on unchanged.
struct DaSessaoHospedada { host::EventoDaSessao evento; };
}  // namespace evento_da_janela

using EventoDaJanela =
    std::variant<evento_da_janela::Registrado, evento_da_janela::Status, evento_da_janela::Falha,
                 evento_da_janela::OrganizacaoVinculada, evento_da_janela::RedeLocalNoAr,
                 evento_da_janela::Desconectado, evento_da_janela::ExigeConta, evento_da_janela::CredencialRecusada,
                 evento_da_janela::SessaoHospedadaIniciada, evento_da_janela::SessaoHospedadaEncerrada,
                 evento_da_janela::PoliticasDaOrganizacao, evento_da_janela::ContaConectada,
                 evento_da_janela::PedidoDeAcesso, evento_da_janela::PedidoRetirado, evento_da_janela::Presenca,
                 evento_da_janela::DaSessaoHospedada>;

}  // namespace qor::app
