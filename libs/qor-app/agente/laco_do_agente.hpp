#pragma once
// Inside the agent's session loop: the handling of each event, on the loop's
// one task. Not for other files of the program.
#include <variant>

#include "qor-app/agente/estado_do_agente.hpp"
#include "qor-base/canal.hpp"

namespace qor::app::agente {

struct SinalizacaoAcabou {};
struct SessaoAcabou {};  // the wake-up of the slot's task; the end is taken from it
using EventoDoLaco = std::variant<transport::EventoDeSinalizacao, SinalizacaoAcabou, SessaoAcabou>;

class LacoDoAgente {
 public:
  LacoDoAgente(MeiosDoAgente& meios, EstadoDoAgente& estado, transport::Sinalizacao sinalizacao,
               Remetente<EventoDoLaco> eventos)
      : meios_(meios), estado_(estado), sinalizacao_(std::move(sinalizacao)), eventos_(std::move(eventos)) {}

  void apresentar_passe();
  // Hands the slot's task this loop's wake-up; an end that came while no
  // loop listened fires it at once.
  void ouvir_a_sessao();
  // False once the connection is gone.
  bool tratar(EventoDoLaco evento);
  void parar_de_ouvir();

  // Part of the request checks (checagens_do_pedido.cpp).
  void tratar_pedido(const transport::evento::ConnectionRequest& pedido);

 private:
  void tratar_sinal(transport::evento::Relay& e);
  void tratar_sinal(const transport::evento::SessionClosed& e);
  void tratar_sinal(const transport::evento::SessionSuspended& e);
  void tratar_sinal(const transport::evento::Resumed& e);
  void tratar_sinal(const transport::evento::PeerResumed& e);
  void tratar_sinal(const transport::evento::Error& e);
  void tratar_sinal(const transport::evento::ConnectionRequest& e) { tratar_pedido(e); }
  template <class E>
  void tratar_sinal(const E&) {}

  void sinalizacao_caiu();
  void fim_da_sessao();
  void reiniciar(std::uint64_t sessao, proto::PeerId outro);
  bool na_vaga(std::uint64_t sessao) const { return estado_.sessao && estado_.sessao->sessao == sessao; }
  void colocar_na_vaga(SessaoHospedada s);
  // The slot emptied without a new session: the task aborted and the marker
  // cleared.
  void esvaziar_vaga();
  void recusar(proto::SessionId sessao) { (void)sinalizacao_.responder(sessao, false); }
  std::expected<SessaoHospedada, std::string> hospedar(std::uint64_t sessao, proto::PeerId viewer);

  MeiosDoAgente& meios_;
  EstadoDoAgente& estado_;
  transport::Sinalizacao sinalizacao_;
  Remetente<EventoDoLaco> eventos_;
};

}  // namespace qor::app::agente
