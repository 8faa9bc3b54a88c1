/*
 * Checks a slice of frequencies and sync strengths in up to two passes. A vector pass answers only
 * whether every sample is valid, and a good slice ends there. After a failure a scalar loop walks
 * the slice again to find the lowest bad index. Both passes must keep the same bounds, or a slice
 * refused by the first could leave the second as valid.
 */
#include "sstv_rx/decoder/input/demodulated_block_check.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

#include "base/invariant.hpp"

namespace tessaron::rx {
namespace {

// Comparisons that NaN and the infinities fail as the checks want, so that whole vectors of
// samples are checked without a branch.
bool valid_frequency(float hz) {
    return hz >= 0.0f && hz <= std::numeric_limits<float>::max();
}

bool valid_sync(float strength) {
    return strength >= 0.0f && strength <= 1.0f;
}

using Floats = float __attribute__((vector_size(16)));
using Masks = std::int32_t __attribute__((vector_size(16)));
constexpr std::size_t LANES = 4;

// Whether every sample of the slice passes, four at a time.
bool all_valid(const float* frequency, const float* sync, std::size_t count) {
    // A vector comparison gives −1 (all bits set) for true and 0 for false, so one failure clears
    // its lane for good.
    Masks valid = Masks{} - 1;
    std::size_t i = 0;
    // With count 6, one vector step takes elements 0 … 3 and the scalar loop takes 4 and 5.
    for (; i + LANES <= count; i += LANES) {
        Floats hz;
        Floats strength;
        // Copied rather than dereferenced as a vector, since a slice may start at an address not
        // aligned to 16 bytes.
        std::memcpy(&hz, frequency + i, sizeof hz);
        std::memcpy(&strength, sync + i, sizeof strength);
        valid &= (hz >= 0.0f) & (hz <= std::numeric_limits<float>::max()) & (strength >= 0.0f) &
                 (strength <= 1.0f);
    }
    bool rest = true;
    for (; i < count; ++i) {
        rest = rest && valid_frequency(frequency[i]) && valid_sync(sync[i]);
    }
    return rest && (valid[0] & valid[1] & valid[2] & valid[3]) != 0;
}

}  // namespace

std::expected<void, DecoderError> validate_demodulated_block(const DemodulatedBlock& block, std::size_t start,
                                                             std::size_t count) {
    // Each size is compared with start first, so the subtraction cannot wrap, and start + count is
    // never formed before it is known to fit.
    base::check_invariant(start <= block.frequency.size() && count <= block.frequency.size() - start &&
                              start <= block.sync.size() && count <= block.sync.size() - start,
                          "demodulated block slice in range");
    if (all_valid(block.frequency.data() + start, block.sync.data() + start, count)) {
        return {};
    }
    for (std::size_t i = start; i < start + count; ++i) {
        if (!valid_frequency(block.frequency[i]) || !valid_sync(block.sync[i])) {
            return std::unexpected(DecoderError::invalid_demodulated_sample(i));
        }
    }
    return {};
}

}  // namespace tessaron::rx
