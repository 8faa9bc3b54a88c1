#include "sstv/tx/tone_renderer.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/uint128.hpp"
#include "sstv/tx/budget.hpp"

namespace tessaron::sstv {
namespace {

// A tone changes at the sample nearest its exact end: a receiver that times its pixels from the
// sync pulse on whole samples then finds every edge where the mode puts it, within half a sample
// either way, where the next sample up would put each edge half a sample late on the average.
std::uint64_t nearest_sample(std::uint64_t time_ps, std::uint32_t rate_hz) {
    constexpr base::Uint128 PS_PER_SECOND = 1'000'000'000'000;
    const base::Uint128 scaled = static_cast<base::Uint128>(time_ps) * rate_hz;
    return static_cast<std::uint64_t>((scaled + PS_PER_SECOND / 2) / PS_PER_SECOND);
}

}  // namespace

std::expected<ToneRenderer, dsp::OscillatorError> ToneRenderer::create(ToneSequencer sequencer,
                                                                       std::uint32_t rate_hz) {
    if (rate_hz < 2) {
        return std::unexpected(dsp::OscillatorError::RateBelowTwo);
    }
    auto oscillator = dsp::Oscillator::create(static_cast<double>(rate_hz), 0.0);
    if (!oscillator) {
        return std::unexpected(dsp::OscillatorError::RateBelowTwo);
    }
    return ToneRenderer(std::move(sequencer), *oscillator, rate_hz);
}

ToneRenderer::ToneRenderer(ToneSequencer sequencer, dsp::Oscillator oscillator, std::uint32_t rate_hz)
    : m_sequencer(std::move(sequencer)), m_oscillator(oscillator), m_rate_hz(rate_hz) {}

std::expected<bool, dsp::OscillatorError> ToneRenderer::advance_tone() {
    do {
        const Tone tone = m_sequencer.next_tone();
        if (tone.is_end()) {
            // The last tone runs on to the transmission's length, which counts its samples up.
            const base::Uint128 length = sample_position(m_last_end_ps, m_rate_hz);
            if (m_tone_active && m_position < length) {
                m_tone_end = length;
                return true;
            }
            m_finished = true;
            return false;
        }
        if (tone.end_ps <= m_last_end_ps) {
            return std::unexpected(dsp::OscillatorError::DeadlinesNotIncreasing);
        }
        const std::uint64_t frequency = tone.frequency_hz;
        if (frequency != 0 && (2 * frequency >= m_rate_hz ||
                               static_cast<double>(m_rate_hz) / 2.0 <= static_cast<double>(frequency))) {
            return std::unexpected(dsp::OscillatorError::AboveNyquist);
        }
        if (frequency != 0) {
            m_oscillator.set_frequency(static_cast<double>(frequency));
        }
        m_silent = frequency == 0;
        m_tone_end = nearest_sample(tone.end_ps, m_rate_hz);
        m_last_end_ps = tone.end_ps;
        m_tone_active = true;
    } while (m_tone_end <= m_position);
    return true;
}

std::expected<std::size_t, dsp::OscillatorError> ToneRenderer::fill(std::span<float> out) {
    std::size_t filled = 0;
    while (filled < out.size() && !m_finished) {
        if (!m_tone_active || m_position >= m_tone_end) {
            auto advanced = advance_tone();
            if (!advanced) {
                return std::unexpected(advanced.error());
            }
            if (!*advanced) {
                break;
            }
        }
        const auto count =
            static_cast<std::size_t>(std::min<base::Uint128>(m_tone_end - m_position, out.size() - filled));
        const std::span<float> run = out.subspan(filled, count);
        if (m_silent) {
            // The oscillator's phase stands still through silence.
            std::ranges::fill(run, 0.0f);
        } else {
            m_oscillator.next_samples(run);
        }
        if (count > std::numeric_limits<base::Uint128>::max() - m_position) {
            return std::unexpected(dsp::OscillatorError::DeadlineOutOfRange);
        }
        m_position += count;
        filled += count;
    }
    return filled;
}

}  // namespace tessaron::sstv
