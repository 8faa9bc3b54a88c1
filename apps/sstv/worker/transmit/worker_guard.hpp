// The top of a transmit-side worker thread: names it, runs its body, and turns anything thrown
// (a broken invariant) into the Failed phase instead of letting it end the process.
#pragma once

#include "worker/transmit/transmit_status.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace tessaron::app {

// Runs `body` on the calling thread named `thread_name`. Should it throw, the text goes to
// standard error with the thread's name and `status` gets Failed with "transmit state is
// unavailable". `status` may be null (a job without a status slot, itself a broken invariant).
void run_worker(std::string_view thread_name, const std::shared_ptr<TransmitStatusSlot>& status,
                const std::function<void()>& body) noexcept;

}  // namespace tessaron::app
