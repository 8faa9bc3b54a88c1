#include "sstv_rx/session/look_back.hpp"

#include "sstv/image/raster.hpp"
#include "sstv/tx/budget.hpp"
#include "sstv/tx/header.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "sstv_rx/testing/picture_quality.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr std::uint32_t RATE = 48'000;

std::vector<float> counting(std::size_t count, float from) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), from);
    return values;
}

// Martin 2's line groups: LookBack::GROUPS of them make the look back for that mode.
std::size_t martin2_samples() {
    return static_cast<std::size_t>(LookBack::GROUPS * sstv::mode_spec(SstvMode::Martin2).line_period_ps *
                                    RATE / 1'000'000'000'000);
}

TEST(LookBack, HandsOutTheNewestGroupsOfTheGuessedModeInOrder) {
    LookBack look_back(RATE);
    const std::size_t want = martin2_samples();
    const std::vector<float> values = counting(3 * want, 0.0f);
    // Blocks of capture size, each following the last.
    for (std::size_t at = 0; at < values.size(); at += 4096) {
        const std::size_t count = std::min<std::size_t>(4096, values.size() - at);
        const std::span<const float> part = std::span(values).subspan(at, count);
        look_back.append({part, part, 1000 + at});
    }
    const DemodulatedBlock recent = look_back.recent(SstvMode::Martin2);
    ASSERT_NEAR(static_cast<double>(recent.frequency.size()), static_cast<double>(want), 1.0);
    EXPECT_EQ(recent.first_sample + recent.frequency.size(), 1000 + values.size());
    EXPECT_EQ(recent.frequency.front(), static_cast<float>(recent.first_sample - 1000));
    EXPECT_EQ(recent.sync.back(), values.back());
}

TEST(LookBack, AGapStartsItAfreshAndAShortOneIsHandedOutWhole) {
    LookBack look_back(RATE);
    const std::vector<float> first = counting(500, 0.0f);
    const std::vector<float> second = counting(300, 7.0f);
    look_back.append({first, first, 0});
    look_back.append({second, second, 900});  // not 500: samples went missing
    const DemodulatedBlock recent = look_back.recent(SstvMode::Pd120);
    EXPECT_EQ(recent.first_sample, 900u);
    ASSERT_EQ(recent.frequency.size(), 300u);
    EXPECT_EQ(recent.frequency.front(), 7.0f);
    look_back.clear();
    EXPECT_TRUE(look_back.recent(SstvMode::Pd120).frequency.empty());
}

// The first picture the session hands out of `audio`, against `sent`, allowing no row shift.
testing::AlignedPsnr received(const std::vector<float>& audio, const sstv::RgbPicture& sent) {
    AudioTimeSettings settings;
    settings.rate = RATE;
    settings.receive.mode = ModeSelection::automatic();
    settings.receive.slant = true;
    settings.live_rasters = LiveRasters::Omitted;
    const testing::ReceptionRecord record = testing::record_reception(audio, settings);
    if (record.pictures.empty()) {
        return {};
    }
    return testing::aligned_rgba_psnr(sent, record.pictures.front().picture.picture, 2, 0);
}

class NoVisHeader : public ::testing::TestWithParam<SstvMode> {};

// A picture joined after its header is recognised from its sync pulses some line groups in; the
// groups that led to the guess are decoded too, in their own rows.
TEST_P(NoVisHeader, APictureJoinedAfterItsHeaderDecodesLikeItsTwinWithOne) {
    const SstvMode mode = GetParam();
    const sstv::RgbPicture sent = test::scene(mode);
    std::vector<float> audio = sstv::test::transmission_audio(mode, sent, RATE);
    audio.resize(audio.size() + 20 * RATE, 0.0f);
    const testing::AlignedPsnr with_header = received(audio, sent);
    audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(sstv::sample_position(
                                                   sstv::PREAMBLE_PS + sstv::VIS_HEADER_PS, RATE)));
    const testing::AlignedPsnr without = received(audio, sent);
    // Without the look back the rows came some line groups high: some 20 dB.
    EXPECT_GT(with_header.db, 40.0);
    EXPECT_GT(without.db, std::min(with_header.db - 5.0, 40.0))
        << "with its header " << with_header.db << " dB";
}

// A fade takes the header and every fifth sync pulse of the first 40 line groups, and picture
// content that the detectors take for a sync tone stands in the middle of those groups: the pulses
// spell a mode only some forty groups in, and the picture still starts at its first row.
TEST(LookBack, APictureRecognisedFortyGroupsInStartsAtItsFirstRow) {
    const SstvMode mode = SstvMode::Martin2;
    const std::optional<sstv::RxRasterProfile> profile = sstv::rx_raster_profile(mode);
    ASSERT_TRUE(profile.has_value());
    const sstv::RgbPicture sent = test::scene(mode);
    std::vector<float> audio = sstv::test::transmission_audio(mode, sent, RATE);
    audio.resize(audio.size() + 20 * RATE, 0.0f);
    const std::uint64_t picture_ps = sstv::PREAMBLE_PS + sstv::VIS_HEADER_PS;
    std::fill_n(audio.begin(), sstv::sample_position(picture_ps, RATE), 0.0f);
    const auto at = [&](std::uint64_t ps) {
        return audio.begin() + static_cast<std::ptrdiff_t>(sstv::sample_position(ps, RATE));
    };
    for (std::uint64_t group = 4; group < 40; group += 5) {
        const std::uint64_t begins = picture_ps + group * profile->line_period_ps;
        const std::uint64_t centre = begins + profile->sync_centre;
        std::fill(at(centre - profile->sync_length), at(centre + profile->sync_length), 0.0f);
        const auto burst = at(begins + profile->line_period_ps / 2);
        const auto burst_end = at(begins + profile->line_period_ps / 2 + profile->sync_length);
        for (auto it = burst; it != burst_end; ++it) {
            const auto k = static_cast<double>(it - burst);
            *it = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1200.0 * k / RATE));
        }
    }
    // Looking back nine groups, the rows came groups high: 24 dB.
    EXPECT_GT(received(audio, sent).db, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, NoVisHeader, ::testing::Values(SstvMode::Pd50, SstvMode::Martin2),
                         [](const ::testing::TestParamInfo<SstvMode>& case_info) {
                             return std::string(sstv::mode_identifier(case_info.param));
                         });

}  // namespace
}  // namespace tessaron::rx
