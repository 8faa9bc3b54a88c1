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

// The ends of a picture's scans, tallied group by group: while decoding live each group is staged
// only until it is read, and a whole picture is not needed to tell a fill once enough lines show it.
class ScanFillTally {
  public:
    explicit ScanFillTally(const sstv::RxRasterProfile& profile);

    // Adds the scans of group `group` under `clock`, as far as `staging` holds them.
    void add_group(const SampleStaging& staging, const sstv::RxRasterProfile& profile, const LineClock& clock,
                   std::uint64_t group, double rate);
    // The groups added so far.
    std::uint64_t groups() const { return m_groups; }
    // The length in ps to take off every scan: the shortest gap between two scans when at least half
    // the scans added hold picture in the stretch of that length before their last one and those
    // last stretches hold 1,500 Hz on average, else 0 (also for a layout whose scans follow each
    // other without a gap, and when no scan was staged).
    std::uint64_t trim_ps() const;

  private:
    std::uint64_t m_gap_ps = 0;
    double m_tail_hz = 0.0;
    double m_before_hz = 0.0;
    std::uint64_t m_with_picture = 0;  // scans with picture before their tail
    std::uint64_t m_measured = 0;      // scans staged
    std::uint64_t m_groups = 0;
};

// The trim a tally of groups 0 … groups − 1 of `staging` under `clock` gives.
std::uint64_t measured_scan_trim_ps(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                                    const LineClock& clock, std::uint64_t groups, double rate);

}  // namespace tessaron::rx
