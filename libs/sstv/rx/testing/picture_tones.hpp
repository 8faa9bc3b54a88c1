// Test support: the tones that carry a picture in a mode, from the first tone after the VIS header
// (the Scottie prefix, every line group, the closing silence), as the feed's input.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/saturating.hpp"
#include "sstv/image/picture.hpp"
#include "sstv/image/raster.hpp"
#include "sstv/rx/testing/ideal_feed.hpp"

namespace tessaron::sstv::testing {

// Half a second, as long as the transmit budget's tail without an FSK ID.
inline constexpr std::uint64_t CLOSING_SILENCE_PS = 500'000'000'000;

// The transmit side's (Y, R−Y, B−Y) of one pixel, each truncated and clamped.
inline std::array<std::uint8_t, 3> transmit_ycbcr(const Rgb& rgb) {
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    // The fraction is dropped, not rounded: white has a Y sum of 234.986 and becomes 234.
    const auto byte = [](double value) {
        return static_cast<std::uint8_t>(std::clamp(base::saturating_truncate<int>(value), 0, 255));
    };
    return {byte(16.0 + 0.256773 * r + 0.504097 * g + 0.0979 * b),
            byte(128.0 + 0.439187 * r - 0.367766 * g - 0.071421 * b),
            byte(128.0 - 0.148213 * r - 0.290974 * g + 0.439187 * b)};
}

// R, G and B pass straight through, while the Y and colour-difference channels convert the whole
// pixel and keep one byte of it.
inline std::uint8_t channel_value(const Rgb& rgb, ScanChannel channel) {
    switch (channel) {
        case ScanChannel::R:
            return rgb[0];
        case ScanChannel::G:
            return rgb[1];
        case ScanChannel::B:
            return rgb[2];
        case ScanChannel::Y:
            return transmit_ycbcr(rgb)[0];
        case ScanChannel::Ry:
            return transmit_ycbcr(rgb)[1];
        case ScanChannel::By:
            return transmit_ycbcr(rgb)[2];
    }
    // Reached only by a value outside the listed channels.
    return 0;
}

// Integer arithmetic on 256 steps: 128 gives 1,900 Hz and 255 gives 1,500 + 796 = 2,296 Hz. Narrow
// modes use one hertz a level, 2,044 to 2,299 Hz.
inline std::uint32_t pixel_tone_hz(std::uint8_t value, bool narrow) {
    return narrow ? 2044U + value : 1500U + value * 800U / 256U;
}

// Appends one pass through a segment table: a fixed segment becomes one tone, a scan segment one
// tone per pixel. The flag in the third place is set for sync segments alone.
inline void append_table(std::vector<FeedTone>& tones, std::span<const RasterSegment> table,
                         const RgbPicture& picture, SstvMode mode, std::uint64_t group) {
    const ModeSpec& spec = mode_spec(mode);
    for (const RasterSegment& segment : table) {
        if (segment.kind == SegmentKind::FixedTone) {
            tones.push_back({segment.tone_hz, segment.duration_ps, segment.role == SegmentRole::Sync});
            continue;
        }
        const std::size_t row = group * spec.lines_per_group + segment.line_in_group;
        std::uint64_t last_end = 0;
        for (std::size_t n = 0; n < picture.width; ++n) {
            // Each length is the difference of two rounded-down end times, so rounding never adds
            // up and the tones fill the segment exactly. For example, 10 ps over 3 pixels ends at
            // 3, 6 and 10, giving lengths 3, 3 and 4.
            const std::uint64_t end = segment.duration_ps * (n + 1) / picture.width;
            tones.push_back({pixel_tone_hz(channel_value(picture.at(n, row), segment.channel), spec.narrow),
                             end - last_end, false});
            last_end = end;
        }
    }
}

// `picture` has the mode's catalogue size.
inline std::vector<FeedTone> picture_tones(const RgbPicture& picture, SstvMode mode) {
    std::vector<FeedTone> tones;
    // The prefix comes once, ahead of the groups; it is empty of pixels unless its table holds a
    // scan segment, which would read from group 0.
    append_table(tones, raster_prefix(mode), picture, mode, 0);
    const ModeSpec& spec = mode_spec(mode);
    for (std::uint64_t group = 0; group < spec.lines / spec.lines_per_group; ++group) {
        append_table(tones, raster_segments(mode, group), picture, mode, group);
    }
    tones.push_back({0, CLOSING_SILENCE_PS, false});
    return tones;
}

}  // namespace tessaron::sstv::testing
