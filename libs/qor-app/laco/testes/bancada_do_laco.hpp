#pragma once
// For the window loop's tests: the loop on an io_context of the test's own
// thread, with the screens' two channel ends held by the test, a manual
// clock, scripted hosted sessions, and real signalling clients as the other
// machines (the loop's own embedded server, or a server behind a proxy the
// test can cut).
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <fmt/format.h>

#include "qor-app/laco/laco_da_janela.hpp"
#include "qor-app/laco/testes/relogio_manual.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-session/auditoria.hpp"

namespace qor::app::testes_do_laco {

inline constexpr auto kPrazoReal = std::chrono::seconds(20);

// One hosted session as the scripted session task runs it: it ends when
// the test says how, or when the loop aborts it.
struct SessaoRoteirizada {
  std::uint64_t sessao = 0;
  proto::PeerId viewer;
  std::optional<Remetente<ResultadoDaSessao>> terminar;
  bool cancelada = false;
};

inline boost::asio::awaitable<ResultadoDaSessao> corpo_roteirizado(std::shared_ptr<SessaoRoteirizada> s,
                                                                   Receptor<ResultadoDaSessao> fim) {
  // An abort destroys or resumes the body at this wait; the guard sees both.
  struct Guarda {
    SessaoRoteirizada& s;
    bool terminou = false;
    ~Guarda() {
      if (!terminou) s.cancelada = true;
    }
  } guarda{*s};
  auto r = co_await fim.receber();
  if (!r) co_return ResultadoDaSessao{};
  guarda.terminou = true;
  co_return std::move(*r);
}

// The session task `hospedar_sessao` starts, scripted; the real
// `hospedar_sessao` answers the server and builds the handles around it.
struct HospedagemRoteirizada {
  std::vector<std::shared_ptr<SessaoRoteirizada>> sessoes;

  MeiosDaHospedagem meios(boost::asio::any_io_executor ex) {
    MeiosDaHospedagem m;
    m.iniciar = [this, ex](host::ParametrosDaSessao p, transport::Sinalizacao, Receptor<proto::RelayPayload>) {
      auto s = std::make_shared<SessaoRoteirizada>();
      s->sessao = p.id_da_sessao;
      s->viewer = p.viewer;
      auto [tx, rx] = criar_canal<ResultadoDaSessao>(ex);
      s->terminar = std::move(tx);
      sessoes.push_back(s);
      return corpo_roteirizado(s, std::move(rx));
    };
    m.geometria = []() -> std::expected<proto::GeometriaDaTela, host::ErroDoHost> { return proto::GeometriaDaTela{}; };
    return m;
  }

  // The last session ends by itself.
  void terminar(ResultadoDaSessao fim) {
    ASSERT_FALSE(sessoes.empty());
    ASSERT_TRUE(sessoes.back()->terminar);
    sessoes.back()->terminar->tentar_enviar(std::move(fim));
  }
};

inline std::string descrever(const EventoDaJanela& e) {
  using namespace evento_da_janela;
  if (auto* s = std::get_if<Status>(&e)) return "Status:" + s->texto;
  if (auto* f = std::get_if<Falha>(&e)) return "Falha:" + f->texto;
  if (std::holds_alternative<Registrado>(e)) return "Registrado";
  if (std::holds_alternative<OrganizacaoVinculada>(e)) return "OrganizacaoVinculada";
  if (std::holds_alternative<RedeLocalNoAr>(e)) return "RedeLocalNoAr";
  if (std::holds_alternative<Desconectado>(e)) return "Desconectado";
  if (auto* x = std::get_if<ExigeConta>(&e)) return fmt::format("ExigeConta:{}", x->exige);
  if (std::holds_alternative<CredencialRecusada>(e)) return "CredencialRecusada";
  if (auto* i = std::get_if<SessaoHospedadaIniciada>(&e)) return "SessaoHospedadaIniciada:" + i->peer.formatado();
  if (std::holds_alternative<SessaoHospedadaEncerrada>(e)) return "SessaoHospedadaEncerrada";
  if (std::holds_alternative<PoliticasDaOrganizacao>(e)) return "PoliticasDaOrganizacao";
  if (std::holds_alternative<ContaConectada>(e)) return "ContaConectada";
  if (auto* p = std::get_if<PedidoDeAcesso>(&e)) return fmt::format("PedidoDeAcesso:{}:{}", p->segundos, p->peer.formatado());
  if (std::holds_alternative<PedidoRetirado>(e)) return "PedidoRetirado";
  if (std::holds_alternative<Presenca>(e)) return "Presenca";
  return "DaSessaoHospedada";
}

class BancadaDoLaco {
 public:
  testes::AmbienteTemporario ambiente;
  boost::asio::io_context io;
  RelogioManual relogio{io.get_executor()};
  HospedagemRoteirizada hospedagem;
  std::optional<Remetente<ComandoDaJanela>> comandos;
  Receptor<EventoDaJanela> eventos;
  std::shared_ptr<std::atomic<int>> redesenhos = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> aceitar = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<CredencialDoHost> credencial = std::make_shared<CredencialDoHost>();
  std::shared_ptr<AjustesCompartilhados> ajustes = std::make_shared<AjustesCompartilhados>(AjustesDoHost{});
  std::shared_ptr<PoliticasCompartilhadas> politicas = std::make_shared<PoliticasCompartilhadas>();
  std::shared_ptr<std::atomic<std::uint64_t>> alca = std::make_shared<std::atomic<std::uint64_t>>(0);
  ServicosDoLaco servicos;
  bool laco_terminou = false;
  // Every event taken, described, in order.
  std::vector<std::string> vistos;

  BancadaDoLaco() {
    servicos.relogio = &relogio;
    servicos.hospedagem = hospedagem.meios(io.get_executor());
  }

  // Starts the loop, runs `corpo` to its end, then drops the command sender
  // and waits for the loop to end.
  void rodar(std::function<boost::asio::awaitable<void>()> corpo) {
    auto [emissor, receptor] = criar_canal<EventoDaJanela>(io.get_executor());
    eventos = std::move(receptor);
    auto [remetente, receptor_de_comandos] = criar_canal<ComandoDaJanela>(io.get_executor());
    comandos = std::move(remetente);
    ArgumentosDoLaco a{std::move(emissor),
                       std::move(receptor_de_comandos),
                       [r = redesenhos] { r->fetch_add(1); },
                       aceitar,
                       credencial,
                       ajustes,
                       politicas,
                       std::make_shared<host::TrilhaCompartilhada>(session::TrilhaAuditoria::em_memoria(16)),
                       alca,
                       servicos};
    boost::asio::co_spawn(io, laco_da_janela(std::move(a)), [this](std::exception_ptr e) {
      laco_terminou = true;
      if (e) ADD_FAILURE() << "o laço terminou com exceção";
    });
    bool corpo_terminou = false;
    boost::asio::co_spawn(io, corpo(), [&](std::exception_ptr e) {
      corpo_terminou = true;
      if (e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& x) {
          ADD_FAILURE() << "exceção no teste: " << x.what();
        }
      }
      comandos.reset();
    });
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(corpo_terminou && laco_terminou) && std::chrono::steady_clock::now() < limite)
      io.run_one_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(corpo_terminou) << "o teste não terminou";
    EXPECT_TRUE(laco_terminou) << "o laço não terminou";
  }

  void enviar(ComandoDaJanela c) { ASSERT_EQ(comandos->tentar_enviar(std::move(c)), ResultadoDoEnvio::Enviado); }

  boost::asio::awaitable<std::optional<EventoDaJanela>> proximo() {
    auto e = co_await eventos.receber_ate(std::chrono::steady_clock::now() + kPrazoReal);
    if (e) vistos.push_back(descrever(*e));
    co_return e;
  }

  // The descriptions of the events up to the first that starts with
  // `ate`, that one included; what came before a timeout otherwise.
  boost::asio::awaitable<std::vector<std::string>> colher_ate(std::string ate) {
    std::vector<std::string> colhidos;
    for (;;) {
      auto e = co_await proximo();
      if (!e) {
        ADD_FAILURE() << "sem o evento " << ate << " depois de " << fmt::format("{}", fmt::join(colhidos, " | "));
        co_return colhidos;
      }
      colhidos.push_back(descrever(*e));
      if (colhidos.back().starts_with(ate)) co_return colhidos;
    }
  }
  // The event itself, skipping others.
  boost::asio::awaitable<std::optional<EventoDaJanela>> ate(std::string inicio) {
    for (;;) {
      auto e = co_await proximo();
      if (!e) {
        ADD_FAILURE() << "sem o evento " << inicio;
        co_return std::nullopt;
      }
      if (descrever(*e).starts_with(inicio)) co_return e;
    }
  }
};

}  // namespace qor::app::testes_do_laco
