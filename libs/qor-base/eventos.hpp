#pragma once
// Waiting for the first of several sources without racing a consuming
// receive: the loop owns one channel of a std::variant of its events, each
// source runs as its own task that pushes into it, and the loop awaits that
// one channel alone. Its FIFO order is the fairness: no source starves
// another. Deadlines are events too.
#include <chrono>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/sinal.hpp"

namespace qor {

// Every value of `origem`, turned into an event by `transformar`, until
// `origem` ends (then `ao_fim()` is pushed, when given) or the loop is gone.
template <class T, class V, class F>
boost::asio::awaitable<void> encaminhar(Receptor<T> origem, Remetente<V> destino, F transformar) {
  while (auto v = co_await origem.receber())
    if (!co_await destino.enviar(transformar(std::move(*v)))) co_return;
}

template <class T, class V, class F, class G>
boost::asio::awaitable<void> encaminhar(Receptor<T> origem, Remetente<V> destino, F transformar, G ao_fim) {
  while (auto v = co_await origem.receber())
    if (!co_await destino.enviar(transformar(std::move(*v)))) co_return;
  co_await destino.enviar(ao_fim());
}

// Pushes `evento` at `prazo`, unless cancelled first.
template <class V>
boost::asio::awaitable<void> evento_no_prazo(std::chrono::steady_clock::time_point prazo, Remetente<V> destino,
                                             V evento) {
  Sinal nunca(co_await boost::asio::this_coro::executor);
  if (co_await nunca.esperar_ate(prazo) == Despertar::Expirou) co_await destino.enviar(std::move(evento));
}

}  // namespace qor
