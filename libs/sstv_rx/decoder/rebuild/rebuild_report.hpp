// What a successful rebuild after completion reports: the raster revision it produced and the
// slant fit it decoded with.
#pragma once

#include <cstdint>

namespace tessaron::rx {

struct RebuildReport {
    std::uint64_t revision = 0;
    double rate = 0.0;
    double ppm = 0.0;
    double rms = 0.0;
    double start = 0.0;
    std::uint64_t inliers = 0;
};

}  // namespace tessaron::rx
