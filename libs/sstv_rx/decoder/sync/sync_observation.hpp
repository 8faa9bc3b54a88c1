// Measures the sync pulse of one given line group under a known clock, for the sync tracker and
// the slant fit.
#pragma once

#include <cstdint>
#include <optional>

#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

// Looks about one group wide around where the clock expects group `group`'s sync strength to
// peak (the expected centre plus the detector lag at the nominal rate). None when the arithmetic
// leaves the 64-bit range or fewer than three staged samples are in the window. The staging is
// only read.
std::optional<SyncObservation> observe_line_sync(const SampleStaging& staging,
                                                 const sstv::RxRasterProfile& profile, std::uint64_t group,
                                                 std::uint32_t sample_rate, std::uint64_t sync_lag_ps,
                                                 const LineClock& clock);

}  // namespace tessaron::rx
