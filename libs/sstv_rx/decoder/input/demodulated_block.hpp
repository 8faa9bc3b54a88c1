// The front end's output for one stretch of audio: one frequency and one sync strength per sample,
// addressed from an absolute sample index, and the check that every value is usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "sstv/error.hpp"

namespace tessaron::rx {

// A borrowed view; element i of both sequences belongs to sample first_sample + i.
struct DemodulatedBlock {
    std::span<const float> frequency;  // Hz
    std::span<const float> sync;       // sync strength, nominally 0 … 1
    std::uint64_t first_sample = 0;
};

// Checks elements start … start + count − 1 of both sequences in index order. A frequency must be
// finite and not below zero (−0 passes); a sync value finite and within 0 … 1. The first failing
// element is reported as InvalidDemodulatedSample with its offset in the block (start + i).
// start + count beyond either sequence is a programming error and throws InvariantViolation.
std::expected<void, sstv::SstvError> validate_demodulated_block(const DemodulatedBlock& block,
                                                                std::size_t start, std::size_t count);

}  // namespace tessaron::rx
