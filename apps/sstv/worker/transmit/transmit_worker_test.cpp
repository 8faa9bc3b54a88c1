/*
 * Runs the picture worker against a real playback ring that the test itself reads or leaves full.
 * Most tests start it on its own thread, wait for a state in the shared status, then drop the
 * handle to join the thread before checking the final values. A ring nobody drains holds the
 * worker at a known sample count, which makes stopping, budgets and gain changes repeatable.
 * Refused jobs are run directly on the test's thread instead.
 */
#include "worker/transmit/transmit_worker.hpp"

#include "sstv/tx/testing/transmit_pictures.hpp"
#include "worker/transmit/chunk_feeder.hpp"
#include "worker/transmit/testing/worker_test_support.hpp"
#include "worker/transmit/transmit_spawn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace tessaron::app {
namespace {

using sstv::SstvMode;

// Everything one transmission needs. The handle is the last member and so is destroyed first,
// which joins the worker before the playback and status members go.
struct Transmission {
    test::Playback playback;
    test::Shared shared;
    std::shared_ptr<base::AtomicFloat> gain;
    std::optional<base::WorkerHandle> handle;

    Transmission(std::uint32_t rate, float level)
        : playback(rate), gain(std::make_shared<base::AtomicFloat>(level)) {}

    // Moves the writer out of the playback, so it can be called once per Transmission. Whatever
    // needs the writer, such as filling the ring beforehand, must come earlier.
    TransmitJob job(SstvMode mode, sstv::TransmitFrame frame,
                    std::optional<FskIdChoice> fskid = std::nullopt) {
        return TransmitJob{.status = shared.status,
                           .stop = shared.stop,
                           .writer = playback.take_writer(),
                           .frame = std::move(frame),
                           .gain = gain,
                           .mode = mode,
                           .fskid = std::move(fskid)};
    }

    void spawn(SstvMode mode, sstv::TransmitFrame frame, std::optional<FskIdChoice> fskid = std::nullopt) {
        auto started = spawn_picture_worker(job(mode, std::move(frame), std::move(fskid)));
        ASSERT_TRUE(started.has_value());
        handle.emplace(std::move(*started));
    }

    // Pops everything until the worker has closed its writer and the ring is empty.
    std::vector<float> play_to_end() {
        std::vector<float> played;
        std::vector<float> block(4096);
        while (true) {
            // The flag is read before the pop. Read afterwards, it could turn true just after an
            // empty pop, and samples pushed in between would be lost.
            const bool closed = playback.state->writer_closed.load();
            const std::size_t got = playback.reader->pop(block);
            played.insert(played.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
            if (got == 0) {
                if (closed) {
                    break;
                }
                // An empty ring with an open writer just means the worker is behind, so wait
                // briefly and try again.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        return played;
    }

    // Waits until the worker has pushed a whole ring's worth. It holds for a ring that was empty
    // at the start and that nobody reads, since the worker then cannot get further.
    bool ring_full() const {
        return test::eventually(
            [this] { return shared.snapshot().samples_written == audio::SAMPLE_RING_CAPACITY; });
    }
};

// The figures at 48 samples per millisecond: 82,080 is a leader of 1,710 ms, 1,728,000 is 36 s of
// picture, and the remaining 24,000 of the total are 500 ms at the end.
TEST(TransmitPicture, Robot36At48kHzIsBudgetedWrittenInFullAndClosed) {
    Transmission tx(48'000, 0.25f);
    tx.spawn(SstvMode::Robot36, test::frame_for(SstvMode::Robot36));
    const std::vector<float> played = tx.play_to_end();
    // writer_closed is set shortly before the phase becomes Written, so the thread is joined
    // before the status is read.
    tx.handle.reset();

    const TransmitStatus status = tx.shared.snapshot();
    EXPECT_EQ(status.leader_samples, 82'080u);
    EXPECT_EQ(status.picture_samples, 1'728'000u);
    EXPECT_EQ(status.total_samples, 1'834'080u);
    EXPECT_EQ(status.lines, 240u);
    EXPECT_EQ(status.phase, TransmitPhase::Written);
    EXPECT_FALSE(status.failure.has_value());
    EXPECT_EQ(status.samples_written, 1'834'080u);
    EXPECT_EQ(tx.playback.state->written.load(), 1'834'080u);
    EXPECT_TRUE(tx.playback.state->writer_closed.load());
    EXPECT_TRUE(played == test::rendered_signal(SstvMode::Robot36, 48'000, 0.25f));
}

// The tail is what the total leaves after leader and picture. Martin1 has 500 ms, or 24,000
// samples; with the FSK ID it has 2,210 ms, or 106,080 samples, so the ID adds 1,710 ms.
TEST(TransmitPicture, BudgetsTheLeaderAndTheFskIdTail) {
    struct Case {
        SstvMode mode;
        bool fskid;
        std::uint64_t leader;
        std::uint64_t tail_ms;
    };
    const Case cases[] = {
        {SstvMode::Scottie1, false, 82'512, 500},
        {SstvMode::Martin1, false, 82'080, 500},
        {SstvMode::Martin1, true, 82'080, 2'210},
    };
    for (const Case& c : cases) {
        Transmission tx(48'000, 1.0f);
        std::optional<FskIdChoice> fskid;
        if (c.fskid) {
            fskid = FskIdChoice{*fskid::FskIdValue::parse("JA1ABC"), std::nullopt};
        }
        tx.spawn(c.mode, test::frame_for(c.mode), fskid);
        // The budget is stored before the first push, so a full ring proves it is there, without
        // playing the whole picture.
        ASSERT_TRUE(tx.ring_full());
        tx.handle.reset();
        const TransmitStatus status = tx.shared.snapshot();
        EXPECT_EQ(status.leader_samples, c.leader) << sstv::mode_spec(c.mode).name;
        EXPECT_EQ(status.total_samples - status.leader_samples - status.picture_samples, c.tail_ms * 48)
            << sstv::mode_spec(c.mode).name;
    }
}

// Compares sample by sample with a signal rendered outside the worker, so a lost, repeated or
// reordered chunk would show. The length must also agree with the budget.
TEST(TransmitPicture, WithFskIdWritesTheSequencersWholeSignal) {
    Transmission tx(11'025, 1.0f);
    tx.spawn(SstvMode::Robot36, test::frame_for(SstvMode::Robot36),
             FskIdChoice{*fskid::FskIdValue::parse("JA1ABC"), std::nullopt});
    const std::vector<float> played = tx.play_to_end();
    tx.handle.reset();
    EXPECT_EQ(played.size(), tx.shared.snapshot().total_samples);
    EXPECT_TRUE(played == test::rendered_signal(SstvMode::Robot36, 11'025, 1.0f, sstv::test::ja1abc()));
}

TEST(TransmitPicture, SoundsAtAQuarterSecondOrWhenTheFreeRingIsFull) {
    struct Case {
        std::size_t queued_before;
        std::uint64_t expected_written;
    };
    // 12,000 samples at 48 kHz are below a free ring's 48,000: the ring fills and sounds. With
    // only 1,000 free the worker sounds as soon as those are in.
    const Case cases[] = {{0, audio::SAMPLE_RING_CAPACITY}, {audio::SAMPLE_RING_CAPACITY - 1'000, 1'000}};
    for (const Case& c : cases) {
        Transmission tx(48'000, 1.0f);
        const std::vector<float> queued(c.queued_before, 0.0f);
        // Silence is queued through the writer before spawn moves it into the job. These samples
        // are not counted in samples_written, which covers the worker's own pushes.
        ASSERT_EQ(tx.playback.writer->push(queued), queued.size());
        tx.spawn(SstvMode::Robot36, test::frame_for(SstvMode::Robot36));
        ASSERT_TRUE(test::eventually([&] {
            const TransmitStatus status = tx.shared.snapshot();
            return status.phase == TransmitPhase::Sounding && status.samples_written == c.expected_written;
        })) << c.queued_before;
        // Nobody drains the ring: the worker cannot write more than what filled it.
        EXPECT_EQ(tx.playback.reader->queued(), audio::SAMPLE_RING_CAPACITY);
    }
}

// Both ways to stop must end alike: the writer closed, and the samples already queued left in the
// ring.
TEST(TransmitPicture, StopFlagOrClosedStreamEndsWithStoppedAndKeepsTheRing) {
    for (const bool through_stream : {false, true}) {
        Transmission tx(48'000, 1.0f);
        tx.spawn(SstvMode::Robot36, test::frame_for(SstvMode::Robot36));
        ASSERT_TRUE(tx.ring_full());
        if (through_stream) {
            tx.playback.state->closed.store(true);
        } else {
            tx.shared.stop->store(true);
        }
        // The phase is awaited before the handle is reset, because the reset sets the stop flag
        // itself and would hide a worker that ignores a closed stream.
        ASSERT_TRUE(test::eventually([&] { return tx.shared.snapshot().phase == TransmitPhase::Stopped; }));
        tx.handle.reset();
        EXPECT_TRUE(tx.playback.state->writer_closed.load());
        EXPECT_EQ(tx.playback.reader->queued(), audio::SAMPLE_RING_CAPACITY);
        EXPECT_EQ(tx.shared.snapshot().samples_written, audio::SAMPLE_RING_CAPACITY);
    }
}

// The first two cases fail while the sequencer is prepared, by size and by mode. The third passes
// that step, which does not look at the rate, and is refused for its rate of 1 Hz.
TEST(TransmitPicture, RefusedJobsFailAtOnceWithoutWritingASample) {
    struct Case {
        SstvMode mode;
        sstv::TransmitFrame frame;
        std::uint32_t rate;
        const char* text;
    };
    const Case cases[] = {
        {SstvMode::Robot36, std::make_shared<const sstv::RgbPicture>(sstv::RgbPicture::black(640, 496)),
         48'000,
         "transmit image size mismatch: expected ImageSize { width: 320, height: 240 }, got ImageSize { "
         "width: "
         "640, height: 496 }"},
        {SstvMode::Avt90, test::frame_for(SstvMode::Avt90), 48'000,
         "transmit encoding is not implemented for Avt90"},
        {SstvMode::Robot36, test::frame_for(SstvMode::Robot36), 1, "sample rate must be at least 2 Hz"},
    };
    for (const Case& c : cases) {
        Transmission tx(c.rate, 1.0f);
        // Called without a thread: a refused job returns before the sending loop, so the result
        // can be read at once.
        transmit_picture(tx.job(c.mode, c.frame));
        const TransmitStatus status = tx.shared.snapshot();
        EXPECT_EQ(status.phase, TransmitPhase::Failed) << c.text;
        ASSERT_TRUE(status.failure.has_value()) << c.text;
        EXPECT_EQ(to_string(*status.failure), c.text);
        EXPECT_EQ(status.samples_written, 0u);
        EXPECT_EQ(tx.playback.reader->queued(), 0u);
        EXPECT_TRUE(tx.playback.state->writer_closed.load());
    }
}

// The null frame breaks the invariant at the top of transmit_picture. The failure is recorded from
// outside the worker function, and the writer is still closed because the job is destroyed.
TEST(TransmitPicture, BrokenJobEndsTheWorkerWithFailedNotTheProcess) {
    Transmission tx(48'000, 1.0f);
    tx.spawn(SstvMode::Robot36, nullptr);
    tx.handle.reset();
    const TransmitStatus status = tx.shared.snapshot();
    EXPECT_EQ(status.phase, TransmitPhase::Failed);
    ASSERT_TRUE(status.failure.has_value());
    EXPECT_EQ(to_string(*status.failure), "transmit state is unavailable");
    EXPECT_TRUE(tx.playback.state->writer_closed.load());
}

// The stop at a full ring fixes which chunk is pending when the gain changes.
TEST(TransmitPicture, GainChangeTakesEffectAtTheNextChunk) {
    Transmission tx(48'000, 1.0f);
    tx.spawn(SstvMode::Robot36, test::frame_for(SstvMode::Robot36));
    ASSERT_TRUE(tx.ring_full());
    // The worker waits with 896 samples of its 47th chunk in the ring; the other 128 keep the old
    // level, every later chunk has the new one.
    tx.gain->store(0.0f);
    const std::vector<float> played = tx.play_to_end();
    tx.handle.reset();
    const std::vector<float> loud = test::rendered_signal(SstvMode::Robot36, 48'000, 1.0f);
    ASSERT_EQ(played.size(), loud.size());
    // Chunks have 1,024 samples and 47 of them make 48,128, which is 128 more than the ring's
    // 48,000. Index 48,128 is therefore the first sample with the new gain.
    const std::size_t next_chunk = 47 * SAMPLES_PER_CHUNK;
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + next_chunk, loud.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + next_chunk, played.end(), [](float s) { return s == 0.0f; }));
    // Shows that the reference signal is not silent there itself, so the zeros above come from the
    // gain.
    EXPECT_TRUE(std::any_of(loud.begin() + next_chunk, loud.end(), [](float s) { return s != 0.0f; }));
}

}  // namespace
}  // namespace tessaron::app
