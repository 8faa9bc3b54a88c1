// Two doubles that the compiler keeps in one vector register, for filters that run two lanes side
// by side; with SSE2, the x86-64 baseline, each operation on a pair is one instruction, and on a
// target without vectors the compiler falls back to a pair of scalars. Arithmetic is lane by lane
// and rounds exactly as the scalar operations do.
#pragma once

#include <cstring>

namespace tessaron::dsp {

using Pair = double __attribute__((vector_size(2 * sizeof(double))));
// The lanes' bit patterns; a comparison of pairs gives one of these, each lane all ones or zeros.
using PairBits = long long __attribute__((vector_size(2 * sizeof(long long))));

inline Pair load_pair(const double* at) {
    Pair pair;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}

inline void store_pair(double* at, Pair pair) {
    std::memcpy(at, &pair, sizeof pair);
}

inline Pair broadcast(double value) {
    return Pair{value, value};
}

// std::fabs of each lane: the sign bit cleared.
inline Pair abs(Pair pair) {
    constexpr long long magnitude_bits = 0x7FFF'FFFF'FFFF'FFFFLL;
    return reinterpret_cast<Pair>(reinterpret_cast<PairBits>(pair) &
                                  PairBits{magnitude_bits, magnitude_bits});
}

// Each lane of `when_set` where `mask` is set, else of `otherwise`.
inline Pair select(PairBits mask, Pair when_set, Pair otherwise) {
    return reinterpret_cast<Pair>((mask & reinterpret_cast<PairBits>(when_set)) |
                                  (~mask & reinterpret_cast<PairBits>(otherwise)));
}

// Each lane of `pair`, or 0 where `clear` is set.
inline Pair zero_where(PairBits clear, Pair pair) {
    return reinterpret_cast<Pair>(~clear & reinterpret_cast<PairBits>(pair));
}

}  // namespace tessaron::dsp
