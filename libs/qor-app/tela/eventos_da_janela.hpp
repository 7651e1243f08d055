#pragma once
// What the window loop tells the window about its signalling connection,
// the account and the organisation, one value per item of its channel, and
// how a frame applies each to the record.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-proto/conta_salva.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"

namespace qor::app {

struct Aplicativo;

namespace evento_da_janela {
struct Registrado { proto::PeerId id; };
struct Status { std::string texto; };
struct Falha { std::string texto; };
struct OrganizacaoVinculada { std::string nome; };
struct RedeLocalNoAr { std::optional<std::string> endereco; };
struct Desconectado {};
struct ExigeConta { bool exige; };
struct CredencialRecusada {};
struct PoliticasDaOrganizacao { std::optional<proto::Politicas> politicas; };
struct ContaConectada { proto::ContaSalva conta; };
struct Presenca { std::vector<proto::PeerId> online; };
}  // namespace evento_da_janela

using EventoDaJanela =
    std::variant<evento_da_janela::Registrado, evento_da_janela::Status, evento_da_janela::Falha,
                 evento_da_janela::OrganizacaoVinculada, evento_da_janela::RedeLocalNoAr,
                 evento_da_janela::Desconectado, evento_da_janela::ExigeConta, evento_da_janela::CredencialRecusada,
                 evento_da_janela::PoliticasDaOrganizacao, evento_da_janela::ContaConectada,
                 evento_da_janela::Presenca>;

// Texts from the network (status, failures, names) become the status line
// and notices as they are; the overlay never formats them.
void tratar_evento_da_janela(Aplicativo& app, EventoDaJanela evento);

}  // namespace qor::app
