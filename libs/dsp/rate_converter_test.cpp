/*
 * Measures the converter by what comes out of it: sines go in, and a sine fitted at a chosen
 * frequency tells how strongly that frequency is present in the output. The same fit serves to
 * show that a wanted tone keeps its level and that a folded tone or an image is suppressed. A
 * further test feeds noise in random blocks to show that the state carried between calls makes
 * block boundaries invisible.
 */
#include "dsp/rate_converter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tessaron::dsp {
namespace {

// create takes the smaller of this and 0.95 of the lower Nyquist frequency, so the latter decides:
// 3,800 Hz when the lower rate is 8,000.
constexpr double WHOLE_BAND = 1e9;  // as much as the lower rate holds

std::vector<float> tone(double hz, std::uint32_t rate, std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] =
            static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return samples;
}

// The converter is taken by reference because convert moves its history on: a second call
// continues the stream.
std::vector<float> converted(RateConverter& converter, const std::vector<float>& input) {
    std::vector<float> output;
    converter.convert(input, output);
    return output;
}

struct ToneFit {
    double amplitude = 0.0;
    double residual_db = 0.0;  // what the fitted sine leaves, against it
};

// The sine at `hz` fitted to `samples` after their first `skip` (the filter's start).
ToneFit fit_tone(const std::vector<float>& samples, double hz, std::uint32_t rate, std::size_t skip) {
    // The filter delays the tone by an amount the fit does not know, so it projects onto both
    // cosine and sine; together they catch any phase.
    double c = 0.0;
    double s = 0.0;
    // As many samples are dropped at the end as at the start: 48,000 samples with a skip of 960
    // leave 46,080. The input must be longer than twice the skip, or the unsigned subtraction
    // wraps.
    const std::size_t count = samples.size() - 2 * skip;
    for (std::size_t i = skip; i < skip + count; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        c += samples[i] * std::cos(phase);
        s += samples[i] * std::sin(phase);
    }
    // A squared sine averages 1/2, so doubling the mean product gives the amplitude.
    c *= 2.0 / static_cast<double>(count);
    s *= 2.0 / static_cast<double>(count);
    double residual = 0.0;
    for (std::size_t i = skip; i < skip + count; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        const double left = samples[i] - c * std::cos(phase) - s * std::sin(phase);
        residual += left * left;
    }
    // The length of (c, s) does not depend on the phase: 0.6 and 0.8 give 1.
    const double amplitude = std::hypot(c, s);
    // The mean squared remainder is set against the sine's own power, amplitude² / 2; −50 dB means
    // one part in 100,000.
    return {amplitude,
            10.0 * std::log10(residual / static_cast<double>(count) / (amplitude * amplitude / 2.0))};
}

TEST(RateConverter, PassesAToneInTheBandAtItsLevelAndNothingElse) {
    const struct {
        std::uint32_t from;
        std::uint32_t to;
        double hz;
    } cases[] = {{8000, 48000, 1900.0},  {8000, 48000, 3100.0},  {11025, 48000, 2300.0},
                 {22050, 48000, 1200.0}, {32000, 48000, 1500.0}, {96000, 48000, 2100.0},
                 {48000, 8000, 1500.0},  {48000, 11025, 4000.0}};
    for (const auto& [from, to, hz] : cases) {
        auto converter = RateConverter::create(from, to, WHOLE_BAND);
        ASSERT_TRUE(converter.has_value()) << from << " to " << to;
        // One second of input, as many samples as the source rate, should give one second of
        // output, give or take a sample.
        const std::vector<float> output = converted(*converter, tone(hz, from, from));
        EXPECT_NEAR(static_cast<double>(output.size()), static_cast<double>(to), 1.0);
        // Skips 20 ms at each end, more than the longest filter here spans: about 110 taps at
        // 8,000 Hz, some 14 ms.
        const ToneFit fit = fit_tone(output, hz, to, to / 50);
        EXPECT_NEAR(fit.amplitude, 1.0, 0.01) << from << " to " << to << " at " << hz << " Hz";
        EXPECT_LT(fit.residual_db, -50.0) << from << " to " << to << " at " << hz << " Hz";
    }
}

TEST(RateConverter, StopsWhatWouldFoldOntoTheKeptBand) {
    // Down from 96 kHz a 45 kHz tone would fold to 3 kHz; up from 44.1 kHz a 2 kHz tone's image at
    // 42.1 kHz would fold to 5.9 kHz.
    auto down = RateConverter::create(96000, 48000, 6000.0);
    ASSERT_TRUE(down.has_value());
    // Keeping 6,000 Hz puts the stop edge at 48,000 − 6,000 = 42,000 Hz, below the tone. The fit
    // looks where the fold would land; 0.002 is about −54 dB.
    EXPECT_LT(fit_tone(converted(*down, tone(45000.0, 96000, 96000)), 3000.0, 48000, 1000).amplitude, 0.002);
    auto up = RateConverter::create(44100, 48000, 6000.0);
    ASSERT_TRUE(up.has_value());
    EXPECT_LT(fit_tone(converted(*up, tone(2000.0, 44100, 44100)), 5900.0, 48000, 1000).amplitude, 0.002);
}

TEST(RateConverter, StopsWhatTheLowerRateCannotHold) {
    // Down to 8 kHz a 5 kHz tone would fold to 3 kHz; up from 8 kHz a 1.9 kHz tone's image lies at 6.1 kHz.
    auto down = RateConverter::create(48000, 8000, WHOLE_BAND);
    // With the whole band kept, the stop edge is 8,000 − 3,800 = 4,200 Hz in both directions,
    // below the 5,000 Hz tone and the 6,100 Hz image.
    ASSERT_TRUE(down.has_value());
    const std::vector<float> folded = converted(*down, tone(5000.0, 48000, 48000));
    EXPECT_LT(fit_tone(folded, 3000.0, 8000, 200).amplitude, 0.002);
    auto up = RateConverter::create(8000, 48000, WHOLE_BAND);
    ASSERT_TRUE(up.has_value());
    const std::vector<float> imaged = converted(*up, tone(1900.0, 8000, 8000));
    EXPECT_LT(fit_tone(imaged, 6100.0, 48000, 1000).amplitude, 0.002);
}

TEST(RateConverter, GivesTheSameOutputWhateverTheBlocks) {
    // The fixed seed repeats the same noise and block lengths from run to run.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> input(20000);
    for (float& value : input) {
        value = sample(random);
    }
    // The first pair reduces to 640 / 147 and steps through many phases; the others have a single
    // phase and move 2 and 6 inputs per output.
    for (const auto& [from, to] :
         {std::pair{11025u, 48000u}, std::pair{96000u, 48000u}, std::pair{48000u, 8000u}}) {
        auto whole = RateConverter::create(from, to, WHOLE_BAND);
        auto blocks = RateConverter::create(from, to, WHOLE_BAND);
        ASSERT_TRUE(whole && blocks);
        const std::vector<float> expected = converted(*whole, input);
        std::vector<float> pieces;
        // Length 0 is included: an empty block must give no output and leave the state as it was.
        std::uniform_int_distribution<std::size_t> length(0, 700);
        std::vector<float> output;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t count = std::min(length(random), input.size() - at);
            blocks->convert(std::span(input).subspan(at, count), output);
            EXPECT_LE(output.size(), blocks->max_output(count));
            pieces.insert(pieces.end(), output.begin(), output.end());
            at += count;
        }
        // Equality is exact because the carried history gives each output the same samples and
        // taps in the same order.
        EXPECT_EQ(pieces, expected) << from << " to " << to;
    }
}

TEST(RateConverter, RefusesARateOrBandOfZeroAndFactorsOfTooManyPhases) {
    EXPECT_FALSE(RateConverter::create(0, 48000, WHOLE_BAND).has_value());
    EXPECT_FALSE(RateConverter::create(48000, 0, WHOLE_BAND).has_value());
    EXPECT_FALSE(RateConverter::create(44099, 48000, WHOLE_BAND).has_value());  // 48,000 phases
    EXPECT_FALSE(RateConverter::create(8000, 48000, 0.0).has_value());
    // Equal rates reduce to 1 / 1, a single phase, and are accepted.
    EXPECT_TRUE(RateConverter::create(48000, 48000, WHOLE_BAND).has_value());
}

}  // namespace
}  // namespace tessaron::dsp
