/*
 * Checks the rate and buffer size choices on plain values, then opens whole playback streams
 * against a fake host. The fixture offers one stereo 16-bit sink with a 44.1 kHz default and a
 * range that includes 48 kHz; some tests change that sink before they open it. The fake host keeps
 * a record of the streams built, through which a test reads their settings, asks for output or
 * reports a fault.
 */
#include "audio/open_playback.hpp"

#include "audio/testing/fake_host.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::audio {
namespace {

using host::BufferSizeRange;
using host::SampleFormat;
using host::StreamConfig;
using host::SupportedStreamConfigRange;

const StreamConfig CD_STEREO{2, 44'100, SampleFormat::I16};

SupportedStreamConfigRange range(std::uint16_t channels, std::uint32_t min_rate, std::uint32_t max_rate,
                                 SampleFormat format, std::optional<BufferSizeRange> buffer = std::nullopt) {
    return {channels, min_rate, max_rate, buffer, format};
}

// The default is 44.1 kHz, so a result of 48 kHz shows that a range was accepted. The other ranges
// fail by one property each: the format, the channel count, or a lowest rate of 88.2 kHz. With no
// ranges the default stays.
TEST(ChooseOutputRate, TakesFortyEightKilohertzOnlyFromARangeWithTheDefaultsChannelsAndFormat) {
    const std::vector<SupportedStreamConfigRange> matching{range(2, 8'000, 96'000, SampleFormat::I16)};
    EXPECT_EQ(choose_rate(host::Direction::Output, CD_STEREO, matching), 48'000u);
    const std::vector<SupportedStreamConfigRange> float_only{range(2, 8'000, 96'000, SampleFormat::F32)};
    EXPECT_EQ(choose_rate(host::Direction::Output, CD_STEREO, float_only), 44'100u);
    const std::vector<SupportedStreamConfigRange> mono_only{range(1, 8'000, 96'000, SampleFormat::I16)};
    EXPECT_EQ(choose_rate(host::Direction::Output, CD_STEREO, mono_only), 44'100u);
    const std::vector<SupportedStreamConfigRange> too_high{range(2, 88'200, 96'000, SampleFormat::I16)};
    EXPECT_EQ(choose_rate(host::Direction::Output, CD_STEREO, too_high), 44'100u);
    EXPECT_EQ(choose_rate(host::Direction::Output, CD_STEREO, {}), 44'100u);
}

TEST(ChooseOutputBufferFrames, FortyMillisecondsClampedIntoTheFirstMatchingRange) {
    struct Case {
        std::uint32_t rate;
        std::optional<BufferSizeRange> buffer;
        std::optional<std::uint32_t> frames;
    };
    // At 48,000 Hz, 40 ms are 1,920 frames: kept within 256 to 4,096, raised to 2,048 or cut to
    // 1,024 by the other limits. Reversed limits or an upper limit of 0 give no size. 24 Hz comes
    // to 0.96 of a frame, and the result must still be 1, not 0.
    const Case cases[] = {
        {48'000, BufferSizeRange{256, 4'096}, 1'920},        {48'000, BufferSizeRange{2'048, 8'192}, 2'048},
        {48'000, BufferSizeRange{64, 1'024}, 1'024},         {48'000, std::nullopt, std::nullopt},
        {48'000, BufferSizeRange{4'096, 256}, std::nullopt}, {48'000, BufferSizeRange{0, 0}, std::nullopt},
        {6'000, BufferSizeRange{1, 100'000}, 240},           {24, BufferSizeRange{0, 100}, 1},
    };
    const StreamConfig config{2, 48'000, SampleFormat::I16};
    for (const Case& c : cases) {
        const std::vector<SupportedStreamConfigRange> ranges{
            range(2, 1, 96'000, SampleFormat::I16, c.buffer)};
        EXPECT_EQ(choose_output_buffer_frames(config, c.rate, ranges), c.frames) << c.rate;
    }
    // Only the first range that matches counts, even when a later one would give a size.
    const std::vector<SupportedStreamConfigRange> ranges{
        range(2, 1, 22'050, SampleFormat::I16, BufferSizeRange{1, 10}),
        range(2, 1, 96'000, SampleFormat::F32, BufferSizeRange{1, 10}),
        range(2, 1, 96'000, SampleFormat::I16),
        range(2, 1, 96'000, SampleFormat::I16, BufferSizeRange{1, 10})};
    // The first range stops at 22,050 Hz and the second is float, so the third is the match. It
    // has no buffer limits, and the fourth, which would give 10, must not be consulted.
    EXPECT_EQ(choose_output_buffer_frames(config, 48'000, ranges), std::nullopt);
}

struct OpenPlaybackTest : testing::Test {
    OpenPlaybackTest() {
        host::FakeDeviceSpec sink;
        sink.id = "sink.usb";
        sink.name = "USB Audio";
        sink.output = {true, CD_STEREO,
                       std::vector{range(2, 8'000, 96'000, SampleFormat::I16, BufferSizeRange{256, 4'096})}};
        host.state().devices.push_back(sink);
    }

    // Refers to the host's stored copy, so a change made through it is what the next open sees.
    host::FakeDeviceSpec& sink() { return host.state().devices.front(); }

    host::FakeHost host;
    const AudioDevice device{"USB Audio", "sink.usb", host::HostKind::PulseAudio};
};

TEST_F(OpenPlaybackTest, BuildsAStoppedStreamAtTheChosenRateAndBufferSize) {
    auto opened = open_playback(host, device);
    ASSERT_TRUE(opened) << to_string(opened.error());
    EXPECT_EQ(opened->stream.sample_rate(), 48'000u);
    EXPECT_EQ(opened->stream.channels(), 2u);
    EXPECT_EQ(opened->writer.sample_rate(), 48'000u);
    // The same object, not an equal copy: `active`, set through the stream below, has to reach the
    // callback.
    EXPECT_EQ(&opened->writer.state(), &opened->stream.state());
    ASSERT_EQ(host.state().streams.size(), 1u);
    const auto& control = *host.state().streams.front();
    EXPECT_EQ(control.settings, (host::StreamSettings{2, 48'000, 1'920, SampleFormat::I16}));
    EXPECT_FALSE(control.playing);

    // The writer feeds the stream's callback once playback is active.
    const std::vector<float> tone{0.5f, -0.5f};
    ASSERT_EQ(opened->writer.push(tone), 2u);
    opened->stream.state().active = true;
    // Two mono samples fill two stereo frames, each repeated on both channels: 0.5 times 32,768 is
    // 16,384. The buffer starts at 1 so that an unwritten sample would show.
    std::vector<std::int16_t> out(4, 1);
    host.state().streams.front()->request_output(host::OutputData{SampleFormat::I16, out.data(), out.size()});
    EXPECT_EQ(out, (std::vector<std::int16_t>{16384, 16384, -16384, -16384}));
}

TEST_F(OpenPlaybackTest, ErrorsOfTheCallbackGoToTheStreamsOwnSlotUnderTheDeviceLabel) {
    auto opened = open_playback(host, device);
    ASSERT_TRUE(opened);
    // Goes through the error callback given at the build; the label in the event comes from the
    // reporter made while opening.
    host.state().streams.front()->report(
        host::StreamFault{host::StreamFaultKind::DeviceNotAvailable, std::nullopt});
    const auto event = take_device_lost(opened->stream.device_lost());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->label, "USB Audio");
    EXPECT_EQ(event->kind, DeviceLostKind::Disconnected);
}

TEST_F(OpenPlaybackTest, UsesTheLayersDefaultBufferWhenTheRangesCannotBeListed) {
    // Without ranges nothing confirms 48 kHz, so the stream opens at its default rate.
    sink().output.ranges = std::unexpected(host::HostError{});
    auto opened = open_playback(host, device);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->stream.sample_rate(), 44'100u);
    EXPECT_EQ(host.state().streams.front()->settings.buffer_frames, std::nullopt);
}

TEST_F(OpenPlaybackTest, FailuresNameTheDeviceByItsLabel) {
    const AudioDevice gone{"Gone", "sink.gone", host::HostKind::PulseAudio};
    EXPECT_EQ(open_playback(host, gone).error(), AudioError::no_device("Gone"));
    // Label and id match the sink; the host kind alone makes the device not found.
    const AudioDevice other_host{"USB Audio", "sink.usb", host::HostKind::Alsa};
    EXPECT_EQ(open_playback(host, other_host).error(), AudioError::no_device("USB Audio"));

    sink().output.default_config = std::unexpected(host::HostError{host::StreamFaultKind::Other, "busy"});
    EXPECT_EQ(open_playback(host, device).error(), AudioError::no_usable_config("USB Audio"));
    EXPECT_TRUE(host.state().streams.empty());
}

TEST_F(OpenPlaybackTest, RefusesRatesBelowSixKilohertzNoChannelsAndUnconvertedFormats) {
    struct Case {
        StreamConfig config;
        bool opens;
    };
    // The sink's range covers stereo I16 only, so the mono rows keep their default rate and show
    // the limit: 5,999 Hz fails, 6,000 Hz passes. U16, I32 and F32 open at their own 48 kHz
    // without a matching range.
    const Case cases[] = {
        {{2, 5'999, SampleFormat::U8}, false},
        {{2, 5'999, SampleFormat::I16}, true},  // the range's 48 kHz rescues it
        {{1, 5'999, SampleFormat::I16}, false},
        {{1, 6'000, SampleFormat::I16}, true},
        {{0, 48'000, SampleFormat::I16}, false},
        {{2, 48'000, SampleFormat::F64}, false},
        {{2, 48'000, SampleFormat::U16}, true},
        {{2, 48'000, SampleFormat::I32}, true},
        {{2, 48'000, SampleFormat::F32}, true},
    };
    for (const Case& c : cases) {
        sink().output.default_config = c.config;
        const auto opened = open_playback(host, device);
        EXPECT_EQ(opened.has_value(), c.opens) << c.config.channels << " " << c.config.sample_rate;
        if (!opened) {
            EXPECT_EQ(opened.error(), AudioError::no_usable_config("USB Audio"));
        }
    }
}

TEST_F(OpenPlaybackTest, ABuildTheLayerRefusesIsABackendFailure) {
    // The fault carries no message, so the expected text is the DeviceBusy sentence that to_string
    // falls back on.
    sink().build_error = host::HostError{host::StreamFaultKind::DeviceBusy, std::nullopt};
    EXPECT_EQ(
        open_playback(host, device).error(),
        AudioError::backend("The requested device is temporarily busy. Another application or stream may be "
                            "using it."));
}

}  // namespace
}  // namespace tessaron::audio
