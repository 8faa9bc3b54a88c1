// Raster tables: the exact on-air layout of one line group of each transmittable mode, the one
// source of timing for both directions, and the receive view condensed from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sstv/image/mode.hpp"

namespace tessaron::sstv {

enum class SegmentKind : std::uint8_t { FixedTone, Scan };

enum class ScanChannel : std::uint8_t { R, G, B, Y, Ry, By };

// Shared with the tags of transmitted tones; the raster tables use Sync to ChromaSeparator.
enum class SegmentRole : std::uint8_t {
    Preamble,
    VisLeader,
    VisBit,
    Sync,
    Porch,
    ScanR,
    ScanG,
    ScanB,
    ScanY,
    ScanRy,
    ScanBy,
    ChromaSeparator,
    FskGap,
    FskBit,
    Tail,
};

struct RasterSegment {
    SegmentKind kind;
    std::uint8_t line_in_group;  // second Y scan of a PD group is line 1; 0 for tones
    ScanChannel channel;         // R for tones
    std::uint32_t tone_hz;       // FixedTone only; 0 for scans
    std::uint64_t duration_ps;
    SegmentRole role;
};

// Sent once before the first line of a Scottie picture.
inline constexpr std::array<RasterSegment, 1> SCOTTIE_PREFIX{
    {{SegmentKind::FixedTone, 0, ScanChannel::R, 1200, 9'000'000'000, SegmentRole::Sync}}};

// The table of line group `group`: Robot 36 alternates an even and an odd table; every other
// raster mode has one table; modes without a table get an empty span.
std::span<const RasterSegment> raster_segments(SstvMode mode, std::uint64_t group);

// The prefix sent before the first group (SCOTTIE_PREFIX for the Scottie modes), else empty.
std::span<const RasterSegment> raster_prefix(SstvMode mode);

// The picture part in picoseconds: every group's table summed, without the prefix. 0 for a mode
// without a table.
std::uint64_t picture_duration_ps(SstvMode mode);

// Where one scan lies in its group.
struct ScanSlot {
    std::uint64_t start = 0;  // ps from the group start
    std::uint64_t length = 0;
    std::uint8_t line_in_group = 0;
    std::uint8_t channel = EMPTY_CHANNEL;  // a ScanChannel value, or EMPTY_CHANNEL

    static constexpr std::uint8_t EMPTY_CHANNEL = 255;
    friend bool operator==(const ScanSlot&, const ScanSlot&) = default;
};

struct TimeWindow {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const TimeWindow&, const TimeWindow&) = default;
};

// The receive view of a mode; all times in ps from the start of the group's table.
struct RxRasterProfile {
    std::optional<TimeWindow> separator;  // Robot 36's chroma separator
    std::array<ScanSlot, 4> scans{};
    std::uint8_t scan_count = 0;
    std::uint64_t line_period_ps = 0;
    std::uint64_t sync_centre = 0;
    std::uint64_t sync_length = 0;
    std::uint64_t prefix_ps = 0;
    ColorLayout layout = ColorLayout::AlternatingChroma;

    std::span<const ScanSlot> filled_scans() const { return std::span(scans).first(scan_count); }
};

std::optional<RxRasterProfile> rx_raster_profile(SstvMode mode);

// The first filled slot whose channel and line equal the arguments.
std::optional<ScanSlot> find_scan_segment(const RxRasterProfile& profile, ScanChannel channel,
                                          std::uint8_t line_in_group);

std::optional<ScanSlot> last_scan_segment(const RxRasterProfile& profile);

}  // namespace tessaron::sstv
