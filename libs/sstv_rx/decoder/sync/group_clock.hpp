// Where the line groups of one picture lie in the staged samples: the clock of a picture announced
// by its VIS header, the search for one from sync pulses, the first group a staging still holds
// under a clock, and the sample windows of the picture's pixels. Belongs to the receive thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "sstv/image/mode.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/sync/clock_math.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

class GroupClock {
  public:
    // The groups of `mode`, laid out by its raster `profile`, sampled at `sample_rate` Hz.
    GroupClock(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate);

    // G: line groups per picture.
    std::uint64_t group_count() const { return m_group_count; }
    // ⌈5 × P × r ÷ 10^12⌉: five groups of samples, the least a search from scratch looks at.
    std::uint64_t acquisition_samples() const { return m_acquisition_samples; }

    // Group 0 (after the Scottie prefix) begins at the first sample of `live`, at the nominal rate.
    // RasterNotAcquired for an unusable start.
    [[nodiscard]] std::expected<LineClock, DecoderError> after_vis(const SampleStaging& live) const;
    // A chain of sync pulses over the five groups `live` holds, at the nominal rate, compensating
    // `sync_lag_ps`. RasterNotAcquired when there is none.
    [[nodiscard]] std::expected<LineClock, DecoderError> acquire(const SampleStaging& live,
                                                                 std::uint64_t sync_lag_ps) const;
    // The first group whose pixel 0 lies in `live` under `clock`; the groups before it are gone.
    // RasterNotAcquired when there is none, UnsupportedRxMode for a profile without scans.
    [[nodiscard]] std::expected<std::uint64_t, DecoderError> first_staged_group(
        const LineClock& clock, const SampleStaging& live) const;

    // The samples of pixel j (0 … width − 1) of the scan at segment_start for segment_length ps in
    // group `group` under `clock`. TimeOverflow, SamplePositionOverflow.
    [[nodiscard]] std::expected<SampleWindow, DecoderError> pixel_window(const LineClock& clock,
                                                                         std::uint64_t group,
                                                                         std::uint64_t segment_start,
                                                                         std::uint64_t segment_length,
                                                                         std::uint64_t j) const;
    // The window of the last pixel of group `group`, which must be staged before the group is
    // decoded; none from group_count on.
    [[nodiscard]] std::expected<std::optional<SampleWindow>, DecoderError> last_pixel_window(
        const LineClock& clock, std::uint64_t group) const;

  private:
    sstv::SstvMode m_mode;
    sstv::RxRasterProfile m_profile;
    std::uint32_t m_sample_rate = 0;
    std::size_t m_width = 0;
    std::uint64_t m_group_count = 0;
    std::uint64_t m_acquisition_samples = 0;
};

}  // namespace tessaron::rx
