#include "sstv_rx/front_end/demodulator/discriminator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "sstv_rx/front_end/demodulator/conditioner.hpp"

namespace tessaron::rx {
namespace {

TEST(Demodulator, FilterSizesFollowTheRate) {
    struct Case {
        double rate;
        std::size_t bandpass_taps;
        std::size_t hilbert_taps;
        std::size_t lag;
    };
    const Case cases[] = {
        {6000.0, 15, 25, 1},  {8000.0, 19, 25, 1},  {11025.0, 25, 25, 1},
        {15999.0, 37, 25, 1}, {16000.0, 37, 49, 2}, {39999.0, 89, 49, 2},
        {40000.0, 89, 97, 4}, {44100.0, 97, 97, 4}, {48000.0, 105, 97, 4},
    };
    for (const Case& c : cases) {
        auto conditioner = SignalConditioner::create(c.rate);
        auto discriminator = PhaseDiscriminator::create(c.rate);
        ASSERT_TRUE(conditioner.has_value() && discriminator.has_value()) << c.rate;
        EXPECT_EQ(conditioner->bandpass_taps(), c.bandpass_taps) << c.rate;
        EXPECT_EQ(discriminator->hilbert_taps(), c.hilbert_taps) << c.rate;
        EXPECT_EQ(discriminator->lag(), c.lag) << c.rate;
    }
}

TEST(Demodulator, HilbertTapsAreOddSymmetricWithAZeroCentre) {
    auto taps = design_hilbert(48000.0);
    ASSERT_TRUE(taps.has_value());
    ASSERT_EQ(taps->size(), 97u);
    EXPECT_EQ((*taps)[48], 0.0);
    for (std::size_t m = 0; m < 48; ++m) {
        EXPECT_NEAR((*taps)[m], -(*taps)[96 - m], 1e-15) << m;
    }
    EXPECT_GT((*taps)[49], 0.5);
    EXPECT_EQ(design_hilbert(200.0).error(), dsp::FilterError::InvalidFrequency);
    EXPECT_EQ(design_hilbert(400.0).error(), dsp::FilterError::InvalidFrequency);
}

// The band is symmetric about a quarter of the rate, so every tap at an even distance from the
// centre is zero; exactly zero, so that the filter runs only the others.
TEST(Demodulator, HilbertTapsAtEvenDistancesAreExactlyZero) {
    for (const double rate : {6000.0, 16000.0, 44100.0, 48000.0}) {
        auto taps = design_hilbert(rate);
        ASSERT_TRUE(taps.has_value());
        const std::size_t centre = (taps->size() - 1) / 2;
        for (std::size_t m = 0; m < taps->size(); ++m) {
            const std::size_t distance = m > centre ? m - centre : centre - m;
            if (distance % 2 == 0) {
                EXPECT_EQ((*taps)[m], 0.0) << rate << " Hz, tap " << m;
            } else {
                EXPECT_NE((*taps)[m], 0.0) << rate << " Hz, tap " << m;
            }
        }
    }
}

// The deep reading's shorter filter, centred in the longer one's length, delays as that does.
TEST(Demodulator, AShortHilbertFilterInALongerLengthIsTheShortOneCentred) {
    for (const double rate : {11025.0, 22050.0, 48000.0}) {
        const std::size_t taps = deep_hilbert_tap_count(rate);
        const std::size_t length = hilbert_tap_count(rate);
        auto alone = design_hilbert(rate, taps, taps);
        auto centred = design_hilbert(rate, taps, length);
        ASSERT_TRUE(alone.has_value() && centred.has_value()) << rate;
        ASSERT_EQ(centred->size(), length) << rate;
        const std::size_t pad = (length - taps) / 2;
        for (std::size_t m = 0; m < length; ++m) {
            const double expected = m < pad || m >= pad + taps ? 0.0 : (*alone)[m - pad];
            EXPECT_EQ((*centred)[m], expected) << rate << " Hz, tap " << m;
        }
    }
}

TEST(Demodulator, HoldsTheStartFrequencyUntilTheRingIsFull) {
    auto discriminator = PhaseDiscriminator::create(48000.0);
    ASSERT_TRUE(discriminator.has_value());
    // Four samples fill the ring of lag 4; the fifth is the first that can measure a phase turn.
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(discriminator->process(0.5 * (n + 1)), PhaseDiscriminator::INITIAL_HZ);
    }
}

class SteadyTone : public ::testing::TestWithParam<double> {};

// The mean frequency the front end's average, band-pass and discriminator read over 50 ms of
// `signal` (sample n to value) after 50 ms to settle, with the long lag of deep noise or without.
template <typename Signal>
double mean_reading(double rate, bool deep, Signal signal) {
    auto conditioner = SignalConditioner::create(rate);
    auto discriminator = PhaseDiscriminator::create(rate);
    EXPECT_TRUE(conditioner.has_value() && discriminator.has_value());
    discriminator->set_deep(deep);
    const auto settle = static_cast<std::size_t>(0.05 * rate);
    const auto measure = static_cast<std::size_t>(0.05 * rate);
    double sum = 0.0;
    for (std::size_t n = 0; n < settle + measure; ++n) {
        const double f = discriminator->process(conditioner->process(signal(n)).band_passed);
        if (n >= settle) {
            sum += f;
        }
    }
    return sum / static_cast<double>(measure);
}

// A steady tone through the average, the band-pass and the discriminator reads within ±2 Hz on
// average, with either lag, from the sync tone to white; what ripple the quadrature error leaves
// is averaged out over a pixel.
TEST_P(SteadyTone, ReadsEveryPictureToneWithinTwoHertz) {
    const double rate = GetParam();
    for (const bool deep : {false, true}) {
        for (double hz = deep ? 1200.0 : 1500.0; hz <= 2300.0; hz += 100.0) {
            const double read = mean_reading(rate, deep, [&](std::size_t n) {
                return 0.7 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate);
            });
            EXPECT_NEAR(read, hz, 2.0) << rate << " Hz rate, " << hz << " Hz tone, deep " << deep;
        }
    }
}

TEST(Demodulator, DeepNoiseLagFollowsTheRate) {
    for (const auto& [rate, lag] :
         {std::pair{8000.0, 5U}, std::pair{22050.0, 14U}, std::pair{48000.0, 30U}}) {
        auto discriminator = PhaseDiscriminator::create(rate);
        ASSERT_TRUE(discriminator.has_value());
        EXPECT_EQ(discriminator->deep_lag(), lag) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SteadyTone, ::testing::Values(6000.0, 8000.0, 11025.0, 44100.0, 48000.0));

TEST(Demodulator, SilenceHoldsTheLastFrequency) {
    const double rate = 11025.0;
    auto conditioner = SignalConditioner::create(rate);
    auto discriminator = PhaseDiscriminator::create(rate);
    ASSERT_TRUE(conditioner.has_value() && discriminator.has_value());
    for (std::size_t n = 0; n < 2000; ++n) {
        const double x = std::sin(2.0 * std::numbers::pi * 2100.0 * static_cast<double>(n) / rate);
        discriminator->process(conditioner->process(x).band_passed);
    }
    // Once the filters have emptied, no phase can be read and the output settles on the held value.
    double previous = 0.0;
    for (std::size_t n = 0; n < 5000; ++n) {
        const ConditionedSample silent = conditioner->process(0.0);
        EXPECT_EQ(silent.normalised, n < 100 ? silent.normalised : 0.0);
        previous = discriminator->process(silent.band_passed);
    }
    for (std::size_t n = 0; n < 100; ++n) {
        EXPECT_NEAR(discriminator->process(conditioner->process(0.0).band_passed), previous, 1e-9);
    }
}

// Blocks of any length, across the stretches and the pairs the angles are read in, give the
// frequencies of one sample at a time to the bit: a sweep, then a fade into silence.
TEST(Demodulator, BlocksGiveTheSampleBySampleFrequencies) {
    const double rate = 48000.0;
    auto blocked = PhaseDiscriminator::create(rate);
    auto single = PhaseDiscriminator::create(rate);
    ASSERT_TRUE(blocked.has_value() && single.has_value());
    std::vector<double> input(3000);
    for (std::size_t n = 0; n < input.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double fade = n < 2000 ? 1.0 : std::pow(1e-12, static_cast<double>(n - 2000) / 500.0);
        input[n] = fade * std::sin(2.0 * std::numbers::pi * (1200.0 + 20'000.0 * t) * t);
    }
    std::vector<double> output(input.size());
    std::size_t done = 0;
    for (const std::size_t length : {1u, 3u, 2u, 300u, 513u, 1u}) {
        blocked->process_block(std::span(input).subspan(done, length),
                               std::span(output).subspan(done, length));
        done += length;
    }
    blocked->process_block(std::span(input).subspan(done), std::span(output).subspan(done));
    for (std::size_t n = 0; n < input.size(); ++n) {
        ASSERT_EQ(output[n], single->process(input[n])) << n;
    }
}

TEST(SignalConditioner, NormalisesToThePeak) {
    auto conditioner = SignalConditioner::create(48000.0);
    ASSERT_TRUE(conditioner.has_value());
    double largest = 0.0;
    for (std::size_t n = 0; n < 9600; ++n) {
        const double x = 0.01 * std::sin(2.0 * std::numbers::pi * 1900.0 * static_cast<double>(n) / 48000.0);
        const ConditionedSample s = conditioner->process(x);
        EXPECT_LE(std::fabs(s.normalised), 1.0);
        if (n > 4800) {
            largest = std::max(largest, std::fabs(s.normalised));
        }
    }
    EXPECT_NEAR(largest, 1.0, 1e-3);
}

// Blocks, whose divisions run side by side, give the sample-by-sample conditioning to the bit,
// through the clamp of a peak that decays under a sudden loud burst.
TEST(SignalConditioner, BlocksGiveTheSampleBySampleValues) {
    auto blocked = SignalConditioner::create(48000.0);
    auto single = SignalConditioner::create(48000.0);
    ASSERT_TRUE(blocked.has_value() && single.has_value());
    std::vector<double> input(2000);
    for (std::size_t n = 0; n < input.size(); ++n) {
        const double level = n < 1000 ? 0.01 : 0.8;
        input[n] = static_cast<float>(level * std::sin(0.3 * static_cast<double>(n)));
    }
    std::vector<double> band_passed(input.size());
    std::vector<double> normalised(input.size());
    std::size_t done = 0;
    for (const std::size_t length : {7u, 300u, 1u, 692u, 1000u}) {
        blocked->process_block(std::span(input).subspan(done, length),
                               std::span(band_passed).subspan(done, length),
                               std::span(normalised).subspan(done, length));
        done += length;
    }
    for (std::size_t n = 0; n < input.size(); ++n) {
        const ConditionedSample s = single->process(input[n]);
        ASSERT_EQ(band_passed[n], s.band_passed) << n;
        ASSERT_EQ(normalised[n], s.normalised) << n;
    }
}

// The ripple a steady sync tone leaves comes from the Hilbert filter's unevenness at the tone; the
// filters are long enough at every rate that it stays a few Hz², far below the noise gauge's room.
TEST(ToneRipple, StaysAFewHertzSquaredAtEveryRate) {
    struct Case {
        double rate;
        double low_hz2;
        double high_hz2;
    };
    for (const Case c : {Case{48000.0, 0.5, 5.0}, Case{44100.0, 0.5, 5.0}, Case{22050.0, 0.5, 5.0},
                         Case{11025.0, 0.5, 5.0}, Case{8000.0, 0.0, 1.0}}) {
        const double ripple = tone_ripple_variance_hz2(c.rate, 1200.0);
        std::printf("%7.0f Hz  ripple %6.1f Hz²\n", c.rate, ripple);
        EXPECT_GE(ripple, c.low_hz2) << c.rate;
        EXPECT_LE(ripple, c.high_hz2) << c.rate;
    }
}

}  // namespace
}  // namespace tessaron::rx
