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

// Four doubles: one AVX register, two SSE2 ones on the baseline. Lane g holds output t + g, so a
// wider machine computes more outputs at once while each output adds exactly dot's products in
// dot's order: the results are the same to the bit on every machine.
using Quad = double __attribute__((vector_size(4 * sizeof(double))));
constexpr std::size_t QUAD = 4;
// Outputs computed side by side in process_block: two quads keep eight sums in flight.
constexpr std::size_t LANES = 2 * QUAD;
// Outputs computed side by side where only every other tap runs: one sum per output, so four
// quads keep the adder busy.
constexpr std::size_t ALTERNATE_LANES = 4 * QUAD;

// Quads are loaded and stored by copies, which compile to unaligned vector moves, and stay out of
// helper functions, whose quad arguments and results would take an ABI that depends on the clone.

// Oldest sample first, the latest last, against the reversed taps. Four partial sums keep
// independent accumulators in flight; process_block adds in exactly this order.
double dot(const double* taps, const double* window, std::size_t n) {
    double sum0 = 0.0;
    double sum1 = 0.0;
    double sum2 = 0.0;
    double sum3 = 0.0;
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

// LANES outputs at once, output g over window + g, each with dot's four partial sums in dot's
// order. Cloned for the wider vector units, chosen at run time.
TESSARON_TARGET_CLONES("avx512f", "avx2", "default")
void dot_lanes(const double* taps, const double* window, std::size_t n, double* output) {
    constexpr std::size_t QUADS = LANES / QUAD;
    Quad sums[QUADS][4]{};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
#pragma GCC unroll 4
        for (std::size_t r = 0; r < 4; ++r) {
            const Quad tap = Quad{} + taps[k + r];
#pragma GCC unroll 2
            for (std::size_t q = 0; q < QUADS; ++q) {
                Quad x;
                std::memcpy(&x, window + k + r + q * QUAD, sizeof x);
                sums[q][r] += tap * x;
            }
        }
    }
    for (; k < n; ++k) {
        const Quad tap = Quad{} + taps[k];
        for (std::size_t q = 0; q < QUADS; ++q) {
            Quad x;
            std::memcpy(&x, window + k + q * QUAD, sizeof x);
            sums[q][0] += tap * x;
        }
    }
    for (std::size_t q = 0; q < QUADS; ++q) {
        const Quad sum = (sums[q][0] + sums[q][1]) + (sums[q][2] + sums[q][3]);
        std::memcpy(output + q * QUAD, &sum, sizeof sum);
    }
}

// The sum of taps[j] * window[2j], one product after another; the block path adds in this order.
double alternate_dot(const double* taps, const double* window, std::size_t count) {
    double sum = 0.0;
    for (std::size_t j = 0; j < count; ++j) {
        sum += taps[j] * window[2 * j];
    }
    return sum;
}

// ALTERNATE_LANES outputs at once, output g over window + g, each in alternate_dot's order.
TESSARON_TARGET_CLONES("avx512f", "avx2", "default")
void alternate_dot_lanes(const double* taps, const double* window, std::size_t count, double* output) {
    constexpr std::size_t QUADS = ALTERNATE_LANES / QUAD;
    Quad sums[QUADS]{};
    for (std::size_t j = 0; j < count; ++j) {
        const Quad tap = Quad{} + taps[j];
        const double* at = window + 2 * j;
#pragma GCC unroll 4
        for (std::size_t q = 0; q < QUADS; ++q) {
            Quad x;
            std::memcpy(&x, at + q * QUAD, sizeof x);
            sums[q] += tap * x;
        }
    }
    for (std::size_t q = 0; q < QUADS; ++q) {
        std::memcpy(output + q * QUAD, &sums[q], sizeof(Quad));
    }
}

// Whether the taps of index first, first + 2, … are all that is not zero.
bool only_alternate(const std::vector<double>& taps, std::size_t first) {
    for (std::size_t k = 1 - first; k < taps.size(); k += 2) {
        if (taps[k] != 0.0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<FirFilter, FilterError> FirFilter::create(std::vector<double> coefficients) {
    if (coefficients.empty()) {
        return std::unexpected(FilterError::CoefficientCountMismatch);
    }
    if (!std::ranges::all_of(coefficients, [](double tap) { return std::isfinite(tap); })) {
        return std::unexpected(FilterError::NonFiniteCoefficients);
    }
    return FirFilter(std::move(coefficients));
}

FirFilter::FirFilter(std::vector<double> coefficients)
    : m_coefficients(std::move(coefficients)),
      m_reversed(m_coefficients.rbegin(), m_coefficients.rend()),
      m_line(m_coefficients.size() + std::max(LINE_RUN, m_coefficients.size()), 0.0),
      m_end(m_coefficients.size()) {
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

void FirFilter::make_room() {
    if (m_end == m_line.size()) {
        const std::size_t n = m_reversed.size();
        std::copy(m_line.end() - static_cast<std::ptrdiff_t>(n), m_line.end(), m_line.begin());
        m_end = n;
    }
}

std::size_t FirFilter::copy_run(std::span<const double> input) {
    make_room();
    const std::size_t run = std::min(input.size(), m_line.size() - m_end);
    std::copy_n(input.begin(), run, m_line.begin() + static_cast<std::ptrdiff_t>(m_end));
    return run;
}

double FirFilter::process(double x) {
    make_room();
    m_line[m_end] = x;
    ++m_end;
    const std::size_t n = m_reversed.size();
    const double* window = m_line.data() + m_end - n;
    if (!m_alternate.empty()) {
        return alternate_dot(m_alternate.data(), window + m_alternate_first, m_alternate.size());
    }
    return dot(m_reversed.data(), window, n);
}

void FirFilter::process_block(std::span<const double> input, std::span<double> output) {
    base::check_invariant(input.size() == output.size(), "one filter output per input");
    const std::size_t n = m_reversed.size();
    std::size_t done = 0;
    while (done < input.size()) {
        const std::size_t run = copy_run(input.subspan(done));
        // Output t of the run ends its window at the run's input t.
        const double* window = m_line.data() + m_end + 1 - n;
        double* out = output.data() + done;
        std::size_t t = 0;
        if (!m_alternate.empty()) {
            const double* first = window + m_alternate_first;
            for (; t + ALTERNATE_LANES <= run; t += ALTERNATE_LANES) {
                alternate_dot_lanes(m_alternate.data(), first + t, m_alternate.size(), out + t);
            }
            for (; t < run; ++t) {
                out[t] = alternate_dot(m_alternate.data(), first + t, m_alternate.size());
            }
        }
        for (; t + LANES <= run; t += LANES) {
            dot_lanes(m_reversed.data(), window + t, n, out + t);
        }
        for (; t < run; ++t) {
            out[t] = dot(m_reversed.data(), window + t, n);
        }
        m_end += run;
        done += run;
    }
}

void FirFilter::remember(std::span<const double> input) {
    std::size_t done = 0;
    while (done < input.size()) {
        const std::size_t run = copy_run(input.subspan(done));
        m_end += run;
        done += run;
    }
}

double FirFilter::delayed(std::size_t lag) const {
    base::check_invariant(lag < m_reversed.size(), "delay within the filter history");
    return m_line[m_end - 1 - lag];
}

}  // namespace tessaron::dsp
