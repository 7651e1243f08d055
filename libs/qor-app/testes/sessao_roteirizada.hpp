#pragma once
// For tests: hosted sessions whose end the test decides. Each start is kept
// with its parameters, its relay receiver and the sender that ends it: a
// result, or an exception escaping the body.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>

#include "qor-app/hospedagem/sessao_hospedada.hpp"
#include "qor-base/canal.hpp"

namespace qor::app::testes {

struct Desfecho {
  ResultadoDaSessao resultado;
  bool panico = false;
};

inline boost::asio::awaitable<ResultadoDaSessao> corpo_roteirizado(Receptor<Desfecho> fim) {
  auto d = co_await fim.receber();
  if (!d) co_return ResultadoDaSessao{};
  if (d->panico) throw std::runtime_error("o roteiro mandou quebrar");
  co_return d->resultado;
}

struct SessaoIniciada {
  host::ParametrosDaSessao parametros;
  Receptor<proto::RelayPayload> relay;
  Remetente<Desfecho> fim;

  void terminar(ResultadoDaSessao r = {}) { (void)fim.tentar_enviar(Desfecho{std::move(r), false}); }
  void quebrar() { (void)fim.tentar_enviar(Desfecho{{}, true}); }
};

struct Roteiro {
  explicit Roteiro(boost::asio::any_io_executor ex) : executor(std::move(ex)) {}
  boost::asio::any_io_executor executor;
  std::vector<std::unique_ptr<SessaoIniciada>> iniciadas;

  IniciarSessao iniciar() {
    return [this](host::ParametrosDaSessao p, transport::Sinalizacao, Receptor<proto::RelayPayload> relay) {
      auto [tx, rx] = criar_canal<Desfecho>(executor);
      iniciadas.push_back(std::make_unique<SessaoIniciada>(SessaoIniciada{std::move(p), std::move(relay), std::move(tx)}));
      return corpo_roteirizado(std::move(rx));
    };
  }
  SessaoIniciada& ultima() { return *iniciadas.back(); }
};

}  // namespace qor::app::testes
