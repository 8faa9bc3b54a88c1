// Automatic frequency correction: measures how far received sync pulses lie from 1,200 Hz and
// keeps a running offset over the last fifteen, by which the front end retunes its tone detectors
// and corrects the demodulated frequency. The sync strength that marks a pulse trails the tone by
// the detectors' smoothing, so each zero-crossing reading is held back by that lag before it is
// matched with the sync strength; unaligned, the readings would come from the pulse's end and the
// porch after it and pull the offset away from a correctly tuned signal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "dsp/delay_line.hpp"

namespace tessaron::rx {

class AfcTracker {
  public:
    static constexpr std::size_t DEVIATION_COUNT = 15;

    explicit AfcTracker(double rate);

    // One sample: its sync strength and, when it completed one, its zero-crossing frequency, which
    // is used DETECTOR_SYNC_LAG_PS later. Returns the new offset in Hz when a pulse was accepted
    // (the detectors must follow it), else none. Does nothing while disabled.
    std::optional<double> step(double ratio, std::optional<double> frequency_hz) {
        if (step_reading(ratio, frequency_hz.value_or(0.0))) {
            return m_offset;
        }
        return std::nullopt;
    }

    // step for the front end's per-sample loop, without optionals (GCC passes those through
    // memory and stalls on them): reading_hz is 0 when the sample completed no crossing, and true
    // means a pulse was accepted and offset() moved. A reading of 0 Hz could never be collected.
    bool step_reading(double ratio, double reading_hz) {
        if (!m_enabled) {
            return false;
        }
        const double due_hz = aligned_reading(reading_hz);
        bool expired = true;
        if (m_hold_off > 0) {
            --m_hold_off;
            expired = m_hold_off == 0;
        }
        if (ratio >= PULSE_RATIO) {
            m_in_pulse = true;
            ++m_pulse_samples;
            collect(due_hz);
            return false;
        }
        return m_in_pulse && finish_pulse(expired);
    }

    // Starts the running offset at offset_hz, as if the last fifteen pulses had measured it, so that
    // the pulses of the picture refine it rather than growing it in from 0. preset(0) returns to
    // the state before any pulse.
    void preset(double offset_hz) {
        m_deviations.fill(offset_hz);
        m_deviation_count = DEVIATION_COUNT;
        m_oldest = 0;
        m_offset = offset_hz;
    }

    // Switched on when a picture starts; stays on until the front end is renewed.
    void enable() { m_enabled = true; }

    // From now on keeps the offset within max_travel_hz of the present one. A picture announced by
    // its VIS header starts from the leader's tuning, and a receiver drifts far less than this over
    // one picture; in deep noise the rare pulses whose readings agree by chance lean toward the
    // middle of the band and would otherwise walk the tuning away from the picture.
    void hold_near_present(double max_travel_hz) {
        m_anchor = m_offset;
        m_max_travel = max_travel_hz;
    }
    bool enabled() const { return m_enabled; }
    double offset() const { return m_offset; }

    // Samples a reading waits before it is matched with the sync strength.
    std::uint64_t reading_lag() const { return m_lag; }

  private:
    // The sync strength that marks a pulse. It must hold for the pulses of a mistuned signal,
    // which the untuned 1,200 Hz detector hears only in part: 50 Hz off, Martin's short pulses
    // reach 0.49, and 100 Hz below even a long pulse stays under 0.58. Readings away from the sync
    // tone never enter the mean, so the low mark lets no picture content in.
    static constexpr double PULSE_RATIO = 0.42;

    // The reading due at this sample, 0 when none: the one taken m_lag samples before.
    double aligned_reading(double reading_hz) { return m_waiting.push(reading_hz); }
    // Keeps a reading taken during a pulse that lies near the sync tone.
    void collect(double reading_hz);
    // True when the pulse just ended was accepted into the offset.
    bool finish_pulse(bool hold_off_expired);

    std::uint64_t m_lag;
    // The readings of the last m_lag samples, 0 where a sample completed none.
    dsp::DelayLine<double> m_waiting;

    std::vector<double> m_frequencies;
    std::array<double, DEVIATION_COUNT> m_deviations{};  // a ring, oldest at m_oldest
    std::size_t m_deviation_count = 0;
    std::size_t m_oldest = 0;
    double m_rate;
    std::uint64_t m_hold_off_length;
    std::uint64_t m_pulse_samples = 0;
    double m_offset = 0.0;
    double m_anchor = 0.0;
    double m_max_travel = std::numeric_limits<double>::infinity();
    std::uint64_t m_hold_off = 0;
    bool m_enabled = false;
    bool m_in_pulse = false;
};

}  // namespace tessaron::rx
