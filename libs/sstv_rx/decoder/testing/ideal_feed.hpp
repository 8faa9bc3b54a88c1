// Test support: what a perfect demodulator would hand the decoder for a tone sequence — the exact
// tone frequency at every sample and a sync strength of 1 during sync tones, trailing like the
// real detector — with optional sample-rate error, tone-boundary jitter and frequency noise.
// Header-only so that tests and benchmarks use it without it entering the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "base/saturating.hpp"
#include "base/uint128.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx::testing {

struct FeedTone {
    std::uint32_t frequency_hz = 0;  // 0 is silence
    std::uint64_t duration_ps = 0;
    bool sync = false;
};

struct FeedOptions {
    double rate_error_ppm = 0.0;  // the tones span this much more (+) or less time in samples
    std::uint64_t jitter_ps = 0;  // every tone boundary moves by up to ± this, uniformly
    double noise_hz = 0.0;        // standard deviation of Gaussian noise on each frequency value
    std::uint64_t sync_lag_ps = DETECTOR_SYNC_LAG_PS;  // how far the sync strength trails its tone
    std::uint64_t seed = 1;
    std::uint64_t first_sample = 0;  // absolute index of the first tone's first sample
};

class IdealFeed {
  public:
    IdealFeed(std::span<const FeedTone> tones, std::uint32_t sample_rate, FeedOptions options = {})
        : m_first_sample(options.first_sample), m_noise_hz(options.noise_hz), m_random(options.seed) {
        const double rate = sample_rate * (1.0 + options.rate_error_ppm * 1e-6);
        const bool exact = options.rate_error_ppm == 0.0 && options.jitter_ps == 0;
        std::uniform_real_distribution<double> jitter(-static_cast<double>(options.jitter_ps),
                                                      static_cast<double>(options.jitter_ps));
        base::Uint128 end_ps = 0;
        std::uint64_t previous = 0;
        for (const FeedTone& tone : tones) {
            end_ps += tone.duration_ps;
            std::uint64_t end = 0;
            if (exact) {
                // The transmit side's rounding: a tone covers the samples up to ⌈end × rate ÷ 10^12⌉.
                end =
                    static_cast<std::uint64_t>((end_ps * sample_rate + 999'999'999'999) / 1'000'000'000'000);
            } else {
                const double moved = static_cast<double>(end_ps) + jitter(m_random);
                end = base::saturating_ceil<std::uint64_t>(moved * rate / 1e12);
            }
            previous = std::max(previous, end);
            m_spans.push_back({previous, static_cast<float>(tone.frequency_hz), tone.sync ? 1.0f : 0.0f});
        }
        m_lag_samples = base::saturating_round<std::uint64_t>(samples_in(options.sync_lag_ps, sample_rate));
    }

    // The next samples in order; after the last tone, silence with no sync.
    void fill(std::span<float> frequency, std::span<float> sync) {
        std::normal_distribution<double> noise(0.0, m_noise_hz);
        for (std::size_t i = 0; i < frequency.size(); ++i) {
            const std::uint64_t k = m_position - m_first_sample + i;
            float hz = value_at(m_frequency_cursor, k).frequency;
            if (m_noise_hz > 0.0 && hz > 0.0f) {
                hz = std::max(0.0f, hz + static_cast<float>(noise(m_random)));
            }
            frequency[i] = hz;
            sync[i] = k < m_lag_samples ? 0.0f : value_at(m_sync_cursor, k - m_lag_samples).sync;
        }
        m_position += frequency.size();
    }

    // The absolute index of the next sample.
    std::uint64_t position() const { return m_position; }

  private:
    struct Span {
        std::uint64_t end = 0;  // one past the span's last sample
        float frequency = 0.0f;
        float sync = 0.0f;
    };

    // Cursors only move forward, like the samples asked of them.
    const Span& value_at(std::size_t& cursor, std::uint64_t k) const {
        while (cursor < m_spans.size() && m_spans[cursor].end <= k) {
            ++cursor;
        }
        return cursor < m_spans.size() ? m_spans[cursor] : m_silence;
    }

    std::vector<Span> m_spans;
    Span m_silence{UINT64_MAX, 0.0f, 0.0f};
    std::uint64_t m_lag_samples = 0;
    std::uint64_t m_first_sample;
    double m_noise_hz;
    std::mt19937_64 m_random;
    std::uint64_t m_position = m_first_sample;
    std::size_t m_frequency_cursor = 0;
    std::size_t m_sync_cursor = 0;
};

}  // namespace tessaron::rx::testing
