#pragma once
// Inside the window loop: its one event channel, its states and the state
// of one connection scope. Everything here belongs to the loop's single
// task; nothing is shared and nothing is locked.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qor-app/hospedagem/passe_de_retomada.hpp"
#include "qor-app/hospedagem/sessao_hospedada.hpp"
#include "qor-app/janela/atencao.hpp"
#include "qor-app/laco/laco_da_janela.hpp"
#include "qor-base/canal.hpp"
#include "qor-base/sinal.hpp"
#include "qor-base/tarefa.hpp"
#include "qor-session/bloqueio.hpp"

namespace qor::app::laco {

inline constexpr std::string_view kAlvo = "qorbridge";
inline constexpr std::chrono::seconds kPrazoDoPedido{60};

// The events the loop waits for, each from a task of its own (the commands'
// reader, the signalling reader of one connection, the hosted sessions'
// reports, a session's end, the two timers). Those of an older connection,
// session or timer carry its number and are recognised as stale.
namespace interno {
struct Comando { ComandoDaJanela comando; };
struct ComandosFechados {};
struct DaSinalizacao {
  std::uint64_t conexao = 0;
  transport::EventoDeSinalizacao evento;
};
struct SinalizacaoFechada { std::uint64_t conexao = 0; };
struct DaSessao {
  std::uint64_t escopo = 0;
  host::EventoDaSessao evento;
};
// The session's task ended by itself; its end waits in the task handle.
struct FimDaSessao { std::uint64_t serial = 0; };
struct PrazoDoPedido { std::uint64_t serial = 0; };
struct FimDaEspera { std::uint64_t serial = 0; };
}  // namespace interno

using EventoDoLaco = std::variant<interno::Comando, interno::ComandosFechados, interno::DaSinalizacao,
                                  interno::SinalizacaoFechada, interno::DaSessao, interno::FimDaSessao,
                                  interno::PrazoDoPedido, interno::FimDaEspera>;

struct SessaoSegura {
  SessaoHospedada sessao;
  std::uint64_t serial = 0;
};

struct PedidoPendente {
  std::vector<proto::TransportKind> transportes;
  std::vector<proto::CodecKind> codecs;
  proto::SessionId sessao;
  proto::PeerId de;
  std::optional<proto::Politicas> politicas;
  std::uint64_t serial = 0;
  Tarefa prazo;
};

struct ConexaoAtual {
  transport::Sinalizacao sinal;
  std::uint64_t numero = 0;
  Tarefa leitor;
  std::shared_ptr<Sinal> fechada;
};

// From leaving idle until returning there.
struct Escopo {
  explicit Escopo(const session::Limites& limites) : bloqueio(limites) {}
  std::uint64_t numero = 0;
  std::string url;
  bool local = false;  // the embedded server of this process
  std::uint32_t tentativas = 0;
  bool avisou_token = false;
  session::BloqueioPorOrigem bloqueio;
  std::optional<PasseDeRetomada> passe;
  Remetente<host::EventoDaSessao> eventos_da_sessao;
  Tarefa leitor_da_sessao;
  // The hosted session and what a restart of it needs again.
  std::optional<SessaoSegura> sessao;
  std::vector<proto::TransportKind> transportes;
  std::vector<proto::CodecKind> codecs;
  std::optional<proto::Politicas> politicas_da_sessao;
  Aprovacao aprovacao = Aprovacao::Ninguem;
  std::optional<session::Instante> suspensa_desde;
  std::optional<std::string> origem_da_sessao;
  // The session's reports and end that came while not connected, served
  // once connected again.
  std::deque<EventoDoLaco> adiados;
};

// What the server is shown: the saved account's token, else the machine's
// usage key (both read again at every use).
std::optional<proto::TextoSecreto> chave_guardada();

enum class Saida { Ocioso, Fim };
enum class AposConexao { Perdida, Ocioso, Fim };
enum class AposEspera { Tentar, Ocioso, Fim };

class Laco {
 public:
  Laco(ArgumentosDoLaco argumentos, boost::asio::any_io_executor executor);
  boost::asio::awaitable<void> rodar();

 private:
  // The frame (laco_da_janela.cpp).
  void emitir(EventoDaJanela evento);
  void emitir_desconectado(bool sessao_segue);
  void status(std::string texto) { emitir(evento_da_janela::Status{std::move(texto)}); }
  void falha(std::string texto) { emitir(evento_da_janela::Falha{std::move(texto)}); }
  boost::asio::awaitable<EventoDoLaco> proximo();
  transport::RelogioDeEspera& relogio() { return *relogio_; }
  std::uint64_t janela() const { return a_.alca_da_janela ? a_.alca_da_janela->load() : 0; }
  void iniciar_escopo(std::string url, bool local);
  boost::asio::awaitable<Saida> servir();
  boost::asio::awaitable<AposConexao> conectado();
  // Some(exit) when the command leaves the connected state.
  std::optional<AposConexao> comando_conectado(ComandoDaJanela& comando);
  void evento_de_sinalizacao(transport::EventoDeSinalizacao& evento);
  void evento_interno(EventoDoLaco& evento);

  // The connection (conexao_da_janela.cpp).
  boost::asio::awaitable<bool> tentar_conectar();
  boost::asio::awaitable<void> fechar_conexao();
  boost::asio::awaitable<AposEspera> esperar_para_tentar();
  void conexao_perdida();
  void erro_do_servidor(const transport::evento::Error& e);
  // The embedded server (rede_local.cpp): the local URL, or none after its Falha.
  boost::asio::awaitable<std::optional<std::string>> subir_rede_local(std::uint16_t porta);
  // Enrolment, login and the resume pass.
  void pedir_implantacao();
  void apresentar_passe();
  void implantada(transport::evento::Implantada& e);
  void entrar(comando_da_janela::EntrarNaConta& c);

  // Requests (pedidos_da_janela.cpp).
  void pedido_de_conexao(transport::evento::ConnectionRequest& r);
  void responder_pedido(comando_da_janela::ResponderPedido& c);
  void pedido_expirou(std::uint64_t serial);
  bool pedido_retirado(proto::SessionId sessao);
  void pedido_perdido_com_a_conexao();
  void recusar(proto::SessionId sessao);
  // Takes the pending request down: its deadline and the attention go.
  PedidoPendente tirar_pedido();

  // The hosted session (sessao_hospedada.cpp).
  bool hospedar(std::vector<proto::TransportKind> transportes, std::vector<proto::CodecKind> codecs,
                proto::SessionId sessao, proto::PeerId outro, std::optional<proto::Politicas> politicas,
                Aprovacao aprovacao);
  void parar_sessao();
  bool segura(proto::SessionId sessao) const;
  void fim_da_sessao(interno::FimDaSessao& fim);
  void comando_da_sessao(ComandoDaJanela& comando);
  void sessao_fechada(proto::SessionId sessao);
  void sessao_suspensa(transport::evento::SessionSuspended& e);
  void retomada(transport::evento::Resumed& e);
  void outro_lado_voltou(transport::evento::PeerResumed& e);
  void reiniciar_sessao(std::vector<proto::TransportKind> transportes, proto::SessionId sessao, proto::PeerId outro);
  void sessao_a_retomar_nao_existe(const transport::evento::Error& e);
  void sinalizacao_caiu_com_sessao();

  // Viewer tabs (abas_de_viewer.cpp).
  void abrir_conexao_de_viewer(comando_da_janela::AbrirSessao aba);

  ArgumentosDoLaco a_;
  MeiosDaHospedagem meios_;
  boost::asio::any_io_executor executor_;
  transport::RelogioDeEspera* relogio_;
  std::shared_ptr<AtencaoDaJanela> atencao_;
  Remetente<EventoDoLaco> entrada_;
  Receptor<EventoDoLaco> saida_;
  Tarefa leitor_de_comandos_;
  std::uint64_t contador_ = 0;  // numbers connections, scopes, sessions and timers
  std::optional<Escopo> escopo_;
  std::optional<ConexaoAtual> conexao_;
  std::optional<PedidoPendente> pedido_;
  // The embedded servers this process started, by the port asked for.
  std::unordered_map<std::uint16_t, std::uint16_t> servidores_locais_;
  std::unordered_map<std::uint32_t, Tarefa> tarefas_de_viewer_;
};

}  // namespace qor::app::laco
