/*
 * Drives fill_playback_buffer against a real sample ring and checks the samples it writes, what
 * stays queued and the played and underrun counters. A rig queues samples, sets the flags and asks
 * for a buffer prefilled with a stale value, so a slot the callback skipped shows up in the
 * comparison. Further tests check what dropping the writer and the stream does to the shared
 * state. The stream test goes through playback_callback and a fake host, where the start, a data
 * request and the release of the device stream can be observed.
 */
#include "audio/playback.hpp"

#include "audio/testing/fake_host.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessaron::audio {
namespace {

// The state starts with every flag unset, so a test must set `active` before fill gives anything
// but silence. The ring ends are optionals because they are assigned only after new_sample_ring
// has made the pair.
struct PlaybackRig {
    PlaybackRig() {
        auto sides = new_sample_ring();
        writer = std::move(sides.writer);
        reader = std::move(sides.reader);
    }

    // The whole count must fit, so at most SAMPLE_RING_CAPACITY samples on an empty ring. A failed
    // assertion leaves only this helper, not the test that called it.
    void queue(std::size_t count, float value) {
        const std::vector<float> samples(count, value);
        ASSERT_EQ(writer->push(samples), count);
    }

    // `samples` counts buffer slots, not frames: 200 slots with 2 channels ask for 100 frames.
    // `stale` must differ from every expected value, or a skipped slot goes unnoticed.
    template <class T>
    std::vector<T> fill(std::size_t samples, unsigned channels, T stale) {
        std::vector<T> out(samples, stale);
        fill_playback_buffer(std::span<T>(out), channels, *reader, state);
        return out;
    }

    std::optional<SampleRingWriter> writer;
    std::optional<SampleRingReader> reader;
    PlaybackState state;
};

TEST(FillPlaybackBuffer, PlaysSilenceAndTakesNothingBeforeActive) {
    PlaybackRig rig;
    rig.queue(SAMPLE_RING_CAPACITY, 0.5f);
    EXPECT_EQ(rig.fill<std::uint16_t>(6, 2, 7), std::vector<std::uint16_t>(6, 0x8000));
    EXPECT_EQ(rig.fill<float>(6, 2, 7.0f), std::vector<float>(6, 0.0f));
    // The callback returns before it touches the ring, so what was queued ahead of the start is
    // kept in full.
    EXPECT_EQ(rig.reader->queued(), SAMPLE_RING_CAPACITY);
    EXPECT_EQ(rig.state.played.load(), 0u);
    EXPECT_EQ(rig.state.underrun.load(), 0u);
}

TEST(FillPlaybackBuffer, WritesEachSampleToEveryChannelAndCountsTheShortfall) {
    PlaybackRig rig;
    rig.state.active = true;
    rig.queue(30, 0.5f);
    // The 100 frames are popped in chunks of 64 and 36: the first gets all 30 samples, the second
    // none. That leaves 100 - 30 = 70 frames short.
    const std::vector<std::int16_t> out = rig.fill<std::int16_t>(200, 2, 99);
    for (std::size_t frame = 0; frame < 100; ++frame) {
        // 0.5 * 32768 = 16384.
        const std::int16_t expected = frame < 30 ? 16384 : 0;
        EXPECT_EQ(out[2 * frame], expected) << frame;
        EXPECT_EQ(out[2 * frame + 1], expected) << frame;
    }
    EXPECT_EQ(rig.state.played.load(), 30u);
    EXPECT_EQ(rig.state.underrun.load(), 70u);
}

TEST(FillPlaybackBuffer, ShortfallIsNoUnderrunOnceTheWriterOrTheStreamIsClosed) {
    // Each pass sets exactly one of the two flags, which shows that either alone keeps the 70
    // missing frames out of the underrun count.
    for (const bool writer_closed : {true, false}) {
        PlaybackRig rig;
        rig.state.active = true;
        rig.state.writer_closed = writer_closed;
        rig.state.closed = !writer_closed;
        rig.queue(30, 0.5f);
        rig.fill<float>(200, 2, 9.0f);
        EXPECT_EQ(rig.state.played.load(), 30u);
        EXPECT_EQ(rig.state.underrun.load(), 0u);
    }
}

TEST(FillPlaybackBuffer, SpansManyChunksInOrder) {
    PlaybackRig rig;
    rig.state.active = true;
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<float>(i);
    }
    ASSERT_EQ(rig.writer->push(ramp), ramp.size());
    // One channel of floats is popped straight into the buffer in one go, and values above 1 pass
    // unchanged, so the ramp must come back exactly.
    const std::vector<float> out = rig.fill<float>(1000, 1, -1.0f);
    EXPECT_EQ(out, ramp);
    EXPECT_EQ(rig.state.played.load(), 1000u);
    EXPECT_EQ(rig.state.underrun.load(), 0u);
}

// Memory the callback does not fill from the ring would carry stale samples to the transmitter.
TEST(FillPlaybackBuffer, LeavesNoSampleUnwritten) {
    PlaybackRig rig;
    rig.state.active = true;
    rig.queue(10, 1.0f);
    // Without channels there are no frames to fill: the whole buffer gets silence and the ring is
    // left alone.
    EXPECT_EQ(rig.fill<std::int32_t>(4, 0, 5), std::vector<std::int32_t>(4, 0));
    // Two slots cannot hold one frame of three channels, so this is silence too, and no shortfall
    // is counted.
    EXPECT_EQ(rig.fill<std::uint16_t>(2, 3, 5), std::vector<std::uint16_t>(2, 0x8000));
    // 5 / 2 gives 2 whole frames, which take 2 samples; the fifth slot is a partial frame and gets
    // silence. 1.0 saturates at the largest 32-bit value.
    EXPECT_EQ(rig.fill<std::int32_t>(5, 2, 5),
              (std::vector<std::int32_t>{2'147'483'647, 2'147'483'647, 2'147'483'647, 2'147'483'647, 0}));
    EXPECT_EQ(rig.state.played.load(), 2u);
    EXPECT_EQ(rig.state.underrun.load(), 0u);
}

TEST(PlaybackWriter, DroppingItClosesTheWriterSideOnce) {
    auto state = std::make_shared<PlaybackState>();
    auto [ring_writer, ring_reader] = new_sample_ring();
    std::optional<PlaybackWriter> writer(std::in_place, std::move(ring_writer), state, 48'000);
    EXPECT_EQ(writer->sample_rate(), 48'000u);
    const std::vector<float> samples(5, 0.25f);
    EXPECT_EQ(writer->push(samples), 5u);
    EXPECT_EQ(writer->free_slots(), SAMPLE_RING_CAPACITY - 5);

    PlaybackWriter moved = std::move(*writer);
    writer.reset();
    EXPECT_FALSE(state->writer_closed.load());  // the moved-from writer closes nothing
    { PlaybackWriter gone = std::move(moved); }
    EXPECT_TRUE(state->writer_closed.load());
    // Closing the write side discards nothing: the samples already queued stay for the reader to
    // drain.
    EXPECT_EQ(ring_reader.queued(), 5u);
}

TEST(PlaybackStream, DroppingItClosesTheStateAndStopsTheDeviceStream) {
    host::FakeHost host;
    host::FakeDeviceSpec sink;
    sink.id = "sink";
    host.state().devices.push_back(sink);
    auto state = std::make_shared<PlaybackState>();
    auto [ring_writer, ring_reader] = new_sample_ring();
    PlaybackFeed feed{std::move(ring_reader), state, 1};
    const host::StreamSettings settings{1, 48'000, std::nullopt, host::SampleFormat::F32};
    auto device = host.devices().value().front()->build_output_stream(
        settings, std::move(*playback_callback(host::SampleFormat::F32, std::move(feed))), nullptr);
    ASSERT_TRUE(device);
    // Fetched while the stream is alive, because `dropped` is read after the stream is gone.
    const auto control = host.state().streams.back();

    std::optional<PlaybackStream> stream(std::in_place, std::move(*device), state,
                                         std::make_shared<DeviceLostSlot>(), 48'000, 1);
    state->active = true;
    ASSERT_TRUE(stream->play());
    EXPECT_TRUE(control->playing);
    std::vector<float> out(8, 3.0f);
    control->request_output(host::OutputData{host::SampleFormat::F32, out.data(), out.size()});
    // The ring is empty and neither closing flag is set, so all 8 mono frames count as underrun.
    EXPECT_EQ(state->underrun.load(), 8u);

    stream.reset();
    EXPECT_TRUE(state->closed.load());
    EXPECT_TRUE(control->dropped);
}

TEST(PlaybackCallback, RefusesFormatsWithoutConversion) {
    auto [ring_writer, ring_reader] = new_sample_ring();
    EXPECT_FALSE(playback_callback(
        host::SampleFormat::F64, PlaybackFeed{std::move(ring_reader), std::make_shared<PlaybackState>(), 2}));
}

}  // namespace
}  // namespace tessaron::audio
