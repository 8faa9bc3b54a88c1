// The front end's output for one stretch of audio: one frequency and one sync strength per sample,
// addressed from an absolute sample index.
#pragma once

#include <cstdint>
#include <span>

namespace tessaron::rx {

// A borrowed view; element i of both sequences belongs to sample first_sample + i.
struct DemodulatedBlock {
    std::span<const float> frequency;  // Hz
    std::span<const float> sync;       // sync strength, nominally 0 … 1
    std::uint64_t first_sample = 0;
};

}  // namespace tessaron::rx
