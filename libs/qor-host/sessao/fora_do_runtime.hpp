#pragma once
// The session's joins (its input, capture and sound threads) never block a
// thread of the async runtime: the work runs on a thread of its own
// ("qor-fim-sessao"), which the task awaits. When that thread cannot be
// created the work runs where the task is, after a WARN.
#include <functional>

#include <boost/asio/awaitable.hpp>

namespace qor::host {

boost::asio::awaitable<void> fora_do_runtime(std::function<void()> trabalho);

}  // namespace qor::host
