// Where a picture's scans really end. Some encoders end every scan of a line one gap early (the
// gap to the next scan, a porch) and hold the porch's 1,500 Hz for the rest, with each scan still
// starting on time; read on the nominal timing their pictures come out stretched to the right.
// Measured over a whole staged picture, so a single line's content cannot decide it.
#pragma once

#include <cstdint>

#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

// The length in ps to take off every scan of `profile` under `clock` over groups 0 … groups − 1 of
// `staging`: the shortest gap between two scans when at least half the scans hold picture in the
// stretch of that length before their last one and those last stretches hold 1,500 Hz on average,
// else 0 (also for a layout
// whose scans follow each other without a gap, and wherever the staging lacks the samples).
std::uint64_t measured_scan_trim_ps(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                                    const LineClock& clock, std::uint64_t groups, double rate);

}  // namespace tessaron::rx
