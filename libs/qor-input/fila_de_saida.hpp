#pragma once
// The viewer's outgoing input queue: the session tab appends each frame's
// events to its own queue and drains it into its bounded input channel
// (capacity 256), whose receiver the viewer session reads. Called on the user
// interface thread frame after frame, it never waits.
//
// Events go in order while the channel has room. When it is full, the rest
// wait for the next call, and a run of absolute mouse moves still queued is
// cut to its last (the newest pointer position, not the whole path); nothing
// else is ever merged, dropped or reordered. When the channel is closed (the
// session ended) the queue is dropped.
#include <deque>

#include "qor-base/canal.hpp"
#include "qor-proto/input_event.hpp"

namespace qor::input {

void drenar_fila_de_entrada(Remetente<proto::InputEvent>& entrada, std::deque<proto::InputEvent>& fila);

}  // namespace qor::input
