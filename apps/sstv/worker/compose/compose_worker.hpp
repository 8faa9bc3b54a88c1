// The compose thread "tessaron-sstv-compose": it waits on the mailbox, composes the newest
// request it finds and stores one result per request taken. It runs from start-up to shutdown,
// owned through the compose state's worker handle.
#pragma once

#include "worker/compose/compose_mailbox.hpp"
#include "worker/compose/compose_result.hpp"
#include "worker/compose/compose_state.hpp"

#include <functional>

namespace tessaron::app {

// The thread body: loads the system fonts once, then composes until shutdown. A request still
// waiting at shutdown is dropped; a composition under way finishes and stores its result first.
// A failed composition never ends the thread. Compose thread.
void compose_worker(ComposeMailbox& mailbox, ComposeResultSlot& results);

// What the compose thread runs, compose_worker unless a test puts another body in its place.
using ComposeThreadBody = std::function<void(ComposeMailbox&, ComposeResultSlot&)>;

// A compose state whose thread runs `body` on its mailbox and result slot. A thread that cannot
// start leaves the state without a worker, and request_compose then answers every request
// itself. Dropping the state shuts the thread down and joins it. UI thread.
ComposeState start_compose_worker(ComposeThreadBody body = compose_worker);

}  // namespace tessaron::app
