/*
 * Checks the rendered audio for its length against the sample budget, and for its content against
 * a waveform worked out here tone by tone. The helpers build a sequencer over a patterned picture,
 * hand it to a renderer and drain that with repeated fill calls, either keeping the samples or
 * just counting them. A renderer runs once from start to end, so a test that needs the same stream
 * again builds a new one. The remaining tests cover the rates that are refused at creation and
 * those that fail while filling.
 */
#include "sstv/tx/tone_renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/uint128.hpp"
#include "sstv/tx/budget.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"

namespace tessaron::sstv {
namespace {

using test::ja1abc;
using test::pattern;
using test::picture_for;

ToneSequencer sequencer_for(SstvMode mode, const std::optional<fskid::FskIdFrame>& fsk = std::nullopt) {
    return *ToneSequencer::create(picture_for(mode, pattern), mode, fsk);
}

ToneRenderer renderer_for(SstvMode mode, std::uint32_t rate,
                          const std::optional<fskid::FskIdFrame>& fsk = std::nullopt) {
    return *ToneRenderer::create(sequencer_for(mode, fsk), rate);
}

// Every sample, pulled `chunk` at a time.
std::vector<float> render_all(ToneRenderer& renderer, std::size_t chunk) {
    // `chunk` must be at least 1: fill returns 0 for an empty buffer, which reads here as the end
    // of the stream.
    std::vector<float> samples;
    std::vector<float> buffer(chunk);
    while (true) {
        auto count = renderer.fill(buffer);
        EXPECT_TRUE(count.has_value());
        if (!count || *count == 0) {
            return samples;
        }
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*count));
    }
}

// Counts samples chunk by chunk without keeping them; every chunk but the last is full.
std::uint64_t count_samples(ToneRenderer& renderer) {
    std::vector<float> buffer(1024);
    std::uint64_t total = 0;
    bool short_chunk_seen = false;
    while (true) {
        auto count = renderer.fill(buffer);
        if (!count) {
            ADD_FAILURE() << to_string(count.error());
            return total;
        }
        if (*count == 0) {
            return total;
        }
        EXPECT_FALSE(short_chunk_seen) << "a short chunk came before the end";
        // Remembered for the next round: a partly filled buffer may be followed by a zero count
        // alone, so another non-empty chunk after it fails the check above.
        short_chunk_seen = *count < buffer.size();
        total += *count;
    }
}

TEST(ToneRenderer, Robot36At48kHzFillsTheWholeBudget) {
    ToneRenderer renderer = renderer_for(SstvMode::Robot36, 48000);
    // 800 ms of preamble, 910 ms of header, 36 s of picture and 500 ms of silence make 38.21 s,
    // and 38.21 × 48,000 = 1,834,080.
    EXPECT_EQ(count_samples(renderer), 1'834'080u);
    EXPECT_TRUE(renderer.finished());
    std::vector<float> buffer(16);
    EXPECT_EQ(renderer.fill(buffer), 0u);
    EXPECT_EQ(renderer.position(), 1'834'080u);
}

class ToneRendererMode : public testing::TestWithParam<SstvMode> {};

TEST_P(ToneRendererMode, SampleCountEqualsTheBudgetAtEveryRate) {
    const SstvMode mode = GetParam();
    // At 48 kHz a 100 ms tone is 4,800 whole samples, but at 11,025 Hz it is 1,102.5, so the lower
    // rates show whether rounding at tone ends adds up over a transmission.
    for (std::uint32_t rate : {48000u, 44100u, 11025u}) {
        ToneRenderer renderer = renderer_for(mode, rate, ja1abc());
        EXPECT_EQ(count_samples(renderer), sample_budget(transmit_budget(mode, ja1abc()), rate).total_samples)
            << rate << " Hz";
    }
}

// The name generator's result becomes part of the test name, where GoogleTest accepts letters,
// digits and underscores, so to_string has to keep to those.
INSTANTIATE_TEST_SUITE_P(TransmitModes, ToneRendererMode, testing::ValuesIn(test::transmit_modes()),
                         [](const testing::TestParamInfo<SstvMode>& case_info) {
                             return to_string(case_info.param);
                         });

TEST(ToneRenderer, WaveformFollowsTheTonesWithoutPhaseSteps) {
    constexpr std::uint32_t rate = 11025;
    ToneRenderer renderer = renderer_for(SstvMode::Robot36, rate, ja1abc());
    const std::vector<float> samples = render_all(renderer, 1000);

    // The reference: each tone lasts until the sample nearest end × rate ÷ 10^12 (halves up), the
    // last one until ⌈end × rate ÷ 10^12⌉; the phase runs on through tone changes and stands still
    // through silence.
    ToneSequencer sequencer = sequencer_for(SstvMode::Robot36, ja1abc());
    std::vector<Tone> tones;
    for (Tone tone = sequencer.next_tone(); !tone.is_end(); tone = sequencer.next_tone()) {
        tones.push_back(tone);
    }
    ASSERT_FALSE(tones.empty());
    std::size_t k = 0;
    double phase = 0.0;
    for (const Tone& tone : tones) {
        const auto scaled = static_cast<base::Uint128>(tone.end_ps) * rate;
        // The first tone ends at 100 ms, or 1,102.5 samples, which rounds to 1,103. The last tone
        // is told by its address, which works because the loop takes references into `tones`.
        const auto end = static_cast<std::uint64_t>(&tone == &tones.back()
                                                        ? (scaled + 999'999'999'999) / 1'000'000'000'000
                                                        : (scaled + 500'000'000'000) / 1'000'000'000'000);
        // `k` runs on from tone to tone, so a tone whose rounded end is not beyond `k` adds no
        // sample, just as advance_tone skips it.
        for (; k < end; ++k) {
            ASSERT_LT(k, samples.size());
            if (tone.frequency_hz == 0) {
                ASSERT_EQ(samples[k], 0.0f) << "sample " << k;
                continue;
            }
            // The phase is kept in turns and moves before the sine is taken, so the first sample
            // is already one step into the 1,900 Hz tone.
            phase = std::fmod(phase + static_cast<double>(tone.frequency_hz) / rate, 1.0);
            ASSERT_NEAR(samples[k], std::sin(2.0 * std::numbers::pi * phase), 1e-6) << "sample " << k;
        }
    }
    EXPECT_EQ(k, samples.size());
}

TEST(ToneRenderer, ChunkSizeDoesNotChangeTheStream) {
    ToneRenderer whole = renderer_for(SstvMode::Martin2, 8000);
    const std::vector<float> reference = render_all(whole, 4096);
    // Chunks of 1 and 7 samples split tones across fill calls; exact equality shows that phase and
    // position carry over unchanged.
    for (std::size_t chunk : {1u, 7u, 1024u}) {
        ToneRenderer renderer = renderer_for(SstvMode::Martin2, 8000);
        EXPECT_EQ(render_all(renderer, chunk), reference) << "chunk " << chunk;
    }
}

TEST(ToneRenderer, RefusesRatesBelowTwo) {
    for (std::uint32_t rate : {0u, 1u}) {
        // Calls create directly because renderer_for dereferences the result, and here it holds an
        // error.
        auto renderer = ToneRenderer::create(sequencer_for(SstvMode::Robot36), rate);
        ASSERT_FALSE(renderer.has_value());
        EXPECT_EQ(renderer.error(), dsp::OscillatorError::RateBelowTwo);
    }
}

TEST(ToneRenderer, ToneAtOrAboveHalfTheRateFails) {
    // The preamble's 2,300 Hz needs more than 4,600 Hz.
    for (std::uint32_t rate : {4000u, 4600u}) {
        ToneRenderer renderer = renderer_for(SstvMode::Robot36, rate);
        std::vector<float> buffer(4096);
        std::expected<std::size_t, dsp::OscillatorError> result = 0;
        // Creation accepts these rates; the error comes from fill when it reaches the fifth
        // preamble tone, 400 ms in, or sample 1,840 at 4,600 Hz. The loop ends at the error, since
        // the renderer must not be used after one.
        for (int i = 0; i < 10 && result; ++i) {
            result = renderer.fill(buffer);
        }
        ASSERT_FALSE(result.has_value()) << rate;
        EXPECT_EQ(result.error(), dsp::OscillatorError::AboveNyquist);
    }
    // Just above it every tone fits, however many collapse into one sample.
    ToneRenderer renderer = renderer_for(SstvMode::Pd290, 4601, ja1abc());
    EXPECT_EQ(count_samples(renderer),
              sample_budget(transmit_budget(SstvMode::Pd290, ja1abc()), 4601).total_samples);
}

}  // namespace
}  // namespace tessaron::sstv
