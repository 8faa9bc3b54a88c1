/*
 * Averages neighbouring samples, band-passes the result and scales it by a decaying peak, giving
 * the tone detectors a signal of steady size. A block is cut into stretches that fit the float
 * scratch, and each stretch runs through the filter of the chosen band while the other filter only
 * takes in the same input. The last raw sample, both filter histories and the peak carry over
 * between calls, so samples must arrive in order and without gaps.
 */
#include "sstv_rx/front_end/demodulator/conditioner.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "base/invariant.hpp"
#include "base/saturating.hpp"
#include "dsp/filter/fir_design.hpp"
#include "dsp/widest_lanes.hpp"

namespace tessaron::rx {
namespace {

constexpr double BAND_LOW_HZ = 1000.0;
constexpr double BAND_HIGH_HZ = 2600.0;
// Bounds the gain: a y of 1e-7 in near silence gives 0.1, not full scale, and the divisor is never
// zero.
constexpr double PEAK_FLOOR = 1e-6;
constexpr double PEAK_DECAY_SECONDS = 0.1;

// norm_to_u[k] = clamp(y[k] ÷ norm_to_u[k], −1, 1), as std::clamp gives it for finite values, in
// the widest vectors the machine has.
struct NormaliseInLanes {
    template <typename V>
    [[gnu::always_inline]] static inline void run(const double* y, double* norm_to_u, std::size_t count) {
        constexpr std::size_t LANES = sizeof(V) / sizeof(double);
        const V low = V{} - 1.0;
        const V high = V{} + 1.0;
        std::size_t k = 0;
        for (; k + LANES <= count; k += LANES) {
            V v;
            V norm;
            // Copied rather than cast, as the arrays need not be aligned for a vector.
            std::memcpy(&v, y + k, sizeof v);
            std::memcpy(&norm, norm_to_u + k, sizeof norm);
            v /= norm;
            v = v < low ? low : v;
            v = high < v ? high : v;
            std::memcpy(norm_to_u + k, &v, sizeof v);
        }
        // The last samples, too few for a whole vector, get the same arithmetic, so a result does
        // not depend on where a block was cut.
        for (; k < count; ++k) {
            norm_to_u[k] = std::clamp(y[k] / norm_to_u[k], -1.0, 1.0);
        }
    }
};

void normalise(const double* y, double* norm_to_u, std::size_t count) {
    dsp::run_widest<NormaliseInLanes>(y, norm_to_u, count);
}

}  // namespace

std::uint32_t bandpass_order(double rate) {
    // At 16,000 Hz, 34.8 rounds to 35 and becomes 36: an even order puts the symmetric filter's
    // centre on a tap, a delay of whole samples.
    std::uint32_t order = std::max(base::saturating_round<std::uint32_t>(24.0 * rate / 11025.0), 12U);
    if (order % 2 == 1) {
        ++order;
    }
    return order;
}

namespace {

[[nodiscard]] std::expected<dsp::FloatFirFilter, dsp::FilterError> bandpass_filter(double rate, double low_hz,
                                                                                   double high_hz,
                                                                                   dsp::FirWindow window) {
    // The upper edge stays 100 Hz below half the rate: at 8,000 Hz the wide band ends at 3,900 Hz
    // instead of 4,800.
    auto taps = dsp::design_fir_bandpass({.order = bandpass_order(rate),
                                          .sample_rate = rate,
                                          .low_hz = low_hz,
                                          .high_hz = std::min(rate / 2.0 - 100.0, high_hz),
                                          .attenuation_db = 20.0,
                                          .gain = 1.0,
                                          .kind = 2,
                                          .window = window});
    if (!taps) {
        return std::unexpected(taps.error());
    }
    return dsp::FloatFirFilter::create(std::move(*taps));
}

}  // namespace

std::expected<SignalConditioner, dsp::FilterError> SignalConditioner::create(double rate) {
    auto bandpass = bandpass_filter(rate, BAND_LOW_HZ, BAND_HIGH_HZ, dsp::FirWindow::None);
    if (!bandpass) {
        return std::unexpected(bandpass.error());
    }
    auto wide = bandpass_filter(rate, WIDE_BAND_LOW_HZ, WIDE_BAND_HIGH_HZ, dsp::FirWindow::Blackman);
    if (!wide) {
        return std::unexpected(wide.error());
    }
    // The factor per sample lets the peak fall to 1/e in 0.1 s, at 48,000 Hz by about 0.02 % a
    // sample.
    return SignalConditioner(std::move(*bandpass), std::move(*wide),
                             std::exp(-1.0 / (PEAK_DECAY_SECONDS * rate)));
}

ConditionedSample SignalConditioner::process(double x) {
    ConditionedSample sample;
    process_block(std::span(&x, 1), std::span(&sample.band_passed, 1), std::span(&sample.normalised, 1));
    return sample;
}

void SignalConditioner::process_block(std::span<const double> x, std::span<double> band_passed,
                                      std::span<double> normalised, Band band) {
    base::check_invariant(band_passed.size() == x.size() && normalised.size() == x.size(),
                          "one conditioned sample per input");
    // 600 samples run as 256, 256 and 88.
    for (std::size_t from = 0; from < x.size(); from += STRETCH) {
        const std::size_t count = std::min(STRETCH, x.size() - from);
        condition_stretch(x.subspan(from, count), band_passed.subspan(from, count),
                          normalised.subspan(from, count), band);
    }
}

void SignalConditioner::condition_stretch(std::span<const double> x, std::span<double> band_passed,
                                          std::span<double> normalised, Band band) {
    // All of x is read into the scratch before band_passed is written, which is what lets the two
    // be the same memory.
    const std::span<float> averaged = std::span(m_stretch).first(x.size());
    double previous = m_previous;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double sample = x[k];
        averaged[k] = static_cast<float>((sample + previous) * 0.5);
        previous = sample;
    }
    m_previous = previous;
    dsp::FloatFirFilter& used = band == Band::Wide ? m_wide : m_bandpass;
    (band == Band::Wide ? m_bandpass : m_wide).remember(averaged);
    // Filters in place, so the idle filter must have taken its history from the averages before
    // this overwrites them.
    used.process_block(averaged, averaged);
    // A local peak: the stores to normalised could alias the member and would reload it each time.
    // The recursion alone runs sample by sample, the divisions after it side by side.
    double peak = m_peak;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double y = averaged[k];
        band_passed[k] = y;
        // Rises at once and falls slowly: after a y of 0.5, a y of −0.25 is divided by nearly 0.5
        // and gives about −0.5.
        peak = std::max(peak * m_peak_decay, std::fabs(y));
        // Long digital silence would decay the peak into subnormals; it only matters above the floor.
        if (peak < std::numeric_limits<double>::min()) {
            peak = 0.0;
        }
        // Holds the divisor for now; normalise replaces it with the quotient, so normalised must
        // not share memory with band_passed.
        normalised[k] = std::max(peak, PEAK_FLOOR);
    }
    m_peak = peak;
    normalise(band_passed.data(), normalised.data(), x.size());
}

}  // namespace tessaron::rx
