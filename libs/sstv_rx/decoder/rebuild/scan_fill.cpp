#include "sstv_rx/decoder/rebuild/scan_fill.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "sstv_rx/decoder/sync/clock_math.hpp"

namespace tessaron::rx {
namespace {

constexpr double BLACK_HZ = 1500.0;
// A filled tail sits within this of 1,500 Hz on average over the scans with picture before it, noise
// and the glide out of the last pixel included. Picture content lies above black, even in a dark
// picture by more than the floor, and well above the filled tail.
constexpr double FILL_WITHIN_HZ = 20.0;
constexpr double CONTENT_FLOOR_HZ = 25.0;
constexpr double CONTENT_OVER_FILL = 3.0;

// The shortest gap from a scan's end to the next scan's start, the line period wrapping round;
// 0 when two scans touch or there is only one.
std::uint64_t shortest_gap_ps(const sstv::RxRasterProfile& profile) {
    const auto scans = profile.filled_scans();
    if (scans.size() < 2) {
        return 0;
    }
    std::uint64_t shortest = std::numeric_limits<std::uint64_t>::max();
    for (const sstv::ScanSlot& scan : scans) {
        const std::uint64_t end = scan.start + scan.length;
        std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
        for (const sstv::ScanSlot& other : scans) {
            const std::uint64_t start =
                other.start >= end ? other.start : other.start + profile.line_period_ps;
            next = std::min(next, start);
        }
        shortest = std::min(shortest, next - end);
    }
    return shortest;
}

// The mean frequency above black of the stretch [start, start + length) ps of group `group`, its
// quarter at each end left out; none where it is not staged.
std::optional<double> mean_above_black(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                                       const LineClock& clock, std::uint64_t group, std::uint64_t start,
                                       std::uint64_t length, double rate) {
    const auto window = scan_interior_under(clock, profile.line_period_ps, group, start, length,
                                            samples_in(length / 4, rate));
    if (!window || window->hi <= window->lo) {
        return std::nullopt;
    }
    const std::optional<double> sum = staging.frequency_sum_hz(window->lo, window->hi);
    if (!sum) {
        return std::nullopt;
    }
    return *sum / static_cast<double>(window->hi - window->lo) - BLACK_HZ;
}

}  // namespace

ScanFillTally::ScanFillTally(const sstv::RxRasterProfile& profile) : m_gap_ps(shortest_gap_ps(profile)) {
    for (const sstv::ScanSlot& scan : profile.filled_scans()) {
        if (scan.length < 2 * m_gap_ps) {
            m_gap_ps = 0;
        }
    }
}

void ScanFillTally::add_group(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                              const LineClock& clock, std::uint64_t group, double rate) {
    ++m_groups;
    if (m_gap_ps == 0) {
        return;
    }
    const std::uint64_t trim = m_gap_ps;
    for (const sstv::ScanSlot& scan : profile.filled_scans()) {
        const std::uint64_t end = scan.start + scan.length;
        const auto last = mean_above_black(staging, profile, clock, group, end - trim, trim, rate);
        const auto earlier = mean_above_black(staging, profile, clock, group, end - 2 * trim, trim, rate);
        if (!last || !earlier) {
            continue;
        }
        ++m_measured;
        // Only a scan with picture before its tail tells a fill from a picture dark at its right.
        if (*earlier <= CONTENT_FLOOR_HZ) {
            continue;
        }
        m_tail_hz += *last;
        m_before_hz += *earlier;
        ++m_with_picture;
    }
}

std::uint64_t ScanFillTally::trim_ps() const {
    // A fill ends every scan; a picture on black, a disc whose rim nears the right edge on some
    // lines, leaves most scans dark there. Trimming such a picture squeezes it, which costs far
    // more than leaving a fill in.
    if (m_gap_ps == 0 || m_with_picture == 0 || m_with_picture < m_measured / 2) {
        return 0;
    }
    const double n = static_cast<double>(m_with_picture);
    const double fill = m_tail_hz / n;
    const double content = m_before_hz / n;
    const bool filled = fill < FILL_WITHIN_HZ && content > CONTENT_OVER_FILL * std::max(fill, 0.0);
    return filled ? m_gap_ps : 0;
}

std::uint64_t measured_scan_trim_ps(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                                    const LineClock& clock, std::uint64_t groups, double rate) {
    ScanFillTally tally(profile);
    for (std::uint64_t group = 0; group < groups; ++group) {
        tally.add_group(staging, profile, clock, group, rate);
    }
    return tally.trim_ps();
}

}  // namespace tessaron::rx
