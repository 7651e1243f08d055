#pragma once
// The body of the thread `qor-teclas-para-sessao`, one per viewer tab: the
// keys its keyboard capture delivers go into the tab's session, and only
// while the tab's forwarding switch is on. A full session channel blocks
// this thread (the keys wait in the unbounded capture channel, none is
// lost); it ends when every capture sender is gone or the session's channel
// is closed. Never run it on a task of the async runtime.
#include <atomic>
#include <memory>

#include "qor-base/canal.hpp"
#include "qor-proto/input_event.hpp"

namespace qor::app {

void repassar_teclas(Receptor<proto::InputEvent> capturadas, std::shared_ptr<std::atomic<bool>> repassar,
                     Remetente<proto::InputEvent> sessao);

}  // namespace qor::app
