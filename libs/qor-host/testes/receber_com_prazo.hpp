#pragma once
// For tests on plain threads: the next message of a channel that another
// thread feeds, or nothing once the (generous) deadline passes.
#include <chrono>
#include <optional>
#include <thread>

#include "qor-base/canal.hpp"

namespace qor::host::teste {

template <class T>
std::optional<T> receber_com_prazo(Receptor<T>& rx, std::chrono::steady_clock::duration prazo = std::chrono::seconds(20)) {
  const auto fim = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    if (auto v = rx.receber_sem_esperar()) return std::move(*v);
    if (std::chrono::steady_clock::now() >= fim) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qor::host::teste
