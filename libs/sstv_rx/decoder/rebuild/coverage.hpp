// Whether a staging holds every sample a line group needs under a given clock, judged from the
// edges of its windows: pixel 0's first sample and the last pixel's last sample of every scan and,
// for alternating chroma, the separator's first and last sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

// The first of those edge samples of group `group` that `staging` does not hold, or none when it
// holds them all. Clock arithmetic failures are TimeOverflow or SamplePositionOverflow.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, DecoderError> first_unstaged_edge(
    const SampleStaging& staging, const sstv::RxRasterProfile& profile, std::size_t width,
    const LineClock& clock, std::uint64_t group);

}  // namespace tessaron::rx
