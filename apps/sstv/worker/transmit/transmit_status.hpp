// The progress of one transmission or tone, shared by its worker and the application under one
// mutex; the application keeps a copy for the window.
#pragma once

#include "app_error.hpp"

#include <cstdint>
#include <optional>

namespace tessaron::app {

enum class TransmitPhase : std::uint8_t {
    Idle = 0,
    Preparing = 1,
    Sounding = 2,
    Written = 3,
    Complete = 4,
    Stopped = 5,
    Failed = 6,
};

struct TransmitStatus {
    std::optional<AppError> failure{};
    std::uint64_t samples_written = 0;  // pushed into the playback ring
    std::uint64_t total_samples = 0;    // of the whole transmission; 0 for a tone
    std::uint64_t leader_samples = 0;   // preamble, VIS header and any prefix; 0 for a tone
    std::uint64_t picture_samples = 0;  // 0 for a tone
    std::uint64_t lines = 0;            // the mode's lines; 0 for a tone
    TransmitPhase phase = TransmitPhase::Preparing;
};

}  // namespace tessaron::app
