#include "sstv_rx/front_end/sync/afc.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/saturating.hpp"
#include "sstv_rx/front_end/demodulator/tone_detector.hpp"

namespace tessaron::rx {
namespace {

constexpr double SYNC_HZ = 1200.0;
constexpr double MIN_PULSE_SECONDS = 0.003;
constexpr double MAX_PULSE_SECONDS = 0.05;
constexpr double COLLECT_WINDOW_HZ = 100.0;
constexpr double MAX_DEVIATION_HZ = 150.0;
constexpr double HOLD_OFF_SECONDS = 0.1;
// A pulse measures the offset only when its readings agree: in noise the zero crossings scatter
// and lean towards the middle of the band, and a mean of them would pull a tuned picture tens of
// hertz away line after line. A clean pulse's middle readings lie within a few hertz of each other.
// Within 20 Hz, now and then a pulse at 10 dB SNR agreed by chance, leaning high like the rest, and
// over a picture enough of them walked a tuned Martin 1 picture 13 Hz off, 4 levels dark; within
// 10 Hz a few still did for some noise draws (a Martin 2 picture 5 Hz off); within 7 Hz they hardly
// ever do, and the offset stays where the header put it.
constexpr double MAX_READING_SPREAD_HZ = 7.0;
constexpr std::size_t MIN_READINGS = 8;

}  // namespace

AfcTracker::AfcTracker(double rate)
    : m_lag(base::saturating_round<std::uint64_t>(static_cast<double>(DETECTOR_SYNC_LAG_PS) * rate / 1e12)),
      m_waiting(static_cast<std::size_t>(m_lag)),
      m_rate(rate),
      m_hold_off_length(base::saturating_truncate<std::uint64_t>(HOLD_OFF_SECONDS * rate)) {
    // A sync pulse lasts at most 50 ms: room for every crossing of one is taken once, here.
    m_frequencies.reserve(base::saturating_ceil<std::size_t>(MAX_PULSE_SECONDS * rate) + 1);
}

void AfcTracker::collect(double reading_hz) {
    if (static_cast<double>(m_pulse_samples) / m_rate > MAX_PULSE_SECONDS) {
        m_frequencies.clear();
    } else if (reading_hz != 0.0 && std::fabs(reading_hz - (SYNC_HZ + m_offset)) <= COLLECT_WINDOW_HZ) {
        m_frequencies.push_back(reading_hz);
    }
}

bool AfcTracker::finish_pulse(bool hold_off_expired) {
    m_in_pulse = false;
    const double seconds = static_cast<double>(m_pulse_samples) / m_rate;
    m_pulse_samples = 0;
    if (!hold_off_expired || seconds < MIN_PULSE_SECONDS || seconds > MAX_PULSE_SECONDS ||
        m_frequencies.size() < MIN_READINGS) {
        m_frequencies.clear();
        return false;
    }
    // The pulse's edges, where the tone glides from or into its neighbours, still fall inside the
    // collection window and pull the mean towards them: only the middle half of the readings counts.
    const std::size_t edge = m_frequencies.size() / 4;
    const auto middle_begin = m_frequencies.begin() + static_cast<std::ptrdiff_t>(edge);
    const auto middle_end = m_frequencies.end() - static_cast<std::ptrdiff_t>(edge);
    const auto middle_count = static_cast<double>(middle_end - middle_begin);
    const double mean = std::accumulate(middle_begin, middle_end, 0.0) / middle_count;
    double squares = 0.0;
    for (auto reading = middle_begin; reading != middle_end; ++reading) {
        squares += (*reading - mean) * (*reading - mean);
    }
    m_frequencies.clear();
    const double deviation = mean - SYNC_HZ;
    if (std::fabs(deviation) > MAX_DEVIATION_HZ ||
        squares > MAX_READING_SPREAD_HZ * MAX_READING_SPREAD_HZ * middle_count) {
        return false;
    }
    if (m_deviation_count < DEVIATION_COUNT) {
        m_deviations[(m_oldest + m_deviation_count) % DEVIATION_COUNT] = deviation;
        ++m_deviation_count;
    } else {
        m_deviations[m_oldest] = deviation;
        m_oldest = (m_oldest + 1) % DEVIATION_COUNT;
    }
    // Always over fifteen, so the correction grows in over the first pulses of a picture.
    double sum = 0.0;
    for (std::size_t k = 0; k < m_deviation_count; ++k) {
        sum += m_deviations[(m_oldest + k) % DEVIATION_COUNT];
    }
    m_offset = std::clamp(sum / static_cast<double>(DEVIATION_COUNT), m_anchor - m_max_travel,
                          m_anchor + m_max_travel);
    m_hold_off = m_hold_off_length;
    return true;
}

}  // namespace tessaron::rx
