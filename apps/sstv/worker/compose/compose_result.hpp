// What the compose thread hands back for one request, and the slot that carries it to the UI
// thread. The worker replaces whatever the slot holds; the UI takes it out and keeps only a
// result of its latest generation.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/slot.hpp"
#include "sstv/image/picture.hpp"

namespace tessaron::app {

struct ComposeResult {
    std::expected<sstv::TransmitFrame, std::string> outcome;  // the frame, or the error's display text
    std::uint64_t generation = 0;                             // the request's, unchanged
    bool uses_timestamp = false;  // a text layer shows a timestamp; false on failure
    bool uses_radio = false;      // a text layer shows a radio. variable; false on failure
};

// Marked unavailable when the compose thread died, which readers treat as a poisoned lock.
using ComposeResultSlot = base::Slot<std::optional<ComposeResult>>;

}  // namespace tessaron::app
