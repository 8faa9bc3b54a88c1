// Runs a kernel over double vectors of the machine's own register width, chosen once at run time:
// a vector wider than the target's registers has its comparisons and selections taken one lane at
// a time by the compiler, which costs more than the vector gains.
#pragma once

#include <cstddef>

#include "dsp/pair.hpp"

namespace tessaron::dsp {

using Quad = double __attribute__((vector_size(4 * sizeof(double))));
using Octet = double __attribute__((vector_size(8 * sizeof(double))));

// The most lanes any width has; a kernel's caller pads its tail to a multiple of this.
inline constexpr std::size_t WIDEST_LANES = 8;

enum class LaneWidth { sse2, avx2, avx512 };

LaneWidth widest_lane_width();

// Kernel::template run<V>(args...) with V one of Pair, Quad and Octet; run must be inline (always)
// so that it is compiled for the wrapper's instruction set.
template <typename Kernel, typename... Args>
__attribute__((target("avx512f"))) void run_octets(Args... args) {
    Kernel::template run<Octet>(args...);
}

template <typename Kernel, typename... Args>
__attribute__((target("avx2"))) void run_quads(Args... args) {
    Kernel::template run<Quad>(args...);
}

template <typename Kernel, typename... Args>
void run_pairs(Args... args) {
    Kernel::template run<Pair>(args...);
}

template <typename Kernel, typename... Args>
void run_widest(Args... args) {
    switch (widest_lane_width()) {
        case LaneWidth::avx512:
            run_octets<Kernel>(args...);
            return;
        case LaneWidth::avx2:
            run_quads<Kernel>(args...);
            return;
        case LaneWidth::sse2:
            run_pairs<Kernel>(args...);
            return;
    }
}

}  // namespace tessaron::dsp
