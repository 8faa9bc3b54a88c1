#include "dsp/widest_lanes.hpp"

namespace tessaron::dsp {

LaneWidth widest_lane_width() {
    static const LaneWidth width = [] {
        // Initialised explicitly: a static initialiser may run before the compiler's own start-up code.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) {
            return LaneWidth::avx512;
        }
        return __builtin_cpu_supports("avx2") ? LaneWidth::avx2 : LaneWidth::sse2;
    }();
    return width;
}

}  // namespace tessaron::dsp
