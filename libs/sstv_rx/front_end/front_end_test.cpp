/*
 * Drives the receive front end with synthetic audio, from bare tones and white noise to encoder
 * transmissions that are shifted or faded, and checks what it detects, collects and decodes.
 * Helpers build the audio as float samples, and run() cuts it into blocks and gathers the results
 * of those blocks into one record. A front end carries its position, a header in progress, its AFC
 * offset and its decode mode from block to block, so a new one is made for each signal, and the
 * selection and VIS switches are set before the first sample goes in. Expected positions count
 * from the first sample fed, which has index 0.
 */
#include "sstv_rx/front_end/front_end.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sstv/tx/header.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"
#include "sstv_fskid/encoder.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;
using sstv::test::TestTone;

// The rate must be one that create() accepts, 6,000 Hz or more, because the value is taken out
// whether or not the expectation held. It is moved out, so the filters and working vectors are not
// copied.
ReceiveFrontEnd front_end_at(std::uint32_t rate) {
    auto front_end = ReceiveFrontEnd::create(rate);
    EXPECT_TRUE(front_end.has_value());
    return std::move(*front_end);
}

// Pairs an event with the start of its own picture, since FrontEndBlock::first_sample means
// something different in every block.
struct Detection {
    DetectionEvent event;
    std::uint64_t first_sample;  // the first sample collected for it
};

// Sums over the whole feed. Values collected for a picture in earlier blocks stay counted if a
// later header restarts it, so collected equals the length of one picture only when there was a
// single detection.
struct FeedResult {
    std::vector<Detection> detections;
    std::uint64_t collected = 0;
    std::vector<std::string> call_signs;
    std::vector<std::string> extensions;
};

// Feeds the audio in capture-sized blocks and records every block's detection.
FeedResult run(ReceiveFrontEnd& front_end, std::span<const float> audio, std::size_t block = 4096) {
    FeedResult result;
    // The last block takes what is left: 10,000 samples in blocks of 4,096 go in as 4,096, 4,096
    // and 1,808. Empty audio makes no call at all.
    for (std::size_t at = 0; at < audio.size(); at += block) {
        auto out = front_end.process_block(audio.subspan(at, std::min(block, audio.size() - at)));
        EXPECT_TRUE(out.has_value());
        if (!out) {
            return result;
        }
        // Both vectors are indexed by the same sample offset, so a difference in length would pair
        // strengths with the wrong frequencies.
        EXPECT_EQ(out->frequency.size(), out->sync.size());
        // A block reports only its last start or restart. Two detections inside one block
        // therefore count as one here, and a test that must see both needs smaller blocks.
        if (out->event) {
            result.detections.push_back({*out->event, out->first_sample});
        }
        result.collected += out->frequency.size();
        for (const fskid::FskIdValue& call : out->call_signs) {
            result.call_signs.emplace_back(call.text());
        }
        for (const fskid::FskIdExtension& extension : out->extensions) {
            result.extensions.emplace_back(extension.text());
        }
    }
    return result;
}

// The samples of the VIS header as the encoder sends it, with or without the leader before it.
std::vector<float> header_audio(std::uint8_t byte, double rate, bool with_leader) {
    std::vector<TestTone> tones{{0.0, 0.2}};
    // Steps 0 to 2 are the leader part, so starting at step 3 leaves the header to follow directly
    // on the opening 0.2 s. Durations come in picoseconds, hence the factor 1e-12 to get seconds.
    for (std::size_t step = with_leader ? 0 : 3; step < sstv::VIS_HEADER_STEPS; ++step) {
        const sstv::HeaderTone tone = sstv::vis_header_tone(byte, step);
        tones.push_back(
            {static_cast<double>(tone.frequency_hz), static_cast<double>(tone.duration_ps) * 1e-12});
    }
    // The audio must go on past the last header step: a detection may come some samples after the
    // header's end, and without this tail it could fall beyond the last sample.
    tones.push_back({1500.0, 0.2});
    return sstv::test::tones_audio(tones, rate);
}

TEST(ReceiveFrontEnd, RefusesRatesBelowSixKilohertz) {
    const auto refused = ReceiveFrontEnd::create(5999);
    // 5,999 is the highest refused rate, one below MIN_RATE. The error carries the rate that was
    // asked for, so 0 and 5,999 give errors that differ.
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), DemodulatorError::sample_rate_too_low(5999));
    EXPECT_EQ(to_string(refused.error()), "sample rate 5999 Hz is too low for SSTV");
    EXPECT_EQ(ReceiveFrontEnd::create(0).error(), DemodulatorError::sample_rate_too_low(0));
}

TEST(ReceiveFrontEnd, StartsIdleWithTheFiltersOfItsRate) {
    struct Case {
        std::uint32_t rate;
        std::size_t bandpass_taps;
        std::size_t hilbert_taps;
        std::size_t lag;
    };
    // 6,000 Hz is the lowest rate allowed. The pair 15,999 and 16,000 pins the step where the
    // Hilbert filter grows from 25 to 49 taps and the phase lag from 1 to 2, while the band-pass
    // stays at 37 taps. From 40,000 to 48,000 Hz only the band-pass still grows, from 89 to 105.
    for (const Case c : {Case{6000, 15, 25, 1}, Case{15999, 37, 25, 1}, Case{16000, 37, 49, 2},
                         Case{40000, 89, 97, 4}, Case{48000, 105, 97, 4}}) {
        const ReceiveFrontEnd front_end = front_end_at(c.rate);
        EXPECT_EQ(front_end.bandpass_taps(), c.bandpass_taps) << c.rate;
        EXPECT_EQ(front_end.hilbert_taps(), c.hilbert_taps) << c.rate;
        EXPECT_EQ(front_end.phase_lag(), c.lag) << c.rate;
        EXPECT_EQ(front_end.position(), 0u);
        EXPECT_EQ(front_end.decode_mode(), std::nullopt);
        EXPECT_EQ(front_end.mode_selection(), ModeSelection::vis_only());
        EXPECT_FALSE(front_end.afc_enabled());
        EXPECT_FALSE(front_end.vis_restart());
        EXPECT_FALSE(front_end.vis_strict());
    }
}

TEST(ReceiveFrontEnd, ANonFiniteSampleRefusesTheWholeBlock) {
    const std::vector<float> audio = header_audio(0x88, 8000.0, true);
    // 6,000 samples at 8,000 Hz are 0.75 s, which ends inside the header. The refused blocks thus
    // arrive while a header is half read, and that progress is part of what they must leave alone.
    const std::span<const float> head(audio.data(), 6000);
    const std::span<const float> tail(audio.data() + 6000, audio.size() - 6000);
    ReceiveFrontEnd front_end = front_end_at(8000);
    // The twin gets the same good samples but none of the bad blocks, so any difference between
    // the two later on comes from a refused block.
    ReceiveFrontEnd twin = front_end_at(8000);
    ASSERT_TRUE(front_end.process_block(head).has_value());
    ASSERT_TRUE(twin.process_block(head).has_value());

    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
        std::vector<float> block(tail.begin(), tail.begin() + 64);
        // The index in the error counts from the start of the stream: 6,000 samples before plus 17
        // gives 6,017. The second bad value at 40 shows that the first one is named. The number is
        // the same in all three rounds because a refused block does not advance the position.
        block[17] = bad;
        block[40] = std::numeric_limits<float>::quiet_NaN();
        const auto refused = front_end.process_block(block);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), DemodulatorError::non_finite_sample(6017));
        EXPECT_EQ(to_string(refused.error()), "PCM sample 6017 is not finite");
    }
    EXPECT_EQ(front_end.position(), 6000u);

    // The refused blocks left no trace: both front ends go on alike.
    std::vector<float> extremes(tail.begin(), tail.end());
    // The largest floats and a denormal are extreme but finite, so the block has to be accepted.
    // The vectors are compared exactly, and as a NaN never equals itself, one in the output would
    // fail the test even if both front ends produced it.
    extremes[3] = std::numeric_limits<float>::max();
    extremes[4] = -std::numeric_limits<float>::max();
    extremes[5] = std::numeric_limits<float>::denorm_min();
    const auto a = front_end.process_block(extremes);
    const auto b = twin.process_block(extremes);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(a->event, b->event);
    EXPECT_EQ(a->frequency, b->frequency);
    EXPECT_EQ(a->sync, b->sync);
    EXPECT_EQ(a->first_sample, b->first_sample);
}

TEST(ReceiveFrontEnd, SilenceGivesNothing) {
    ReceiveFrontEnd front_end = front_end_at(48000);
    front_end.set_mode_selection(ModeSelection::automatic());
    const std::vector<float> silence(48000, 0.0f);
    const FeedResult result = run(front_end, silence);
    EXPECT_TRUE(result.detections.empty());
    EXPECT_EQ(result.collected, 0u);
    // The position advances with the samples processed, not with those collected, so it reaches
    // 48,000 although nothing was kept.
    EXPECT_EQ(front_end.position(), 48000u);
    // An empty block is valid input: it succeeds, and its first_sample is the current position.
    const auto empty = front_end.process_block({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->first_sample, 48000u);
}

// Ten minutes of white noise, strong or faint, hold no leader, header or run of sync pulses: no
// picture starts, and the leader tuning, should noise ever pass for a leader, leaves the tuning
// as it was once its wait for a header is over.
TEST(ReceiveFrontEnd, TenMinutesOfWhiteNoiseStartNoPicture) {
    constexpr std::uint32_t rate = 11025;
    for (const double sigma : {0.5, 0.01}) {
        // The generator restarts from the same seed for both strengths, so the faint noise is the
        // strong one at a fiftieth of its size and a difference in outcome comes from the level
        // alone.
        std::mt19937_64 generator(7);
        std::normal_distribution<double> noise(0.0, sigma);
        std::vector<float> audio(600 * rate);
        for (float& x : audio) {
            x = static_cast<float>(noise(generator));
        }
        ReceiveFrontEnd front_end = front_end_at(rate);
        front_end.set_mode_selection(ModeSelection::automatic());
        const FeedResult result = run(front_end, audio);
        EXPECT_TRUE(result.detections.empty()) << sigma;
        EXPECT_EQ(result.collected, 0u) << sigma;
        EXPECT_EQ(front_end.afc_offset(), 0.0) << sigma;
    }
}

class VisAtRate : public ::testing::TestWithParam<std::uint32_t> {};

// The whole preamble and header of every transmittable mode, then a little of the picture.
TEST_P(VisAtRate, DetectsEveryModeFromEncoderAudio) {
    const std::uint32_t rate = GetParam();
    // The preamble and header last 1.71 s. Rounding up gives the first sample after them: at
    // 11,025 Hz, 18,852.75 becomes 18,853. The audio then runs on for another fifth of a second of
    // picture.
    const auto header_end = static_cast<std::uint64_t>(std::ceil(1.71 * rate));
    for (const SstvMode mode : sstv::test::transmit_modes()) {
        const std::vector<float> audio =
            sstv::test::transmission_audio(mode, sstv::test::picture_for(mode, sstv::test::pattern), rate,
                                           std::nullopt, header_end + rate / 5);
        ReceiveFrontEnd front_end = front_end_at(rate);
        const FeedResult result = run(front_end, audio);
        ASSERT_EQ(result.detections.size(), 1u) << sstv::mode_identifier(mode) << " at " << rate;
        EXPECT_EQ(result.detections[0].event, (DetectionEvent{DetectionKind::Vis, mode}));
        // Reported at the end of the stop bit, give or take the detectors' delay.
        const std::uint64_t first = result.detections[0].first_sample;
        // The window reaches from 5 ms before the header's end to 10 ms after it. At 11,025 Hz
        // that is 55 samples before and 110 after 18,853, so from 18,798 to 18,963.
        EXPECT_GE(first, header_end - rate / 200) << sstv::mode_identifier(mode) << " at " << rate;
        EXPECT_LE(first, header_end + rate / 100) << sstv::mode_identifier(mode) << " at " << rate;
        // With one detection, the collected count matches the rest of the audio only if no sample
        // was dropped or repeated between blocks.
        EXPECT_EQ(result.collected, audio.size() - first);
        EXPECT_EQ(front_end.decode_mode(), mode);
        // A new front end has the AFC off, so it was the detection that switched it on.
        EXPECT_TRUE(front_end.afc_enabled());
    }
}

// Two rates lie below the 16,000 Hz at which the Hilbert filter lengthens and two far above it, so
// header timing is checked with short and long filters.
INSTANTIATE_TEST_SUITE_P(Rates, VisAtRate, ::testing::Values(8000u, 11025u, 44100u, 48000u));

TEST(ReceiveFrontEnd, AByteOfNoKnownModeStartsNothing) {
    // These bytes have 1, 3 and 7 bits set, which is odd parity, whereas a VIS byte with its
    // parity bit has an even count. 0x08 is the Robot 36 code without that bit; with it, the byte
    // is 0x88.
    for (const std::uint8_t byte : {std::uint8_t{0x08}, std::uint8_t{0x23}, std::uint8_t{0x7F}}) {
        ReceiveFrontEnd front_end = front_end_at(11025);
        const FeedResult result = run(front_end, header_audio(byte, 11025.0, true));
        EXPECT_TRUE(result.detections.empty()) << int(byte);
        EXPECT_EQ(result.collected, 0u);
    }
}

TEST(ReceiveFrontEnd, StrictVisNeedsTheLeader) {
    struct Case {
        bool strict;
        bool leader;
        bool detected;
    };
    // The combination left out is a header with its leader in the relaxed setting, which the other
    // header tests use. The middle case is the one that matters: the same audio that starts a
    // picture when relaxed must start none when strict.
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
        ReceiveFrontEnd front_end = front_end_at(11025);
        front_end.set_vis_strict(c.strict);
        const FeedResult result = run(front_end, header_audio(0xAC, 11025.0, c.leader));
        EXPECT_EQ(result.detections.size(), c.detected ? 1u : 0u) << c.strict << c.leader;
    }
}

TEST(ReceiveFrontEnd, AVisHeaderRestartsAPictureOnlyWithVisRestart) {
    std::vector<float> audio = header_audio(0xAC, 11025.0, true);
    const std::vector<float> second = header_audio(0x5F, 11025.0, true);
    // The second header comes after 0.2 s of 1,500 Hz that counts as the first picture, so it is
    // heard while that picture is being collected.
    audio.insert(audio.end(), second.begin(), second.end());
    for (const bool restart : {false, true}) {
        ReceiveFrontEnd front_end = front_end_at(11025);
        front_end.set_vis_restart(restart);
        // One block: what was collected for the first picture is dropped at the second header.
        const auto block = front_end.process_block(audio);
        ASSERT_TRUE(block.has_value());
        ASSERT_TRUE(block->event.has_value());
        EXPECT_EQ(block->event->mode, restart ? SstvMode::Pd120 : SstvMode::Martin1) << restart;
        // Whichever picture is kept, its values must reach the end of the block. After a restart,
        // first_sample has to move up along with the dropped values for this sum to hold.
        EXPECT_EQ(block->first_sample + block->frequency.size(), audio.size());
        EXPECT_EQ(front_end.decode_mode(), restart ? SstvMode::Pd120 : SstvMode::Martin1);
    }
}

// A picture whose colours change slowly from row to row, as in most photographs: the tones just
// before each sync pulse, which shape the pulse's rising edge, stay alike.
sstv::Rgb smooth(std::size_t x, std::size_t y) {
    // Only the second component depends on the row, and integer division raises it by one every
    // three rows: rows 0 to 2 have 40, row 3 has 41.
    return {static_cast<std::uint8_t>(x / 3 + 20), static_cast<std::uint8_t>(y / 3 + 40),
            static_cast<std::uint8_t>(200 - x / 4)};
}

// The picture part of the encoder's audio, as if the VIS header had been missed.
std::vector<float> picture_audio(SstvMode mode, std::uint32_t rate, std::size_t groups) {
    // Rounds down, unlike the header test, so at 11,025 Hz 18,852 samples are cut and at most a
    // fraction of a sample of header stays in front of the picture.
    const auto header_end = static_cast<std::size_t>(1.71 * rate);
    const double group_seconds = static_cast<double>(sstv::mode_spec(mode).line_period_ps) * 1e-12;
    // The length follows from the mode's own line period, so the caller asks for a number of
    // periods and slow and fast modes get equally many sync pulses.
    const auto length = static_cast<std::size_t>(group_seconds * static_cast<double>(groups * rate));
    std::vector<float> audio = sstv::test::transmission_audio(mode, sstv::test::picture_for(mode, smooth),
                                                              rate, std::nullopt, header_end + length);
    audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(header_end));
    return audio;
}

TEST(ReceiveFrontEnd, GuessesEveryModeWithoutItsVisHeader) {
    const std::uint32_t rate = 11025;
    for (const SstvMode mode : sstv::test::transmit_modes()) {
        ReceiveFrontEnd front_end = front_end_at(rate);
        // Needed because a new front end listens for VIS headers only and would never guess.
        front_end.set_mode_selection(ModeSelection::automatic());
        const FeedResult result = run(front_end, picture_audio(mode, rate, 12));
        // Exactly one detection is asked for: going on with the same picture must not trigger a
        // second guess.
        ASSERT_EQ(result.detections.size(), 1u) << sstv::mode_identifier(mode);
        EXPECT_EQ(result.detections[0].event, (DetectionEvent{DetectionKind::SyncGuess, mode}))
            << sstv::mode_identifier(mode) << " guessed as "
            << sstv::mode_identifier(result.detections[0].event.mode);
    }
}

// Two paths 2 ms apart, each with a gain that wanders like a 1 Hz Doppler spread (a few slow
// sinusoids at random frequencies and phases): where the gains cancel, notches sweep through the
// band, as over a poor HF path.
std::vector<float> two_path_faded(std::span<const float> audio, std::uint32_t rate, std::uint64_t seed) {
    constexpr int WAVES = 8;
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> doppler(0.05, 1.0);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::array<std::array<std::pair<double, double>, WAVES>, 2> waves{};
    for (auto& path : waves) {
        for (auto& [hz, start] : path) {
            hz = doppler(generator);
            start = phase(generator);
        }
    }
    const auto delay = static_cast<std::size_t>(0.002 * rate);
    std::vector<float> out(audio.size());
    for (std::size_t n = 0; n < audio.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        std::array<double, 2> gains{};
        for (std::size_t path = 0; path < 2; ++path) {
            for (const auto& [hz, start] : waves[path]) {
                // Dividing by the root of the number of waves keeps the strength of a path
                // independent of that number: eight cosines with a mean square of 1/2 each, scaled
                // this way, add up to a gain with a mean square of 1/2.
                gains[path] += std::cos(2.0 * std::numbers::pi * hz * t + start) / std::sqrt(WAVES);
            }
        }
        // At 11,025 Hz the delay is 22 samples, which puts the notches about 500 Hz apart. The
        // second path is silent until sample 22; the check also keeps the unsigned index from
        // wrapping below zero.
        const double delayed = n >= delay ? audio[n - delay] : 0.0;
        out[n] = static_cast<float>(0.5 * (gains[0] * audio[n] + gains[1] * delayed));
    }
    return out;
}

// A picture without its header, faded and noisy: its sync pulses and colours, broken up by the
// notches, never pass for a header, though PD's 20 ms pulses open a start bit on every line.
TEST(ReceiveFrontEnd, AFadedPictureHoldsNoHeader) {
    const std::uint32_t rate = 11025;
    for (const SstvMode mode : {SstvMode::Pd120, SstvMode::Pd90, SstvMode::Martin1, SstvMode::Robot36}) {
        for (const std::uint64_t seed : {1u, 2u}) {
            // Fading comes first and noise second, so the noise keeps its level while the signal
            // sinks into the notches.
            std::vector<float> audio = two_path_faded(picture_audio(mode, rate, 60), rate, seed);
            sstv::test::add_white_noise(audio, rate, 15.0, seed);
            ReceiveFrontEnd front_end = front_end_at(rate);
            // With guessing off, a detection can only come from something taken for a VIS header.
            front_end.set_mode_selection(ModeSelection::vis_only());
            EXPECT_TRUE(run(front_end, audio).detections.empty())
                << sstv::mode_identifier(mode) << " " << seed;
        }
    }
}

TEST(ReceiveFrontEnd, AFixedSelectionGuessesOnlyItsMode) {
    const std::vector<float> martin = picture_audio(SstvMode::Martin1, 11025, 12);
    // The same Martin 1 audio serves all three cases, so only the selection decides: fixed to
    // another mode or to headers alone it stays silent, fixed to Martin 1 it is recognised.
    for (const auto& [selection, detected] : {std::pair{ModeSelection::fixed(SstvMode::Pd120), false},
                                              std::pair{ModeSelection::vis_only(), false},
                                              std::pair{ModeSelection::fixed(SstvMode::Martin1), true}}) {
        ReceiveFrontEnd front_end = front_end_at(11025);
        front_end.set_mode_selection(selection);
        EXPECT_EQ(run(front_end, martin).detections.size(), detected ? 1u : 0u) << int(selection.byte());
    }
}

// The AFC reads the zero crossings while the sync strength is high, which trails the pulse by the
// detectors' smoothing: PD's 20 ms pulses leave plenty inside, and the offset settles within a few
// hertz once fifteen pulses have been taken.
TEST(ReceiveFrontEnd, TheAfcFollowsAMistunedPicture) {
    const std::uint32_t rate = 11025;
    // Thirty line periods bring about twice the fifteen pulses the offset needs to settle.
    const std::vector<float> clean = picture_audio(SstvMode::Pd120, rate, 30);
    for (const double offset : {-40.0, 40.0}) {
        const std::vector<float> audio = sstv::test::shift_frequency(clean, rate, offset);
        ReceiveFrontEnd front_end = front_end_at(rate);
        front_end.set_mode_selection(ModeSelection::automatic());
        const FeedResult result = run(front_end, audio);
        ASSERT_EQ(result.detections.size(), 1u) << offset;
        EXPECT_NEAR(front_end.afc_offset(), offset, 5.0) << offset;
        // The detectors moved with it.
        for (std::size_t i = 0; i < TONE_BANK.size(); ++i) {
            // The comparison is exact, so a detector's frequency has to be computed from its
            // nominal centre plus the whole offset. Moving it by each small change in turn would
            // gather rounding errors and fail here.
            EXPECT_EQ(front_end.tone_bank().detector(i).resonator().frequency(),
                      TONE_BANK[i].centre_hz + front_end.afc_offset());
        }
    }
}

// The front end works in stretches and runs its tone detectors ahead, going back when the AFC
// retunes them: how the capture is cut into blocks must not change a single value.
TEST(ReceiveFrontEnd, TheBlockSizeChangesNothing) {
    const std::uint32_t rate = 11025;
    // The shift of 30 Hz is there to make the AFC retune the detectors during the picture, the
    // case in which work done ahead must be undone.
    const std::vector<float> audio =
        sstv::test::shift_frequency(picture_audio(SstvMode::Pd120, rate, 12), rate, 30.0);
    struct Collected {
        std::vector<float> frequency;
        std::vector<float> sync;
        std::vector<std::uint64_t> starts;
    };
    auto collect = [&](std::size_t block) {
        ReceiveFrontEnd front_end = front_end_at(rate);
        front_end.set_mode_selection(ModeSelection::automatic());
        Collected collected;
        for (std::size_t at = 0; at < audio.size(); at += block) {
            auto out =
                front_end.process_block(std::span(audio).subspan(at, std::min(block, audio.size() - at)));
            EXPECT_TRUE(out.has_value());
            if (!out) {
                break;
            }
            if (out->event) {
                // first_sample counts from the start of the stream, so starts can be compared
                // between runs with different cuts.
                collected.starts.push_back(out->first_sample);
            }
            collected.frequency.insert(collected.frequency.end(), out->frequency.begin(),
                                       out->frequency.end());
            collected.sync.insert(collected.sync.end(), out->sync.begin(), out->sync.end());
        }
        // Without a retune the runs could agree and still prove nothing about going back within a
        // stretch.
        EXPECT_NE(front_end.afc_offset(), 0.0) << "the AFC retuned the detectors";
        return collected;
    };
    const Collected whole = collect(audio.size());
    ASSERT_EQ(whole.starts.size(), 1u);
    // A stretch holds 256 samples: a block of 1 gives the shortest stretch possible, 255 never
    // fills one, 257 needs a second one, and 4,096 spans sixteen.
    for (const std::size_t block : {1u, 255u, 257u, 4096u}) {
        const Collected cut = collect(block);
        EXPECT_EQ(cut.starts, whole.starts) << block;
        EXPECT_EQ(cut.frequency, whole.frequency) << block;
        EXPECT_EQ(cut.sync, whole.sync) << block;
    }
}

// The frame's tones as the encoder keys them, in silence.
std::vector<float> fsk_audio(const fskid::FskIdFrame& frame, double rate) {
    std::vector<TestTone> tones{{0.0, 0.3}};
    for (std::uint16_t step = 0; step < frame.tone_count(); ++step) {
        const fskid::FskTone tone = frame.tone_at(step);
        tones.push_back(
            {static_cast<double>(tone.frequency_hz), static_cast<double>(tone.duration_ps) * 1e-12});
    }
    // The closing 0.3 s lets the decoder finish the last symbol, which needs samples beyond the
    // frame's final tone.
    tones.push_back({0.0, 0.3});
    return sstv::test::tones_audio(tones, rate);
}

TEST(ReceiveFrontEnd, ReceivesFskIds) {
    struct Case {
        const char* call;
        std::optional<std::string> extension;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {"JA1ABC", std::nullopt, 8000}, {"DL0ABC/MM-123456", std::nullopt, 48000},
        {"W1AW", "007", 11025},         {"W1AW", "1234", 44100},
        {"JA1ABC", "QTH123456", 48000},
    };
    for (const Case& c : cases) {
        // Both branches must have the same optional type; the empty one makes the encoder leave
        // the extension out.
        const auto extension = c.extension ? fskid::FskIdExtension::from_text(*c.extension)
                                           : std::optional<fskid::FskIdExtension>();
        const fskid::FskIdFrame frame =
            fskid::encode_fskid_frame(*fskid::FskIdValue::parse(c.call), extension);
        ReceiveFrontEnd front_end = front_end_at(c.rate);
        std::vector<float> audio = fsk_audio(frame, c.rate);
        sstv::test::add_white_noise(audio, c.rate, 10.0);
        const FeedResult result = run(front_end, audio);
        // Whole vectors are compared, so an ID received twice fails just like one that was missed
        // or misread.
        EXPECT_EQ(result.call_signs, std::vector<std::string>{c.call}) << c.call << " at " << c.rate;
        EXPECT_EQ(result.extensions,
                  c.extension ? std::vector<std::string>{*c.extension} : std::vector<std::string>{})
            << c.call << " at " << c.rate;
        // The keyed tones must not pass for a VIS header either.
        EXPECT_TRUE(result.detections.empty());
    }
}

TEST(ReceiveFrontEnd, ReceivesTheFskIdAfterAPicture) {
    const SstvMode mode = SstvMode::Robot36;
    // No length limit is given, unlike in the header tests, so the audio runs through the whole
    // picture to the ID behind it. The ID must be read while picture samples are still being
    // collected.
    const std::vector<float> audio = sstv::test::transmission_audio(
        mode, sstv::test::picture_for(mode, sstv::test::pattern), 11025, sstv::test::ja1abc());
    ReceiveFrontEnd front_end = front_end_at(11025);
    const FeedResult result = run(front_end, audio);
    ASSERT_EQ(result.detections.size(), 1u);
    EXPECT_EQ(result.call_signs, std::vector<std::string>{"JA1ABC"});
    // Collection goes on to the end: the tail belongs to the picture for the slant rebuild.
    EXPECT_EQ(result.detections[0].first_sample + result.collected, audio.size());
}

}  // namespace
}  // namespace tessaron::rx
