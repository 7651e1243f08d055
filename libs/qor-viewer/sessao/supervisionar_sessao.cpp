#include "qor-viewer/sessao/supervisionar_sessao.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-viewer/arquivos/arquivos_da_sessao.hpp"

namespace qor::viewer {

namespace net = boost::asio;
using Duracao = std::chrono::steady_clock::duration;
namespace ev = evento_da_sessao;

namespace {

net::awaitable<void> dormir_no_relogio(transport::RelogioDeEspera* relogio, Duracao d) {
  co_await relogio->dormir(d);
}

bool senha_incorreta(const ErroDoViewer& e) {
  const auto* t = e.como<transport::ErroDeTransporte>();
  return t && t->eh<transport::erro::SenhaIncorreta>();
}

bool sessao_desconhecida(const ErroDoViewer& e) {
  const auto* t = e.como<transport::ErroDeTransporte>();
  const auto* s = t ? std::get_if<transport::erro::ErroDoServidor>(&t->variante()) : nullptr;
  return s && s->code == "unknown_session";
}

// Retrying cannot mend these: every try feeds the host's lockout and asks its
// person again.
bool sem_remedio(const ErroDoViewer& e) {
  if (senha_incorreta(e) || e.eh<erro_do_viewer::Recusada>()) return true;
  const auto* t = e.como<transport::ErroDeTransporte>();
  return t && t->eh<transport::erro::Recusada>();
}

class Supervisor {
 public:
  Supervisor(PedidoDeConexao pedido, std::filesystem::path downloads, FlagDeMudo mudo, RemetenteDeEventos eventos,
             Receptor<proto::InputEvent> input_rx, Receptor<ComandoDaSessao> comandos_rx, AjustesDoSupervisor a)
      : pedido_(std::move(pedido)),
        downloads_(std::move(downloads)),
        mudo_(std::move(mudo)),
        eventos_(std::move(eventos)),
        input_rx_(std::move(input_rx)),
        comandos_rx_(std::move(comandos_rx)),
        ajustes_(std::move(a)) {
    relogio_ = ajustes_.relogio ? ajustes_.relogio : &transport::relogio_do_sistema();
    if (!ajustes_.estabelecer) ajustes_.estabelecer = estabelecer_conexao;
    if (!ajustes_.rodada) {
      auto da_rodada = ajustes_.da_rodada;
      ajustes_.rodada = [da_rodada](ConexaoDaRodada&& c, EntradasDaRodada&& e) {
        return laco_da_sessao_do_viewer(std::move(c), std::move(e), da_rodada);
      };
    }
  }

  net::awaitable<std::expected<void, ErroDoViewer>> rodar();

 private:
  net::awaitable<std::expected<ConexaoEstabelecida, ErroDoViewer>> conectar();
  std::size_t descartar_entrada();
  ContextoDaReconexao contexto() const;

  PedidoDeConexao pedido_;
  std::filesystem::path downloads_;
  FlagDeMudo mudo_;
  RemetenteDeEventos eventos_;
  std::optional<Receptor<proto::InputEvent>> input_rx_;
  std::optional<Receptor<ComandoDaSessao>> comandos_rx_;
  AjustesDoSupervisor ajustes_;
  transport::RelogioDeEspera* relogio_ = nullptr;

  std::uint32_t tentativa_ = 0;
  Duracao pausa_ = kPausaDoSupervisor;
  bool reconectando_ = false;
  std::optional<Retomada> retomada_;
};

net::awaitable<std::expected<ConexaoEstabelecida, ErroDoViewer>> Supervisor::conectar() {
  co_return co_await ajustes_.estabelecer(pedido_, retomada_, ajustes_.conexao);
}

std::size_t Supervisor::descartar_entrada() {
  std::size_t n = 0;
  while (input_rx_ && input_rx_->tentar_receber()) ++n;
  return n;
}

ContextoDaReconexao Supervisor::contexto() const {
  ContextoDaReconexao c{clonar_pedido(pedido_), retomada_, {}};
  auto* relogio = relogio_;
  c.ajustes.dormir = [relogio](Duracao d) { return dormir_no_relogio(relogio, d); };
  c.ajustes.estabelecer = ajustes_.estabelecer;
  c.ajustes.conexao = ajustes_.conexao;
  return c;
}

net::awaitable<std::expected<void, ErroDoViewer>> Supervisor::rodar() {
  {
    // Named first: g++ 12 destroys a temporary coroutine argument twice.
    EventoDaSessao e{ev::Situacao{"conectando ao host"}};
    co_await eventos_.enviar(std::move(e));
  }
  auto resultado = co_await conectar();
  for (;;) {
    if (resultado) {
      ConexaoEstabelecida conexao = std::move(*resultado);
      tentativa_ = 0;
      pausa_ = kPausaDoSupervisor;
      // A resumed connection carries no token of its own: the one it used
      // still holds.
      if (auto token = conexao.sinalizacao.token_de_retomada(conexao.sessao))
        retomada_ = Retomada{conexao.sessao, std::move(*token)};
      else if (!retomada_ || retomada_->sessao != conexao.sessao)
        retomada_.reset();
      {
        EventoDaSessao e{ev::Autenticado{conexao.fp_host, conexao.fp_viewer}};
        co_await eventos_.enviar(std::move(e));
      }
      {
        EventoDaSessao e{ev::Situacao{"autenticado; aguardando vídeo"}};
        co_await eventos_.enviar(std::move(e));
      }
      {
        EventoDaSessao e{ev::ConexaoAtiva{true}};
        co_await eventos_.enviar(std::move(e));
      }
      if (const auto n = descartar_entrada(); n > 0)
        QOR_LOG_INFO(kAlvoSessao, "entrada digitada durante a queda: descartada", log::campo("descartados", n));

      EntradasDaRodada entradas;
      entradas.video.saida = ".";
      entradas.downloads = downloads_;
      entradas.prazo_da_primeira_imagem = kPrazoDaPrimeiraImagem;
      entradas.mudo = mudo_;
      entradas.eventos = eventos_;
      entradas.input_rx = std::move(input_rx_);
      entradas.comandos_rx = std::move(comandos_rx_);
      auto da_rodada = para_a_rodada(std::move(conexao), contexto());
      FimDaRodada fim = co_await ajustes_.rodada(std::move(da_rodada), std::move(entradas));
      input_rx_ = std::move(fim.input_rx);
      comandos_rx_ = std::move(fim.comandos_rx);

      if (fim.refeita) {
        resultado = std::move(*fim.refeita);
        continue;
      }
      if (fim.caiu && input_rx_ && comandos_rx_) {
        reconectando_ = true;
      } else {
        const auto* erro = std::get_if<ErroDoViewer>(&fim.video);
        std::string texto = fim.motivo_do_host ? *fim.motivo_do_host : erro ? erro->texto() : "sessão encerrada";
        {
          EventoDaSessao e{ev::SessaoEncerrada{std::move(texto)}};
          co_await eventos_.enviar(std::move(e));
        }
        if (erro) co_return std::unexpected(*erro);
        co_return std::expected<void, ErroDoViewer>{};
      }
    } else {
      ErroDoViewer erro = std::move(resultado.error());
      if (!reconectando_ && !retomada_) {
        if (senha_incorreta(erro)) {
          {
            EventoDaSessao e{ev::SenhaIncorreta{}};
            co_await eventos_.enviar(std::move(e));
          }
        } else {
          {
            EventoDaSessao e{ev::FalhaAoConectar{erro.texto()}};
            co_await eventos_.enviar(std::move(e));
          }
        }
        co_return std::unexpected(std::move(erro));
      }
      if (retomada_ && sessao_desconhecida(erro)) {
        QOR_LOG_INFO(kAlvoSessao, "a sessão não existe mais; abrindo sessão nova", log::campo("erro", erro));
        {
          EventoDaSessao e{ev::Situacao{"não deu para retomar; pedindo conexão de novo"}};
          co_await eventos_.enviar(std::move(e));
        }
        retomada_.reset();
        resultado = co_await conectar();
        continue;
      }
      if (sem_remedio(erro)) {
        {
          EventoDaSessao e{ev::SessaoEncerrada{erro.texto()}};
          co_await eventos_.enviar(std::move(e));
        }
        co_return std::unexpected(std::move(erro));
      }
      if (retomada_)
        QOR_LOG_WARN(kAlvoSessao, "retomada não completou; tentando de novo", log::campo("erro", erro));
      else
        QOR_LOG_WARN(kAlvoSessao, "falha ao reconectar; nova tentativa", log::campo("erro", erro));
      reconectando_ = true;
    }

    ++tentativa_;
    {
      EventoDaSessao e{ev::ConexaoAtiva{false}};
      co_await eventos_.enviar(std::move(e));
    }
    {
      EventoDaSessao e{ev::Situacao{fmt::format("conexão perdida; reconectando… (tentativa {})", tentativa_)}};
      co_await eventos_.enviar(std::move(e));
    }
    bool dormiu = co_await relogio_->dormir(pausa_);
    if (!dormiu) co_return std::unexpected(ErroDoViewer(erro_do_viewer::Outro{"sessão cancelada"}));
    pausa_ = std::min<Duracao>(2 * pausa_, kPausaMaximaDoSupervisor);
    resultado = co_await conectar();
  }
}

}  // namespace

net::awaitable<std::expected<void, ErroDoViewer>> supervisionar_sessao(
    std::string url, proto::PeerId host, std::string senha, std::optional<proto::SegredoPake> segredo,
    std::optional<std::filesystem::path> certificado, std::optional<proto::TextoSecreto> token,
    std::optional<std::filesystem::path> downloads, FlagDeMudo mudo, RemetenteDeEventos eventos,
    Receptor<proto::InputEvent> input_rx, Receptor<ComandoDaSessao> comandos_rx, AjustesDoSupervisor ajustes) {
  PedidoDeConexao pedido;
  pedido.espera = kEsperaDoSupervisor;
  pedido.url = std::move(url);
  pedido.senha = proto::SessionPassword::from_user_input(senha);
  pedido.segredo = std::move(segredo);
  pedido.certificado = std::move(certificado);
  pedido.token = std::move(token);
  pedido.host = host;
  auto pasta = pasta_dos_recebidos(downloads);
  if (!pasta) {
    EventoDaSessao falha{ev::FalhaAoConectar{pasta.error().texto()}};
    co_await eventos.enviar(std::move(falha));
    co_return std::unexpected(pasta.error());
  }
  Supervisor s(std::move(pedido), std::move(*pasta), std::move(mudo), std::move(eventos), std::move(input_rx),
               std::move(comandos_rx), std::move(ajustes));
  co_return co_await s.rodar();
}

}  // namespace qor::viewer
