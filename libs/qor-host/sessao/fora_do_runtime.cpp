#include "qor-host/sessao/fora_do_runtime.hpp"

#include <boost/asio/this_coro.hpp>

#include "qor-base/canal.hpp"
#include "qor-base/log.hpp"
#include "qor-base/thread_nomeada.hpp"

namespace qor::host {

namespace net = boost::asio;

net::awaitable<void> fora_do_runtime(std::function<void()> trabalho) {
  auto canal = criar_canal<bool>(co_await net::this_coro::executor, {.mensagens = 1});
  auto thread = ThreadNomeada::iniciar("qor-fim-sessao", [trabalho, feito = std::move(canal.first)]() mutable {
    trabalho();
    feito.tentar_enviar(true);
  });
  if (!thread) {
    QOR_LOG_WARN("qor_host::sessao", "não foi possível criar a thread do fim da sessão; esperando nesta",
                 log::campo("erro", thread.error()));
    trabalho();
    co_return;
  }
  // Its end (or the sender gone with a thread that never ran it).
  co_await canal.second.receber();
  if (auto panico = thread->juntar())
    QOR_LOG_ERROR("qor_host::sessao", "a thread do fim da sessão entrou em pânico", log::campo("erro", *panico));
}

}  // namespace qor::host
