// Refines a picture's line clock by all of its sync pulses at once. In deep noise a single pulse is
// placed tens of samples off, and a line through such placings tilts by tens of ppm, which slants
// the picture by several pixels; the whole train of pulses, summed under one clock, still stands
// far clear of the noise. The clock kept is the one under which the pulses' windows hold the most
// sync tone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

// How much sync tone the pulse windows of groups 0 … `groups` − 1 hold under `clock`: the sum, over
// the staged samples of each window one pulse long about where `clock` puts a pulse, of how far
// each frequency lies below the 1,500 Hz of the porch and of black, held within 300 Hz either way
// so that an FM click weighs no more than a sample of the pulse. Windows not wholly staged count
// nothing. The staging is only read.
double pulse_train_score(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                         std::uint64_t groups, const LineClock& clock);

// The clock within 100 ppm and one pulse length of `prior` whose pulse windows hold the most sync
// tone, searched on a grid and then on one eight times finer about its best point; the groups
// whose windows could leave the staging somewhere in that reach are left out. None when that
// leaves no group. The staging is only read; `sums` is storage for the search, kept by the caller
// so that a refinement after the next reuses its pages.
std::optional<LineClock> fit_pulse_train(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                                         std::uint64_t groups, const LineClock& prior,
                                         std::vector<double>& sums);

}  // namespace tessaron::rx
