#include "sstv_rx/front_end/demodulator/band_choice.hpp"

#include <algorithm>
#include <cmath>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

constexpr double TONE_HZ = 1200.0;
// A stretch's mean this close to 1,200 Hz belongs to the tone; the VIS bits at 1,100 and 1,300 Hz
// and the 1,500 Hz porches do not.
constexpr double TONE_TOLERANCE_HZ = 50.0;
// The discriminator's ripple on the tone lies at twice its frequency.
constexpr double RIPPLE_HZ = 2 * TONE_HZ;
// Means left out at each end of a tone: the edges' steps pass through them.
constexpr std::size_t EDGE_MEANS = 2;
// The least inner means a tone is measured from: a Martin sync pulse gives some four.
constexpr std::size_t MIN_INNER_MEANS = 3;
// The variance weighs each tone by its inner means, the past at most this many: some ten Martin
// sync pulses, or a VIS header's start and stop bits.
constexpr double MAX_WEIGHT_MEANS = 100.0;
// The wide band needs this many means behind a low variance: in deep noise a rare tone survives
// the tolerance, and a few means of it can look steady by chance.
constexpr double MIN_WIDE_MEANS = 24.0;
// Below this variance through the narrow band (some 28 dB SNR in 3 kHz) the wide band's sharpness
// outweighs the noise it lets in.
constexpr double WIDE_BELOW_HZ2 = 150.0;
// Through the wide band the same noise reads some two and a half times larger; back to the narrow
// band a little below the SNR that chose the wide one, so the choice does not flutter.
constexpr double NARROW_ABOVE_HZ2 = 500.0;

}  // namespace

BandChoice::BandChoice(double rate)
    : m_period(std::max<std::size_t>(1, base::saturating_round<std::size_t>(rate / RIPPLE_HZ))) {}

void BandChoice::observe(std::span<const double> hz, double offset_hz) {
    for (const double value : hz) {
        m_stretch_sum += value;
        if (++m_stretch_count == m_period) {
            take_mean(m_stretch_sum / static_cast<double>(m_period) - offset_hz);
            m_stretch_sum = 0.0;
            m_stretch_count = 0;
        }
    }
}

void BandChoice::switch_when_due(bool may_widen) {
    // Inside a tone, past its leading edge: both bands read it alike.
    if (m_wanted != m_band && m_tone_means >= 2 * EDGE_MEANS && (may_widen || m_wanted == Band::Narrow)) {
        m_band = m_wanted;
        // The variance read through the other band means another SNR.
        m_weight = 0.0;
        m_variance_hz2 = 0.0;
    }
}

void BandChoice::take_mean(double hz) {
    if (std::fabs(hz - TONE_HZ) > TONE_TOLERANCE_HZ) {
        end_tone();
        return;
    }
    const std::size_t index = m_tone_means++;
    if (index < EDGE_MEANS) {
        return;
    }
    // The latest EDGE_MEANS wait in m_edge; the one they push out is inner.
    double& slot = m_edge[(index - EDGE_MEANS) % EDGE_MEANS];
    if (index >= 2 * EDGE_MEANS) {
        m_sum += slot;
        m_squares += slot * slot;
        ++m_inner;
    }
    slot = hz;
}

void BandChoice::end_tone() {
    if (m_inner >= MIN_INNER_MEANS) {
        const double count = static_cast<double>(m_inner);
        const double mean = m_sum / count;
        const double variance = std::max(m_squares / count - mean * mean, 0.0);
        m_variance_hz2 = (m_variance_hz2 * m_weight + variance * count) / (m_weight + count);
        m_weight = std::min(m_weight + count, MAX_WEIGHT_MEANS);
        if (m_band == Band::Narrow) {
            m_wanted =
                m_variance_hz2 < WIDE_BELOW_HZ2 && m_weight >= MIN_WIDE_MEANS ? Band::Wide : Band::Narrow;
        } else {
            m_wanted = m_variance_hz2 > NARROW_ABOVE_HZ2 ? Band::Narrow : Band::Wide;
        }
    }
    m_tone_means = 0;
    m_sum = 0.0;
    m_squares = 0.0;
    m_inner = 0;
}

}  // namespace tessaron::rx
