#include "dsp/filter/fir.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/invariant.hpp"
#include "base/target_clones.hpp"

namespace tessaron::dsp {
namespace {

// New inputs the line takes between two moves of the window, at least.
constexpr std::size_t LINE_RUN = 1024;

// One AVX register of samples, two SSE2 ones on the baseline: four doubles or eight floats. Lane g
// holds output t + g, so a wider machine computes more outputs at once while each output adds
// exactly dot's products in dot's order: the results are the same to the bit on every machine.
constexpr std::size_t VECTOR_BYTES = 32;
template <typename Sample>
struct Lanes {
    typedef Sample Vector __attribute__((vector_size(VECTOR_BYTES)));
    static constexpr std::size_t WIDTH = VECTOR_BYTES / sizeof(Sample);
    // Outputs computed side by side in process_block: two vectors keep eight sums in flight.
    static constexpr std::size_t DOT = 2 * WIDTH;
    // Outputs computed side by side where only every other tap runs: one sum per output, so four
    // vectors keep the adder busy.
    static constexpr std::size_t ALTERNATE = 4 * WIDTH;
};

// Vectors are loaded and stored by copies, which compile to unaligned vector moves, and stay out of
// helper functions' arguments and results, which would take an ABI that depends on the clone.

// Oldest sample first, the latest last, against the reversed taps. Four partial sums keep
// independent accumulators in flight; process_block adds in exactly this order.
template <typename Sample>
Sample dot(const Sample* taps, const Sample* window, std::size_t n) {
    Sample sum0 = 0;
    Sample sum1 = 0;
    Sample sum2 = 0;
    Sample sum3 = 0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        sum0 += taps[k] * window[k];
        sum1 += taps[k + 1] * window[k + 1];
        sum2 += taps[k + 2] * window[k + 2];
        sum3 += taps[k + 3] * window[k + 3];
    }
    for (; k < n; ++k) {
        sum0 += taps[k] * window[k];
    }
    return (sum0 + sum1) + (sum2 + sum3);
}

// Lanes::DOT outputs at once, output g over window + g, each with dot's four partial sums in dot's
// order. Inlined into the clones below, each compiled for its own vector unit.
template <typename Sample>
[[gnu::always_inline]] inline void dot_lanes(const Sample* taps, const Sample* window, std::size_t n,
                                             Sample* output) {
    using Vector = typename Lanes<Sample>::Vector;
    constexpr std::size_t WIDTH = Lanes<Sample>::WIDTH;
    constexpr std::size_t VECTORS = Lanes<Sample>::DOT / WIDTH;
    Vector sums[VECTORS][4]{};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
#pragma GCC unroll 4
        for (std::size_t r = 0; r < 4; ++r) {
            const Vector tap = Vector{} + taps[k + r];
#pragma GCC unroll 2
            for (std::size_t q = 0; q < VECTORS; ++q) {
                Vector x;
                std::memcpy(&x, window + k + r + q * WIDTH, sizeof x);
                sums[q][r] += tap * x;
            }
        }
    }
    for (; k < n; ++k) {
        const Vector tap = Vector{} + taps[k];
        for (std::size_t q = 0; q < VECTORS; ++q) {
            Vector x;
            std::memcpy(&x, window + k + q * WIDTH, sizeof x);
            sums[q][0] += tap * x;
        }
    }
    for (std::size_t q = 0; q < VECTORS; ++q) {
        const Vector sum = (sums[q][0] + sums[q][1]) + (sums[q][2] + sums[q][3]);
        std::memcpy(output + q * WIDTH, &sum, sizeof sum);
    }
}

// The sum of taps[j] * window[2j], one product after another; the block path adds in this order.
template <typename Sample>
Sample alternate_dot(const Sample* taps, const Sample* window, std::size_t count) {
    Sample sum = 0;
    for (std::size_t j = 0; j < count; ++j) {
        sum += taps[j] * window[2 * j];
    }
    return sum;
}

// Lanes::ALTERNATE outputs at once, output g over window + g, each in alternate_dot's order.
template <typename Sample>
[[gnu::always_inline]] inline void alternate_dot_lanes(const Sample* taps, const Sample* window,
                                                       std::size_t count, Sample* output) {
    using Vector = typename Lanes<Sample>::Vector;
    constexpr std::size_t WIDTH = Lanes<Sample>::WIDTH;
    constexpr std::size_t VECTORS = Lanes<Sample>::ALTERNATE / WIDTH;
    Vector sums[VECTORS]{};
    for (std::size_t j = 0; j < count; ++j) {
        const Vector tap = Vector{} + taps[j];
        const Sample* at = window + 2 * j;
#pragma GCC unroll 4
        for (std::size_t q = 0; q < VECTORS; ++q) {
            Vector x;
            std::memcpy(&x, at + q * WIDTH, sizeof x);
            sums[q] += tap * x;
        }
    }
    for (std::size_t q = 0; q < VECTORS; ++q) {
        std::memcpy(output + q * WIDTH, &sums[q], sizeof(Vector));
    }
}

// The kernels cloned for the wider vector units, chosen at run time; GCC clones no templates.
#define TESSARON_FIR_CLONES TESSARON_TARGET_CLONES("avx512f", "avx2", "default")
TESSARON_FIR_CLONES void dot_lanes_of(const double* taps, const double* window, std::size_t n,
                                      double* output) {
    dot_lanes(taps, window, n, output);
}
TESSARON_FIR_CLONES void dot_lanes_of(const float* taps, const float* window, std::size_t n, float* output) {
    dot_lanes(taps, window, n, output);
}
TESSARON_FIR_CLONES void alternate_dot_lanes_of(const double* taps, const double* window, std::size_t count,
                                                double* output) {
    alternate_dot_lanes(taps, window, count, output);
}
TESSARON_FIR_CLONES void alternate_dot_lanes_of(const float* taps, const float* window, std::size_t count,
                                                float* output) {
    alternate_dot_lanes(taps, window, count, output);
}
#undef TESSARON_FIR_CLONES

// Whether the taps of index first, first + 2, … are all that is not zero.
template <typename Sample>
bool only_alternate(const std::vector<Sample>& taps, std::size_t first) {
    for (std::size_t k = 1 - first; k < taps.size(); k += 2) {
        if (taps[k] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

template <typename Sample>
std::expected<BasicFirFilter<Sample>, FilterError> BasicFirFilter<Sample>::create(
    std::vector<double> coefficients) {
    if (coefficients.empty()) {
        return std::unexpected(FilterError::CoefficientCountMismatch);
    }
    // Rounded to Sample: a double beyond a float's range would run as infinity.
    if (!std::ranges::all_of(coefficients,
                             [](double tap) { return std::isfinite(static_cast<Sample>(tap)); })) {
        return std::unexpected(FilterError::NonFiniteCoefficients);
    }
    return BasicFirFilter(std::move(coefficients));
}

template <typename Sample>
BasicFirFilter<Sample>::BasicFirFilter(std::vector<double> coefficients)
    : m_coefficients(std::move(coefficients)),
      m_reversed(m_coefficients.size()),
      m_line(m_coefficients.size() + std::max(LINE_RUN, m_coefficients.size()), 0.0),
      m_end(m_coefficients.size()) {
    std::transform(m_coefficients.rbegin(), m_coefficients.rend(), m_reversed.begin(),
                   [](double tap) { return static_cast<Sample>(tap); });
    // Worth it only where skipping the zeros saves more than the simpler loop costs.
    constexpr std::size_t MIN_ALTERNATE_TAPS = 9;
    if (m_reversed.size() < MIN_ALTERNATE_TAPS) {
        return;
    }
    for (const std::size_t first : {std::size_t{0}, std::size_t{1}}) {
        if (only_alternate(m_reversed, first)) {
            m_alternate_first = first;
            for (std::size_t k = first; k < m_reversed.size(); k += 2) {
                m_alternate.push_back(m_reversed[k]);
            }
            return;
        }
    }
}

template <typename Sample>
void BasicFirFilter<Sample>::make_room() {
    if (m_end == m_line.size()) {
        const std::size_t n = m_reversed.size();
        std::copy(m_line.end() - static_cast<std::ptrdiff_t>(n), m_line.end(), m_line.begin());
        m_end = n;
    }
}

template <typename Sample>
std::size_t BasicFirFilter<Sample>::copy_run(std::span<const Sample> input) {
    make_room();
    const std::size_t run = std::min(input.size(), m_line.size() - m_end);
    std::copy_n(input.begin(), run, m_line.begin() + static_cast<std::ptrdiff_t>(m_end));
    return run;
}

template <typename Sample>
Sample BasicFirFilter<Sample>::process(Sample x) {
    make_room();
    m_line[m_end] = x;
    ++m_end;
    const std::size_t n = m_reversed.size();
    const Sample* window = m_line.data() + m_end - n;
    if (!m_alternate.empty()) {
        return alternate_dot(m_alternate.data(), window + m_alternate_first, m_alternate.size());
    }
    return dot(m_reversed.data(), window, n);
}

template <typename Sample>
void BasicFirFilter<Sample>::process_block(std::span<const Sample> input, std::span<Sample> output) {
    base::check_invariant(input.size() == output.size(), "one filter output per input");
    const std::size_t n = m_reversed.size();
    std::size_t done = 0;
    while (done < input.size()) {
        const std::size_t run = copy_run(input.subspan(done));
        // Output t of the run ends its window at the run's input t.
        const Sample* window = m_line.data() + m_end + 1 - n;
        Sample* out = output.data() + done;
        std::size_t t = 0;
        if (!m_alternate.empty()) {
            const Sample* first = window + m_alternate_first;
            for (; t + Lanes<Sample>::ALTERNATE <= run; t += Lanes<Sample>::ALTERNATE) {
                alternate_dot_lanes_of(m_alternate.data(), first + t, m_alternate.size(), out + t);
            }
            for (; t < run; ++t) {
                out[t] = alternate_dot(m_alternate.data(), first + t, m_alternate.size());
            }
        }
        for (; t + Lanes<Sample>::DOT <= run; t += Lanes<Sample>::DOT) {
            dot_lanes_of(m_reversed.data(), window + t, n, out + t);
        }
        for (; t < run; ++t) {
            out[t] = dot(m_reversed.data(), window + t, n);
        }
        m_end += run;
        done += run;
    }
}

template <typename Sample>
void BasicFirFilter<Sample>::remember(std::span<const Sample> input) {
    std::size_t done = 0;
    while (done < input.size()) {
        const std::size_t run = copy_run(input.subspan(done));
        m_end += run;
        done += run;
    }
}

template <typename Sample>
Sample BasicFirFilter<Sample>::delayed(std::size_t lag) const {
    base::check_invariant(lag < m_reversed.size(), "delay within the filter history");
    return m_line[m_end - 1 - lag];
}

template class BasicFirFilter<double>;
template class BasicFirFilter<float>;

}  // namespace tessaron::dsp
