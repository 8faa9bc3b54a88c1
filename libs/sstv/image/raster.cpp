/*
 * Holds the transmit timing tables and derives picture durations and receive profiles from them.
 * Small constexpr builders assemble each table at compile time from tones and scans, and
 * raster_segments picks the table for a mode and line group. picture_duration_ps adds up the
 * tables of all groups, while rx_raster_profile walks the table of group 0 and turns running
 * offsets into scan slots and sync and separator positions. Because both read the same tables,
 * changing a segment moves transmit and receive timing together.
 */
#include "sstv/image/raster.hpp"

#include <limits>

#include "base/invariant.hpp"

namespace tessaron::sstv {
namespace {

// Converts to picoseconds by way of whole microseconds. Adding 0.5 before the truncating cast
// absorbs binary fractions that land just under the integer: 4.862 ms becomes 4862 µs, then
// 4,862,000,000 ps.
constexpr std::uint64_t ms(double milliseconds) {
    // Every table duration is a whole number of microseconds, so rounding is exact.
    return static_cast<std::uint64_t>(milliseconds * 1000.0 + 0.5) * 1'000'000;
}

constexpr RasterSegment tone(std::uint32_t hz, double milliseconds, SegmentRole role) {
    return {SegmentKind::FixedTone, 0, ScanChannel::R, hz, ms(milliseconds), role};
}

// The role is computed from the channel: R is 0 and ScanR is 5, up to By at 5 and ScanBy at 10.
// The two enums must keep their scan entries in the same order, and inserting a role before ScanR
// means changing the offset.
constexpr RasterSegment scan(ScanChannel channel, std::uint64_t duration_ps, std::uint8_t line = 0) {
    return {SegmentKind::Scan, line,
            channel,           0,
            duration_ps,       static_cast<SegmentRole>(static_cast<std::uint8_t>(channel) + 5)};
}

// Even and odd groups have identical timing, 150 ms in total. They differ in the separator tone
// and in which chroma channel the last scan carries.
constexpr std::array<RasterSegment, 6> robot36_table(bool odd) {
    return {{
        tone(1200, 9, SegmentRole::Sync),
        tone(1500, 3, SegmentRole::Porch),
        scan(ScanChannel::Y, ms(88)),
        tone(odd ? 2300 : 1500, 4.5, SegmentRole::ChromaSeparator),
        tone(1900, 1.5, SegmentRole::Porch),
        scan(odd ? ScanChannel::By : ScanChannel::Ry, ms(44)),
    }};
}

// Both chroma scans are in every line, so the 4.5 ms tones are tagged Porch and not
// ChromaSeparator. That leaves the separator of the receive profile empty for this mode.
constexpr std::array<RasterSegment, 9> ROBOT72{{
    tone(1200, 9, SegmentRole::Sync),
    tone(1500, 3, SegmentRole::Porch),
    scan(ScanChannel::Y, ms(138)),
    tone(1500, 4.5, SegmentRole::Porch),
    tone(1900, 1.5, SegmentRole::Porch),
    scan(ScanChannel::Ry, ms(69)),
    tone(2300, 4.5, SegmentRole::Porch),
    tone(1900, 1.5, SegmentRole::Porch),
    scan(ScanChannel::By, ms(69)),
}};

// The sync pulse sits between the B and R scans, not at the start. Code that uses these tables
// must not assume that offset 0 is the sync.
constexpr std::array<RasterSegment, 7> scottie_table(std::uint64_t scan_ps) {
    return {{
        tone(1500, 1.5, SegmentRole::Porch),
        scan(ScanChannel::G, scan_ps),
        tone(1500, 1.5, SegmentRole::Porch),
        scan(ScanChannel::B, scan_ps),
        tone(1200, 9, SegmentRole::Sync),
        tone(1500, 1.5, SegmentRole::Porch),
        scan(ScanChannel::R, scan_ps),
    }};
}

constexpr std::array<RasterSegment, 8> martin_table(std::uint64_t scan_ps) {
    return {{
        tone(1200, 4.862, SegmentRole::Sync),
        tone(1500, 0.572, SegmentRole::Porch),
        scan(ScanChannel::G, scan_ps),
        tone(1500, 0.572, SegmentRole::Porch),
        scan(ScanChannel::B, scan_ps),
        tone(1500, 0.572, SegmentRole::Porch),
        scan(ScanChannel::R, scan_ps),
        tone(1500, 0.572, SegmentRole::Porch),
    }};
}

constexpr std::array<RasterSegment, 6> pd_table(std::uint64_t scan_ps) {
    return {{
        tone(1200, 20, SegmentRole::Sync),
        tone(1500, 2.08, SegmentRole::Porch),
        scan(ScanChannel::Y, scan_ps),
        scan(ScanChannel::Ry, scan_ps),
        scan(ScanChannel::By, scan_ps),
        scan(ScanChannel::Y, scan_ps, 1),
    }};
}

constexpr auto ROBOT36_EVEN = robot36_table(false);
constexpr auto ROBOT36_ODD = robot36_table(true);
constexpr auto SCOTTIE1 = scottie_table(ms(138.24));
constexpr auto SCOTTIE2 = scottie_table(ms(88.064));
constexpr auto SCOTTIE_DX = scottie_table(ms(345.6));
constexpr auto MARTIN1 = martin_table(ms(146.432));
constexpr auto MARTIN2 = martin_table(ms(73.216));
constexpr auto PD50 = pd_table(ms(91.52));
constexpr auto PD90 = pd_table(ms(170.24));
constexpr auto PD120 = pd_table(ms(121.6));
constexpr auto PD160 = pd_table(ms(195.584));
constexpr auto PD180 = pd_table(ms(183.04));
constexpr auto PD240 = pd_table(ms(244.48));
constexpr auto PD290 = pd_table(ms(228.8));

// Overflow-checked sum of a table's durations.
std::optional<std::uint64_t> table_duration(std::span<const RasterSegment> table) {
    std::uint64_t total = 0;
    for (const RasterSegment& segment : table) {
        // Compares against the remaining headroom before adding, because an unsigned sum would
        // wrap silently.
        if (segment.duration_ps > std::numeric_limits<std::uint64_t>::max() - total) {
            return std::nullopt;
        }
        total += segment.duration_ps;
    }
    return total;
}

}  // namespace

// The returned spans view constants with static storage, so they stay valid for the whole run of
// the program.
std::span<const RasterSegment> raster_segments(SstvMode mode, std::uint64_t group) {
    switch (mode) {
        case SstvMode::Robot36:
            return group % 2 == 0 ? std::span<const RasterSegment>(ROBOT36_EVEN) : ROBOT36_ODD;
        case SstvMode::Robot72:
            return ROBOT72;
        case SstvMode::Scottie1:
            return SCOTTIE1;
        case SstvMode::Scottie2:
            return SCOTTIE2;
        case SstvMode::ScottieDx:
            return SCOTTIE_DX;
        case SstvMode::Martin1:
            return MARTIN1;
        case SstvMode::Martin2:
            return MARTIN2;
        case SstvMode::Pd50:
            return PD50;
        case SstvMode::Pd90:
            return PD90;
        case SstvMode::Pd120:
            return PD120;
        case SstvMode::Pd160:
            return PD160;
        case SstvMode::Pd180:
            return PD180;
        case SstvMode::Pd240:
            return PD240;
        case SstvMode::Pd290:
            return PD290;
        default:
            return {};
    }
}

std::span<const RasterSegment> raster_prefix(SstvMode mode) {
    switch (mode) {
        case SstvMode::Scottie1:
        case SstvMode::Scottie2:
        case SstvMode::ScottieDx:
            return SCOTTIE_PREFIX;
        default:
            return {};
    }
}

std::uint64_t picture_duration_ps(SstvMode mode) {
    const ModeSpec& spec = mode_spec(mode);
    // Returns early for modes without a table or with less than one full group of lines.
    if (spec.lines < spec.lines_per_group || raster_segments(mode, 0).empty()) {
        return 0;
    }
    // Counts groups, not lines: a two-line PD group counts once, so 616 lines make 308 groups.
    const std::uint64_t groups = spec.lines / spec.lines_per_group;
    std::uint64_t total = 0;
    for (std::uint64_t group = 0; group < groups; ++group) {
        const std::optional<std::uint64_t> group_ps = table_duration(raster_segments(mode, group));
        base::check_invariant(group_ps.has_value(), "supported transmit modes have raster segments");
        total += *group_ps;
    }
    return total;
}

// Condenses the group 0 table into slots. The result is empty for a mode outside RASTER_MODES, and
// for a table with no scan, no sync or more than four scans. For Robot 36 the chroma slot
// therefore reads Ry, although odd groups carry By in the same time window.
std::optional<RxRasterProfile> rx_raster_profile(SstvMode mode) {
    if (!RASTER_MODES.contains(mode)) {
        return std::nullopt;
    }
    const std::span<const RasterSegment> table = raster_segments(mode, 0);
    RxRasterProfile profile;

    // Running offset from the group start. Each segment begins where the previous one ended, so
    // table order alone fixes the times.
    std::uint64_t t = 0;
    for (const RasterSegment& segment : table) {
        if (segment.duration_ps > std::numeric_limits<std::uint64_t>::max() - t) {
            break;
        }
        const std::uint64_t end = t + segment.duration_ps;
        if (segment.kind == SegmentKind::Scan) {
            // The slot array is fixed in size, so a further scan rejects the whole profile instead
            // of writing past the end.
            if (profile.scan_count == profile.scans.size()) {
                return std::nullopt;
            }
            profile.scans[profile.scan_count++] = {t, segment.duration_ps, segment.line_in_group,
                                                   static_cast<std::uint8_t>(segment.channel)};
        } else if (segment.role == SegmentRole::Sync) {
            // Zero means no sync seen yet, so the first pulse sets the length.
            if (profile.sync_length == 0) {
                profile.sync_length = segment.duration_ps;
            }
        } else if (segment.role == SegmentRole::ChromaSeparator) {
            profile.separator = TimeWindow{t, end};
        }
        t = end;
    }
    if (!last_scan_segment(profile)) {
        return std::nullopt;
    }

    bool found_sync = false;
    t = 0;
    // A second walk finds the middle of the first sync pulse. For Scottie 1 the pulse starts at
    // 279.48 ms and lasts 9 ms, which gives 283.98 ms.
    for (const RasterSegment& segment : table) {
        if (segment.kind == SegmentKind::FixedTone && segment.role == SegmentRole::Sync) {
            profile.sync_centre = t + segment.duration_ps / 2;
            found_sync = true;
            break;
        }
        if (segment.duration_ps > std::numeric_limits<std::uint64_t>::max() - t) {
            break;
        }
        t += segment.duration_ps;
    }
    if (!found_sync) {
        return std::nullopt;
    }

    // An empty prefix sums to 0. The prefix is kept apart from the slot times, which count from
    // the group start.
    profile.prefix_ps = table_duration(raster_prefix(mode)).value_or(0);
    profile.line_period_ps = mode_spec(mode).line_period_ps;
    profile.layout = mode_spec(mode).layout;
    return profile;
}

std::optional<ScanSlot> find_scan_segment(const RxRasterProfile& profile, ScanChannel channel,
                                          std::uint8_t line_in_group) {
    for (const ScanSlot& slot : profile.filled_scans()) {
        if (slot.channel == static_cast<std::uint8_t>(channel) && slot.line_in_group == line_in_group) {
            return slot;
        }
    }
    return std::nullopt;
}

std::optional<ScanSlot> last_scan_segment(const RxRasterProfile& profile) {
    if (profile.scan_count == 0) {
        return std::nullopt;
    }
    // Slots are filled in table order, so the highest filled index is also the latest scan in the
    // group.
    return profile.scans[profile.scan_count - 1];
}

}  // namespace tessaron::sstv
