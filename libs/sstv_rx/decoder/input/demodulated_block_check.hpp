// The decoder's check of a demodulated block before it stages any of it: every value usable.
#pragma once

#include <cstddef>
#include <expected>

#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/front_end/demodulated_block.hpp"

namespace tessaron::rx {

// Checks elements start … start + count − 1 of both sequences in index order. A frequency must be
// finite and not below zero (−0 passes); a sync value finite and within 0 … 1. The first failing
// element is reported as InvalidDemodulatedSample with its offset in the block (start + i).
// start + count beyond either sequence is a programming error and throws InvariantViolation.
[[nodiscard]] std::expected<void, DecoderError> validate_demodulated_block(const DemodulatedBlock& block,
                                                                           std::size_t start,
                                                                           std::size_t count);

}  // namespace tessaron::rx
