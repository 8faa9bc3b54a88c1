#include "sstv_rx/decoder/input/demodulated_block_check.hpp"

#include <cmath>

#include "base/invariant.hpp"

namespace tessaron::rx {
namespace {

bool valid_frequency(float hz) {
    return std::isfinite(hz) && !(hz < 0.0f);
}

bool valid_sync(float strength) {
    return std::isfinite(strength) && strength >= 0.0f && strength <= 1.0f;
}

}  // namespace

std::expected<void, DecoderError> validate_demodulated_block(const DemodulatedBlock& block, std::size_t start,
                                                             std::size_t count) {
    base::check_invariant(start <= block.frequency.size() && count <= block.frequency.size() - start &&
                              start <= block.sync.size() && count <= block.sync.size() - start,
                          "demodulated block slice in range");
    for (std::size_t i = start; i < start + count; ++i) {
        if (!valid_frequency(block.frequency[i]) || !valid_sync(block.sync[i])) {
            return std::unexpected(DecoderError::invalid_demodulated_sample(i));
        }
    }
    return {};
}

}  // namespace tessaron::rx
