// Shared by the receive-side tests: the encoder's audio of a picture, made in memory, and the
// impairments of a real channel laid over it — white noise at a given SNR, a frequency offset.
// A sample-rate error is made by rendering at a rate other than the one the receiver assumes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv/tx/tone_renderer.hpp"
#include "sstv/tx/transmission.hpp"
#include "sstv_fskid/encoder.hpp"

namespace tessaron::sstv::test {

// The whole transmission (preamble, VIS header, picture, optional FSK ID, closing silence) at
// full scale, or its first `max_samples` samples.
inline std::vector<float> transmission_audio(
    SstvMode mode, const RgbPicture& picture, std::uint32_t rate,
    const std::optional<fskid::FskIdFrame>& fsk = std::nullopt,
    std::size_t max_samples = std::numeric_limits<std::size_t>::max()) {
    auto sequencer = ToneSequencer::create(picture, mode, fsk);
    auto renderer = ToneRenderer::create(std::move(*sequencer), rate);
    std::vector<float> samples;
    std::vector<float> chunk(4096);
    while (samples.size() < max_samples) {
        auto count = renderer->fill(chunk);
        if (!count || *count == 0) {
            break;
        }
        const std::size_t take = std::min(*count, max_samples - samples.size());
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return samples;
}

struct TestTone {
    double hz;  // 0 is silence
    double seconds;
};

// Phase-continuous full-scale tones one after the other, each ending at the sample nearest its
// end time; for crafting signals the encoder does not send.
inline std::vector<float> tones_audio(std::span<const TestTone> tones, double rate) {
    std::vector<float> samples;
    double phase = 0.0;
    double end = 0.0;
    for (const TestTone& tone : tones) {
        end += tone.seconds;
        const auto last = static_cast<std::size_t>(std::llround(end * rate));
        while (samples.size() < last) {
            samples.push_back(tone.hz == 0.0 ? 0.0f : static_cast<float>(std::sin(phase)));
            phase = std::fmod(phase + 2.0 * std::numbers::pi * tone.hz / rate, 2.0 * std::numbers::pi);
        }
    }
    return samples;
}

// Adds Gaussian white noise so that the signal's mean power over the noise power within a 3 kHz
// bandwidth is `snr_db`. The same seed gives the same noise.
inline void add_white_noise(std::span<float> samples, double rate, double snr_db, std::uint64_t seed = 1) {
    double power = 0.0;
    for (const float x : samples) {
        power += static_cast<double>(x) * x;
    }
    power /= static_cast<double>(std::max<std::size_t>(samples.size(), 1));
    // Flat noise of variance σ² spreads over rate ÷ 2 Hz; 3 kHz of it is to sit snr_db below the signal.
    const double in_band = power / std::pow(10.0, snr_db / 10.0);
    const double sigma = std::sqrt(in_band * (rate / 2.0) / 3000.0);
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (float& x : samples) {
        x = static_cast<float>(x + noise(generator));
    }
}

// Moves every component of the signal up by `offset_hz` (down when negative), as a mistuned
// single-sideband receiver does: the analytic signal from a long windowed Hilbert filter, turned
// by the offset, real part kept. Good from a few hundred hertz to near half the rate.
inline std::vector<float> shift_frequency(std::span<const float> samples, double rate, double offset_hz) {
    constexpr double pi = std::numbers::pi;
    const auto half = static_cast<std::size_t>(rate / 480.0);  // 201 taps at 48 kHz
    // Odd offsets only: the ideal transformer is 2 ÷ (πk) there and 0 at even k.
    std::vector<double> taps(half + 1, 0.0);
    for (std::size_t k = 1; k <= half; k += 2) {
        const double window = 0.54 + 0.46 * std::cos(pi * static_cast<double>(k) / static_cast<double>(half));
        taps[k] = window * 2.0 / (pi * static_cast<double>(k));
    }
    std::vector<float> shifted(samples.size());
    const double step = 2.0 * pi * offset_hz / rate;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        double quadrature = 0.0;
        for (std::size_t k = 1; k <= half; k += 2) {
            const double before = n >= k ? samples[n - k] : 0.0;
            const double after = n + k < samples.size() ? samples[n + k] : 0.0;
            quadrature += taps[k] * (before - after);
        }
        const double phase = std::fmod(step * static_cast<double>(n), 2.0 * pi);
        shifted[n] = static_cast<float>(samples[n] * std::cos(phase) - quadrature * std::sin(phase));
    }
    return shifted;
}

}  // namespace tessaron::sstv::test
