/*
 * Drives the capture path from the device callback to the block reader with no sound device
 * involved. Samples enter through the callback or push_capture_samples, wait in the ring and leave
 * through read_capture_block, while the count of lost samples travels beside the ring in the
 * shared state. The cases pin down the conversion to mono floats, the accounting of loss and the
 * running index of each block. Deliveries and reads share one thread, so a delivery is complete
 * before the next read.
 */
#include "audio/capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessaron::audio {
namespace {

// The capture path with the callback for T, as a stream of `channels` channels would drive it.
struct CaptureRig {
    // The state pointer is copied while the writer still holds it, since the body then moves the
    // writer into the callback. Members initialise in declaration order, so path must stay
    // declared before state.
    explicit CaptureRig(std::uint16_t channels, host::SampleFormat format = host::SampleFormat::F32)
        : path(new_capture_path(channels)), state(path.writer.state) {
        auto made = capture_callback(format, std::move(path.writer));
        callback = std::move(*made);
    }

    template <class T>
    void deliver(const std::vector<T>& samples) {
        // The tag sent with the data follows T, but the conversion was chosen in the constructor,
        // so a test has to name matching types in both places.
        callback(host::InputData{host::SampleFormatOf<T>::value, samples.data(), samples.size()});
    }

    std::vector<float> drain() {
        std::vector<float> all;
        std::array<float, CAPTURE_BLOCK_SAMPLES> buffer{};
        while (true) {
            const CaptureBlock block = read_capture_block(path.reader, buffer);
            if (block.count == 0) {
                return all;
            }
            // Only the first block.count values are new; the rest of the buffer may still hold
            // samples of an earlier block.
            all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(block.count));
        }
    }

    CapturePath path;
    std::shared_ptr<CaptureState> state;
    host::InputDataCallback callback;
};

TEST(PushCaptureSamples, ConvertsChannelZeroInChunksOf1024) {
    auto [ring_writer, ring_reader] = new_sample_ring();
    std::array<float, CAPTURE_CHUNK_SAMPLES> scratch{};
    std::atomic<std::uint64_t> overrun{0};
    std::vector<float> mono(3000);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = static_cast<float>(i);
    }
    push_capture_samples(std::span<const float>(mono), 1, std::span(scratch), ring_writer, overrun);
    EXPECT_EQ(ring_reader.queued(), 3000u);
    // The last chunk held 952 samples: the scratch buffer's tail still has the second chunk's.
    EXPECT_EQ(scratch[951], 2999.0f);
    // The second chunk held samples 1024 to 2047, so its place 952 is sample 1024 + 952 = 1976.
    EXPECT_EQ(scratch[952], 1976.0f);
    EXPECT_EQ(overrun.load(), 0u);
}

TEST(PushCaptureSamples, IgnoresStreamsWithoutChannelsAndBuffersShorterThanOneFrame) {
    CaptureRig no_channels(0);
    // Zero channels give no frame to take a sample from, so the input is neither stored nor
    // counted as lost.
    no_channels.deliver(std::vector<float>{0.1f, 0.2f});
    EXPECT_TRUE(no_channels.drain().empty());
    EXPECT_EQ(no_channels.state->overrun.load(), 0u);

    CaptureRig four_channels(4);
    // Three samples do not fill a frame of four, so even the channel zero sample at the front is
    // not kept.
    four_channels.deliver(std::vector<float>{0.1f, 0.2f, 0.3f});
    EXPECT_TRUE(four_channels.drain().empty());
}

TEST(PushCaptureSamples, KeepsChannelZeroOfWholeFramesOnly) {
    CaptureRig stereo(2);
    // Five samples are two frames and a lone 0.5, which is dropped although it would belong to
    // channel zero.
    stereo.deliver(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    EXPECT_EQ(stereo.drain(), (std::vector<float>{0.1f, 0.3f}));
}

TEST(PushCaptureSamples, FullRingCostsExactlyTheSamplesThatDidNotFit) {
    CaptureRig mono(1);
    mono.deliver(std::vector<float>(47'000, 0.25f));
    mono.deliver(std::vector<float>(2'048, 0.5f));
    // First chunk: 1,000 stored and 24 lost; second chunk: all 1,024 lost.
    EXPECT_EQ(mono.state->overrun.load(), 1'048u);
    const std::vector<float> kept = mono.drain();
    // The first delivery left 1,000 places free, so 47,000 + 1,000 samples fill the ring and the
    // newest one kept comes from the second delivery.
    ASSERT_EQ(kept.size(), SAMPLE_RING_CAPACITY);
    EXPECT_EQ(kept.back(), 0.5f);
}

TEST(CaptureCallback, ConvertsEveryIntegerFormatAndPassesNan) {
    CaptureRig unsigned16(1, host::SampleFormat::U16);
    // Unsigned samples are centred on 32768, so 65535 maps to 32767/32768 and full positive scale
    // is never quite reached.
    unsigned16.deliver(std::vector<std::uint16_t>{0, 32768, 65535});
    EXPECT_EQ(unsigned16.drain(), (std::vector<float>{-1.0f, 0.0f, 32767.0f / 32768.0f}));

    CaptureRig signed16(1, host::SampleFormat::I16);
    signed16.deliver(std::vector<std::int16_t>{-32768, 0});
    EXPECT_EQ(signed16.drain(), (std::vector<float>{-1.0f, 0.0f}));

    CaptureRig signed32(2, host::SampleFormat::I32);
    // The fives are channel one and must vanish. Floats just below 2^31 lie 128 apart: 2^31 - 1
    // rounds up to 2^31 and gives 1.0, while 2^31 - 65 rounds to 2^31 - 128 and gives 1 - 2^-24.
    signed32.deliver(std::vector<std::int32_t>{2'147'483'647, 5, 2'147'483'583, 5, -2'147'483'647 - 1, 5});
    EXPECT_EQ(signed32.drain(), (std::vector<float>{1.0f, 1.0f - 0x1p-24f, -1.0f}));

    CaptureRig floats(1, host::SampleFormat::F32);
    floats.deliver(std::vector<float>{std::numeric_limits<float>::quiet_NaN()});
    const std::vector<float> got = floats.drain();
    ASSERT_EQ(got.size(), 1u);
    // NaN compares unequal even to itself, so the vector comparison used above would fail here.
    EXPECT_TRUE(std::isnan(got[0]));
}

TEST(CaptureCallback, RefusesFormatsWithoutConversion) {
    CapturePath path = new_capture_path(1);
    EXPECT_FALSE(capture_callback(host::SampleFormat::U8, std::move(path.writer)));
}

TEST(ReadCaptureBlock, SplitsQueuedSamplesIntoBlocksWithRunningIndices) {
    CaptureRig mono(1);
    mono.deliver(std::vector<float>(10'000, 0.1f));
    std::array<float, CAPTURE_BLOCK_SAMPLES> buffer{};
    // Each entry is first index, sample count and samples lost. The 10,000 samples split into 4096
    // + 4096 + 1808, and the empty fourth block still carries the index where the next sample will
    // go.
    const CaptureBlock expected[] = {{0, 4096, 0}, {4096, 4096, 0}, {8192, 1808, 0}, {10'000, 0, 0}};
    for (const CaptureBlock& block : expected) {
        EXPECT_EQ(read_capture_block(mono.path.reader, buffer), block);
    }
}

TEST(ReadCaptureBlock, PlacesLostSamplesBeforeTheBlockThatReportsThem) {
    CaptureRig mono(1);
    mono.path.reader.next_index = 20'000;
    mono.state->overrun = 1'048;
    mono.deliver(std::vector<float>(500, 0.1f));
    std::array<float, CAPTURE_BLOCK_SAMPLES> buffer{};
    // The block starts at 20,000 + 1,048 = 21,048, and its 500 samples take the next index to
    // 21,548.
    EXPECT_EQ(read_capture_block(mono.path.reader, buffer), (CaptureBlock{21'048, 500, 1'048}));
    EXPECT_EQ(mono.path.reader.next_index, 21'548u);

    // Loss with nothing queued still moves the timeline on.
    mono.state->overrun += 7;
    // Only the 7 new losses are reported, not 1,055, because the earlier 1,048 were already
    // accounted for.
    EXPECT_EQ(read_capture_block(mono.path.reader, buffer), (CaptureBlock{21'555, 0, 7}));
    EXPECT_EQ(mono.path.reader.next_index, 21'555u);
}

TEST(CaptureCallback, AHoleCountsItsFramesAsLostBetweenTheSamplesAroundIt) {
    CaptureRig stereo(2, host::SampleFormat::I16);
    stereo.deliver(std::vector<std::int16_t>(200, 0));                             // 100 frames
    // The hole has a length but no data: 60 samples over two channels are 30 frames.
    stereo.callback(host::InputData{host::SampleFormat::I16, nullptr, 60, true});  // 30 frames lost
    stereo.deliver(std::vector<std::int16_t>(20, 0));
    std::array<float, CAPTURE_BLOCK_SAMPLES> buffer{};
    // The ring cannot tell where the hole was; the loss is placed before the next block.
    EXPECT_EQ(read_capture_block(stereo.path.reader, buffer), (CaptureBlock{30, 110, 30}));
    EXPECT_EQ(stereo.path.reader.next_index, 140u);
}

}  // namespace
}  // namespace tessaron::audio
