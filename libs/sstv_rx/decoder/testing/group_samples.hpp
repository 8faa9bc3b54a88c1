// Test support: the frequencies of one line group at the nominal rate, a steady tone over each
// scan named, for decoding a group whose pixel values are known.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx::testing {

// One group laid out by `profile` at `rate` Hz from sample 0 of the group: `scan_hz` over each scan
// (by channel and line), `separator_hz` over the chroma separator, 1,500 Hz elsewhere.
inline std::vector<float> group_samples(const sstv::RxRasterProfile& profile, double rate,
                                        const std::map<std::pair<sstv::ScanChannel, int>, float>& scan_hz,
                                        float separator_hz = 1500.0f) {
    std::vector<float> samples(static_cast<std::size_t>(std::ceil(samples_in(profile.line_period_ps, rate))),
                               1500.0f);
    const auto fill = [&](std::uint64_t start_ps, std::uint64_t end_ps, float hz) {
        for (auto k = static_cast<std::size_t>(std::ceil(samples_in(start_ps, rate)));
             k < samples.size() && static_cast<double>(k) < samples_in(end_ps, rate); ++k) {
            samples[k] = hz;
        }
    };
    for (const sstv::ScanSlot& slot : profile.filled_scans()) {
        const auto found = scan_hz.find({static_cast<sstv::ScanChannel>(slot.channel), slot.line_in_group});
        if (found != scan_hz.end()) {
            fill(slot.start, slot.start + slot.length, found->second);
        }
    }
    if (profile.separator) {
        fill(profile.separator->start, profile.separator->end, separator_hz);
    }
    return samples;
}

}  // namespace tessaron::rx::testing
