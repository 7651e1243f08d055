#pragma once
// What the screens ask of the window loop, on an unbounded channel that
// never blocks the frame. One definition for both sides.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-base/canal.hpp"
#include "qor-base/segredo.hpp"
#include "qor-control/mensagem.hpp"
#include "qor-proto/input_event.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/texto_secreto.hpp"
#include "qor-viewer/sessao/canal_da_aba.hpp"

namespace qor::app {

namespace comando_da_janela {
// (Re)connect the signalling connection to this URL.
struct Conectar { std::string servidor; };
// Start the signalling server inside this process and connect to it.
struct RedeLocal { std::uint16_t porta = 0; };
// A viewer tab's session: the tab keeps the other ends of the three
// channels; the loop hands these to the session's supervisor unchanged.
struct AbrirSessao {
  std::string servidor;  // trimmed
  proto::TextoSecreto senha;
  Remetente<viewer::EventoDaSessao> eventos;   // bounded, 8
  Receptor<proto::InputEvent> entrada;         // bounded, 256
  Receptor<viewer::ComandoDaSessao> comandos;  // bounded, 32
  std::shared_ptr<std::atomic<bool>> mudo;
  proto::PeerId peer;
  // Only with a blank password and an organisation secret on this machine.
  std::optional<SegredoFixo<32>> segredo;
};
struct ChatParaQuemAcessa { std::string texto; };
struct EnviarArquivoParaQuemAcessa { std::string caminho; };
struct CancelarTransferenciaHospedada { control::TransferId id; };
struct EncerrarSessaoHospedada {};
struct EntrarNaConta {
  std::string email;
  proto::TextoSecreto senha;
};
struct ResponderPedido {
  std::uint64_t pedido = 0;
  bool aceitar = false;
};
struct AnunciarPresenca { std::vector<proto::PeerId> alvos; };
struct Desconectar {};
}  // namespace comando_da_janela

using ComandoDaJanela =
    std::variant<comando_da_janela::Conectar, comando_da_janela::RedeLocal, comando_da_janela::AbrirSessao,
                 comando_da_janela::ChatParaQuemAcessa, comando_da_janela::EnviarArquivoParaQuemAcessa,
                 comando_da_janela::CancelarTransferenciaHospedada, comando_da_janela::EncerrarSessaoHospedada,
                 comando_da_janela::EntrarNaConta, comando_da_janela::ResponderPedido,
                 comando_da_janela::AnunciarPresenca, comando_da_janela::Desconectar>;

}  // namespace qor::app
