/*
 * Checks the tone detectors from single parts up to the whole bank. Refusals, silence and the sync
 * ratio are tested on hand-picked values; the bank is then driven with sines until its envelopes
 * settle, at several sample rates. The vector paths are held against their scalar counterparts:
 * the ratios must match to the bit, the envelopes only within a small tolerance. Filter state
 * carries over from sample to sample, so most tests build a fresh bank for each signal.
 */
#include "sstv_rx/front_end/demodulator/tone_detector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace tessaron::rx {
namespace {

// The envelopes after `seconds` of a full-scale sine at `hz`.
Envelopes settle_on_tone(ToneBank& bank, double rate, double hz, double seconds) {
    Envelopes envelopes;
    const auto samples = static_cast<std::size_t>(seconds * rate);
    for (std::size_t n = 0; n < samples; ++n) {
        envelopes = bank.process(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate));
    }
    return envelopes;
}

TEST(ToneDetector, RefusesWhatTheResonatorRefuses) {
    EXPECT_EQ(ToneDetector::create(0.0, 1200.0, 100.0).error(), dsp::FilterError::InvalidRate);
    EXPECT_EQ(ToneDetector::create(8000.0, 0.0, 100.0).error(), dsp::FilterError::InvalidFrequency);
    // Exactly half the rate is refused; 3,999 Hz below is the accepted side of that limit, there
    // with a bandwidth of 0.
    EXPECT_EQ(ToneDetector::create(8000.0, 4000.0, 100.0).error(), dsp::FilterError::InvalidFrequency);
    EXPECT_EQ(ToneDetector::create(8000.0, 1200.0, -1.0).error(), dsp::FilterError::InvalidBandwidth);
    EXPECT_TRUE(ToneDetector::create(8000.0, 3999.0, 0.0).has_value());
}

TEST(ToneDetector, SilenceGivesAZeroEnvelope) {
    auto detector = ToneDetector::create(48000.0, 1200.0, 100.0);
    ASSERT_TRUE(detector.has_value());
    for (int n = 0; n < 1000; ++n) {
        EXPECT_EQ(detector->process(0.0), 0.0);
    }
}

TEST(SyncRatio, ComparesTheSyncToneWithTheStrongestOther) {
    // The floor of 1e-6 keeps the divisor above 0 in silence: 0 ÷ (1e-6 + 0) = 0.
    EXPECT_EQ(sync_ratio({}), 0.0);
    EXPECT_EQ(sync_ratio({{0.1, 0.3, 0.3, 0.2, 0.0}}), 0.5);
    // The strongest rival is 0.1, so 0.3 ÷ (0.1 + 0.3) = 0.75.
    EXPECT_DOUBLE_EQ(sync_ratio({{0.0, 0.3, 0.0, 0.0, 0.1}}), 0.75);
    // With no rival the floor takes its place: 1e-6 ÷ (1e-6 + 1e-6) = 0.5.
    EXPECT_DOUBLE_EQ(sync_ratio({{0.0, 1e-6, 0.0, 0.0, 0.0}}), 0.5);
}

// The ratios of a run of samples, taken two at a time, are each sample's own to the bit: every
// rival the strongest once, ties, silence and an odd sample at the end.
TEST(SyncRatio, ARunGivesEachSamplesOwnRatio) {
    // Nine sets make four pairs and one left over, which takes the scalar path. In that last one
    // both the 1e-300 and the zeros lie under the floor, so the ratio is 3e-7 ÷ 1.3e-6, about
    // 0.23.
    const std::vector<Envelopes> run = {
        {{0.4, 0.3, 0.1, 0.2, 0.0}},   {{0.1, 0.3, 0.4, 0.2, 0.0}},  {{0.1, 0.3, 0.2, 0.4, 0.0}},
        {{0.1, 0.3, 0.2, 0.0, 0.4}},   {{0.2, 0.2, 0.2, 0.2, 0.2}},  {{0.0, 0.0, 0.0, 0.0, 0.0}},
        {{-0.0, 0.7, 0.0, -0.0, 0.0}}, {{0.0, 1e-6, 0.0, 0.0, 0.0}}, {{1e-300, 3e-7, 0.0, 0.0, 0.0}},
    };
    std::vector<double> ratios(run.size());
    sync_ratios(run, ratios);
    for (std::size_t k = 0; k < run.size(); ++k) {
        EXPECT_EQ(ratios[k], sync_ratio(run[k])) << k;
    }
}

class ToneBankRate : public ::testing::TestWithParam<double> {};

TEST_P(ToneBankRate, EachToneLeadsItsOwnDetector) {
    const double rate = GetParam();
    for (std::size_t tone = 0; tone < TONE_BANK.size(); ++tone) {
        // A new bank per tone, so nothing still rings from the tone before.
        auto bank = ToneBank::create(rate);
        ASSERT_TRUE(bank.has_value());
        const Envelopes e = settle_on_tone(*bank, rate, TONE_BANK[tone].centre_hz, 0.2);
        for (std::size_t other = 0; other < TONE_BANK.size(); ++other) {
            if (other != tone) {
                EXPECT_GT(e[tone], 2.0 * e[other]) << rate << " Hz, tone " << tone << " against " << other;
            }
        }
    }
}

// The neighbours at ±120 Hz still hear a third of a pure sync tone, so it settles near 0.75,
// well above every detection threshold (0.5 to 0.58).
TEST_P(ToneBankRate, APureSyncToneDrivesTheRatioTowardsOne) {
    const double rate = GetParam();
    auto bank = ToneBank::create(rate);
    ASSERT_TRUE(bank.has_value());
    EXPECT_GT(sync_ratio(settle_on_tone(*bank, rate, 1200.0, 0.2)), 0.7);
    auto leader = ToneBank::create(rate);
    // Below 0.1 means the sync envelope is less than a ninth of the strongest rival's.
    EXPECT_LT(sync_ratio(settle_on_tone(*leader, rate, 1900.0, 0.2)), 0.1);
}

// Even at 6,000 Hz the highest centre, 2,100 Hz, stays under half the rate.
INSTANTIATE_TEST_SUITE_P(Rates, ToneBankRate, ::testing::Values(6000.0, 11025.0, 48000.0));

TEST(ToneBank, RetuneMovesEveryDetectorByTheOffset) {
    auto bank = ToneBank::create(48000.0);
    ASSERT_TRUE(bank.has_value());
    ASSERT_TRUE(bank->retune(-40.0).has_value());
    for (std::size_t i = 0; i < TONE_BANK.size(); ++i) {
        EXPECT_EQ(bank->detector(i).resonator().frequency(), TONE_BANK[i].centre_hz - 40.0);
        EXPECT_EQ(bank->detector(i).resonator().bandwidth(), TONE_BANK[i].bandwidth_hz);
    }
    // A detected tone follows: 1,160 Hz now reads as sync.
    EXPECT_GT(sync_ratio(settle_on_tone(*bank, 48000.0, 1160.0, 0.2)), 0.7);
    // Offsets count from the TONE_BANK centres, not from the present tuning: the first detector
    // would go to 1,080 − 1,100 = −20 Hz and is refused.
    EXPECT_EQ(bank->retune(-1100.0).error(), dsp::FilterError::InvalidFrequency);
}

// The bank runs its detectors side by side, in blocks or a sample at a time; either way each
// envelope is its own detector's but for the last bits, across a retune and into silence.
TEST(ToneBank, GivesEachDetectorsOwnEnvelopes) {
    const double rate = 11025.0;
    auto bank = ToneBank::create(rate);
    ASSERT_TRUE(bank.has_value());
    // The scalar reference: separate detectors with the same tuning, fed the same samples.
    std::vector<ToneDetector> detectors;
    for (const ToneBankEntry& entry : TONE_BANK) {
        detectors.push_back(*ToneDetector::create(rate, entry.centre_hz, entry.bandwidth_hz));
    }
    std::vector<double> u(3000, 0.0);
    for (std::size_t n = 0; n < 2000; ++n) {
        // The phase grows with n², so the tone sweeps from 1,150 Hz by 0.4 Hz per sample to about
        // 1,950 Hz; the last 1,000 samples stay silent.
        u[n] = std::sin(2.0 * std::numbers::pi * (1150.0 + 0.2 * static_cast<double>(n)) *
                        static_cast<double>(n) / rate);
    }
    std::size_t at = 0;
    // The first four lengths add up to 1,000, so the retune falls exactly between two blocks.
    // Lengths above 256 also cross the bank's inner runs: 700 is run as 256, 256 and 188.
    for (const std::size_t length : {1u, 700u, 3u, 296u, 1000u, 1000u}) {
        if (at == 1000) {
            ASSERT_TRUE(bank->retune(25.0).has_value());
            for (std::size_t i = 0; i < detectors.size(); ++i) {
                ASSERT_TRUE(detectors[i].retune(TONE_BANK[i].centre_hz + 25.0).has_value());
            }
        }
        std::vector<Envelopes> block(length);
        if (length == 1) {
            block[0] = bank->process(u[at]);
        } else {
            bank->process_block(std::span(u).subspan(at, length), block);
        }
        for (std::size_t n = 0; n < length; ++n, ++at) {
            for (std::size_t i = 0; i < detectors.size(); ++i) {
                const double own = detectors[i].process(u[at]);
                // The tolerance is absolute near 0, where a relative one would vanish as the
                // envelopes decay.
                ASSERT_NEAR(block[n][i], own, 1e-12 * (1.0 + own)) << "sample " << at << ", detector " << i;
            }
        }
    }
}

TEST(ToneBank, RestoringAStateRepeatsTheEnvelopes) {
    auto bank = ToneBank::create(48000.0);
    ASSERT_TRUE(bank.has_value());
    const Envelopes before = settle_on_tone(*bank, 48000.0, 1900.0, 0.05);
    // A copy, not a reference: state() refers to the bank's live state, which the next samples
    // change.
    const ToneBank::State saved = bank->state();
    const Envelopes first = bank->process(0.5);
    bank->process(-0.25);
    bank->restore(saved);
    // Equal to the bit, since the same state, tuning and input pass through the same arithmetic.
    EXPECT_EQ(bank->process(0.5).e, first.e);
    // Shows that the saved state held a sounding tone, not silence.
    EXPECT_GT(before[Envelopes::MARK], 0.0);
}

}  // namespace
}  // namespace tessaron::rx
