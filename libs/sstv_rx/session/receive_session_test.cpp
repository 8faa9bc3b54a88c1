/*
 * Plays synthesised transmissions through the receive loop on audio time and checks which pictures
 * come out, when, and with which errors and log lines. Most tests build a sample vector, pass it
 * with settings to record_reception and inspect the record; a callback can change the controls
 * while the audio runs. Two tests go around that helper: one drives receive_session_loop with its
 * own clock to produce an empty read, the other calls ReceiveLoop directly so that time can pass
 * without audio. Since time is counted in samples, the timing limits do not depend on the speed of
 * the machine.
 */
#include "sstv/tx/header.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv_fskid/encoder.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"
#include "sstv_rx/session/receive_loop.hpp"
#include "sstv_rx/session/receive_session_loop.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tessaron::rx {
namespace {

using namespace std::chrono_literals;
using sstv::SstvMode;
using testing::ReceptionRecord;
using testing::record_reception;

constexpr std::uint32_t RATE = 48'000;
// Preamble and VIS header of every transmission.
constexpr double HEADER_SECONDS = 1.71;
// The default of settings_with: without a VIS header nothing may start a picture, so leftover
// picture audio after a reset or hold cannot start one by its sync pulses.
constexpr rx::ModeSelection VIS_ONLY = rx::ModeSelection::vis_only();
constexpr rx::ModeSelection AUTOMATIC = rx::ModeSelection::automatic();

// Rounds to the nearest sample, so a product just below a whole number does not lose one: 1.71 s
// gives 82,080 samples.
std::size_t samples_for(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * RATE));
}

std::vector<float> silence(double seconds) {
    return std::vector<float>(samples_for(seconds), 0.0f);
}

void append(std::vector<float>& to, const std::vector<float>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Built on first use and shared by the tests, as both the picture sent and the reference the
// received one is compared with.
const sstv::RgbPicture& robot_picture() {
    static const sstv::RgbPicture picture = rx::testing::column_colour_picture(SstvMode::Robot36);
    return picture;
}

// Without `fsk` the transmission carries no call sign, so the picture has to wait out the hand-out
// delay.
std::vector<float> robot_audio(const std::optional<fskid::FskIdFrame>& fsk = std::nullopt) {
    return sstv::test::transmission_audio(SstvMode::Robot36, robot_picture(), RATE, fsk);
}

// The parse result is dereferenced unchecked, so `call_sign` must be one that FskIdValue accepts.
fskid::FskIdFrame fsk_frame(std::string_view call_sign, std::string_view extension) {
    return fskid::encode_fskid_frame(*fskid::FskIdValue::parse(call_sign),
                                     fskid::FskIdExtension::from_text(extension));
}

// The defaults give VIS-only detection without slant refinement. A smaller `block` lets a callback
// see the state at finer steps.
AudioTimeSettings settings_with(rx::ModeSelection mode = VIS_ONLY, bool slant = false,
                                std::size_t block = audio::CAPTURE_BLOCK_SAMPLES) {
    AudioTimeSettings settings;
    settings.rate = RATE;
    settings.block_samples = block;
    settings.receive.mode = mode;
    settings.receive.slant = slant;
    return settings;
}

double seconds(std::chrono::nanoseconds time) {
    return std::chrono::duration<double>(time).count();
}

// Rows decoded as the latest snapshot shows them.
std::uint64_t rows_now(const ReceptionRecord& record) {
    // Falls back to 0 as soon as the state is no longer Receiving, so a condition on the row count
    // cannot be met by a completed or stopped picture.
    return record.last.state.tag == ReceiveStateTag::Receiving ? record.last.state.rows : 0;
}

TEST(ReceiveSessionTest, APictureIsHandedOutOnItsCallSignAndTheExtensionAfterItIsStillRead) {
    for (const bool slant : {false, true}) {
        SCOPED_TRACE(slant ? "slant on" : "slant off");
        std::vector<float> audio = robot_audio(fsk_frame("JA1ABC", "007"));
        // Six seconds outlast the 4 s wait, so a missed call sign would still give a picture; the
        // time limit below is what tells the two apart.
        append(audio, silence(6.0));
        const ReceptionRecord record = record_reception(audio, settings_with(VIS_ONLY, slant));

        ASSERT_EQ(record.pictures.size(), 1u);
        const ReceivedPicture& picture = record.pictures[0].picture;
        EXPECT_EQ(picture.mode, SstvMode::Robot36);
        EXPECT_EQ(picture.fsk_ids, std::vector<std::string>{"JA1ABC"});
        EXPECT_GE(testing::rgba_psnr(robot_picture(), picture.picture), 30.0);
        // The extension follows the call sign that releases the picture. Finding it in the last
        // snapshot shows that the front end was not renewed before the frame had ended.
        EXPECT_EQ(record.last.call_signs, std::vector<std::string>{"JA1ABC"});
        EXPECT_EQ(record.last.extensions, std::vector<std::string>{"007"});
        EXPECT_TRUE(record.errors.empty());
        // The call sign, not the 4 s wait, let it out: the frame takes about 1.4 s.
        const auto complete = record.first(ReceiveStateTag::Complete);
        ASSERT_TRUE(complete);
        // The limit of 2.5 s lies between the frame's 1.4 s and the 4 s wait, which leaves room
        // for detection delay without admitting the timeout.
        EXPECT_LT(seconds(record.pictures[0].at - *complete), 2.5);
        EXPECT_EQ(record.last.mode, static_cast<std::uint8_t>(SstvMode::Robot36));
    }
}

TEST(ReceiveSessionTest, WithoutACallSignAPictureWaitsFourSecondsAfterItsRefinement) {
    for (const bool slant : {false, true}) {
        SCOPED_TRACE(slant ? "slant on" : "slant off");
        std::vector<float> audio = robot_audio();
        // Long enough for the later case: with slant the picture may come as late as 4.45 s after
        // completion.
        append(audio, silence(8.0));
        const ReceptionRecord record = record_reception(audio, settings_with(VIS_ONLY, slant));

        ASSERT_EQ(record.pictures.size(), 1u);
        EXPECT_TRUE(record.pictures[0].picture.fsk_ids.empty());
        const auto complete = record.first(ReceiveStateTag::Complete);
        ASSERT_TRUE(complete);
        const double wait = seconds(record.pictures[0].at - *complete);
        // The refinement is first tried a quarter second after completion.
        const double earliest = slant ? 4.25 : 4.0;
        // The lower bound proves that the wait starts over from the refinement: with slant on, a
        // hand-out 4.0 s after completion would fail. The upper bound leaves 0.2 s for block
        // steps.
        EXPECT_GE(wait, earliest);
        EXPECT_LT(wait, earliest + 0.2);
    }
}

// A picture ended early by sync loss, a reset or a hold goes out with 65 % of its lines: for
// Robot 36's 240 lines 156 rows pass and 155 do not.
TEST(ReceiveSessionTest, AStoppedPictureIsHandedOutOnlyWithSixtyFivePercentOfItsLines) {
    enum class Stop { Reset, Hold };
    for (const Stop stop : {Stop::Reset, Stop::Hold}) {
        // 156 of 240 is exactly 0.65, so the pair also checks that the limit itself is included;
        // 155 of 240 is 0.646.
        for (const std::uint64_t rows : {156u, 155u}) {
            SCOPED_TRACE(::testing::Message() << (stop == Stop::Reset ? "reset" : "hold") << " at " << rows);
            std::vector<float> audio = robot_audio();
            append(audio, silence(6.0));
            std::optional<std::chrono::nanoseconds> stopped_at;
            // A block of 1,024 samples lasts about 21 ms against 150 ms for a Robot 36 line, so
            // the exact row count the callback waits for shows up in a snapshot.
            const ReceptionRecord record = record_reception(
                audio, settings_with(VIS_ONLY, false, 1024),
                [&](AudioTimeControls& controls, const ReceptionRecord& so_far) {
                    // `stopped_at` also serves as the once-only flag: without it, later snapshots
                    // with the same row count would move the stop time and repeat the request.
                    if (!stopped_at && rows_now(so_far) == rows) {
                        stopped_at = controls.now;
                        if (stop == Stop::Reset) {
                            controls.receive.reset.store(true);
                        } else {
                            // The receive loop resets the session on the first block it discards,
                            // so a hold has to hand out the picture just as a reset does.
                            controls.receive.hold.store(true);
                        }
                    }
                    // The hold ends after two seconds; the rest of the picture has no VIS header.
                    if (stop == Stop::Hold && stopped_at && controls.now > *stopped_at + 2s) {
                        controls.receive.hold.store(false);
                    }
                });

            // Guards the rest: had the row count never been seen, the 155-row case would be
            // testing an uninterrupted picture.
            ASSERT_TRUE(stopped_at);
            ASSERT_EQ(record.pictures.size(), rows >= 156 ? 1u : 0u);
            if (!record.pictures.empty()) {
                // Far below the 4 s wait, so the stop itself must have released the picture.
                EXPECT_LT(record.pictures[0].at - *stopped_at, 100ms);
            }
            // Nothing of the held or remaining audio started a picture again.
            EXPECT_EQ(record.states.back().state.tag, ReceiveStateTag::Waiting);
            // A later state change, such as a new picture or a second restart, would put the last
            // recorded state well after the stop.
            EXPECT_LT(record.states.back().at - *stopped_at, 100ms);
        }
    }
}

TEST(ReceiveSessionTest, APictureStoppedBySyncLossGoesOutFourSecondsLaterWhenLongEnough) {
    // Of 240 lines, 0.7 leaves about 168 and 0.5 about 120, one on each side of the 156 needed.
    for (const double fraction : {0.7, 0.5}) {
        SCOPED_TRACE(fraction);
        std::vector<float> audio = robot_audio();
        // Cuts the audio inside the picture: for 0.7 it keeps 1.71 + 25.2 = 26.91 s. The silence
        // added next has no sync pulses, which is what makes the decoder stop.
        audio.resize(samples_for(HEADER_SECONDS + 36.0 * fraction));
        append(audio, silence(8.0));
        const ReceptionRecord record = record_reception(audio, settings_with());

        const auto stopped = record.first(ReceiveStateTag::Stopped);
        ASSERT_TRUE(stopped);
        if (fraction > 0.65) {
            ASSERT_EQ(record.pictures.size(), 1u);
            // The wait counts from the moment the decoder stopped, not from the end of the audio;
            // losing sync takes time of its own, which the 8 s of silence cover as well.
            EXPECT_GE(record.pictures[0].at - *stopped, 4s);
            EXPECT_LT(record.pictures[0].at - *stopped, 4s + 100ms);
        } else {
            EXPECT_TRUE(record.pictures.empty());
        }
    }
}

TEST(ReceiveSessionTest, LostSamplesDropThePictureInProgressWithALogLine) {
    std::vector<float> audio = robot_audio();
    append(audio, silence(6.0));
    bool lost = false;
    const ReceptionRecord record = record_reception(
        audio, settings_with(), [&](AudioTimeControls& controls, const ReceptionRecord& so_far) {
            // 200 of 240 lines are 83 %, well over the 65 % that a reset would hand out. The
            // picture must still be dropped, because lost samples discard whatever is in progress.
            if (!lost && rows_now(so_far) >= 200) {
                lost = true;
                // Only the counter is raised and the audio stays whole, so the reported loss alone
                // causes the restart. The flag keeps it to one loss, hence exactly 512 in the last
                // snapshot.
                controls.capture.overrun.fetch_add(512);
            }
        });
    ASSERT_TRUE(lost);
    EXPECT_TRUE(record.pictures.empty());
    EXPECT_TRUE(record.errors.empty());
    EXPECT_EQ(record.last.lost_samples, 512u);
    EXPECT_EQ(record.last.state.tag, ReceiveStateTag::Waiting);
    EXPECT_EQ(record.log, std::vector<std::string>{"reception discarded a Robot 36 picture: it was still in "
                                                   "progress when samples were lost"});
}

// Feeds the capture ring one block per pause on audio time, as receive_on_audio_time does, except
// that once `hole_at` samples are in, one pause only raises the loss counter: the read after it
// finds the ring empty and reports the loss.
class HoleFeed final : public ReceiveClock {
  public:
    // Keeps references to the writer, slot and stop flag and a view of the samples, so all of them
    // must outlive the receive loop that uses this clock.
    HoleFeed(std::span<const float> samples, std::size_t hole_at, std::uint64_t hole,
             audio::CaptureWriter& writer, ReceiveStatusSlot& slot, std::atomic<bool>& stop)
        : m_samples(samples),
          m_hole_at(hole_at),
          m_hole(hole),
          m_writer(writer),
          m_slot(slot),
          m_stop(stop) {}

    // Time is the audio fed so far: 48,000 samples are 1,000,000,000 ns. It stands still during
    // the pause that only reports the hole. Multiplying before dividing keeps the fraction of a
    // second.
    Instant now() override { return std::chrono::nanoseconds(m_fed * 1'000'000'000 / RATE); }

    // The receive loop calls this on its own thread whenever the ring is empty and no loss is
    // reported, so feeding and receiving take turns and no second thread is needed. The snapshot
    // is taken first, before the next block leads to another one.
    void pause() override {
        if (auto taken = take_receive_snapshot(m_slot); taken && *taken && (*taken)->picture) {
            ++pictures;
        }
        if (m_fed >= m_hole_at && m_hole > 0) {
            // The exchange sets the hole to 0, so it is reported once. Returning without a push
            // leaves the ring empty, so the next read gives count 0 with a loss, the case the
            // receive loop must not mistake for an idle read.
            m_writer.state->overrun.fetch_add(std::exchange(m_hole, 0));
            return;
        }
        // Reached one pause after the last block went in, when the receive loop has already
        // processed it. The loop then sees the flag at its next check and leaves.
        if (m_fed == m_samples.size()) {
            m_stop.store(true);
            return;
        }
        // The last block is shorter when the recording is not a whole number of blocks; without
        // the limit the subspan would run past the end.
        const std::size_t count = std::min(audio::CAPTURE_BLOCK_SAMPLES, m_samples.size() - m_fed);
        m_fed += m_writer.ring.push(m_samples.subspan(m_fed, count));
    }

    int pictures = 0;

  private:
    std::span<const float> m_samples;
    std::size_t m_hole_at;
    std::uint64_t m_hole;
    audio::CaptureWriter& m_writer;
    ReceiveStatusSlot& m_slot;
    std::atomic<bool>& m_stop;
    std::size_t m_fed = 0;
};

// The same hole in the audio costs the picture in progress whether or not its read found samples.
TEST(ReceiveSessionTest, ALossReportedByAnEmptyReadDropsThePictureInProgress) {
    std::vector<float> audio = robot_audio();
    append(audio, silence(6.0));
    audio::CapturePath path = audio::new_capture_path(1);
    ReceiveStatusSlot slot;
    ReceiveControls controls(settings_with().receive);
    std::atomic<bool> stop{false};
    HoleFeed feed(audio, samples_for(HEADER_SECONDS + 18.0), 512, path.writer, slot, stop);
    std::vector<std::string> log;
    // Runs on the test's thread and returns once the feed has set `stop`.
    receive_session_loop(path.reader, RATE, slot, stop, controls, feed,
                         [&log](std::string_view line) { log.emplace_back(line); });

    EXPECT_EQ(feed.pictures, 0);
    // The same words as for a loss reported together with samples: both must take the same path
    // through the session.
    EXPECT_EQ(log, std::vector<std::string>{"reception discarded a Robot 36 picture: it was still in "
                                            "progress when samples were lost"});
}

// Closing the window, another input or a lost device stops the thread; a picture waiting for its
// FSK ID or its refinement still goes out, in one last snapshot.
TEST(ReceiveSessionTest, AFinishedPictureWaitingForItsCallSignGoesOutWhenReceptionStops) {
    for (const bool slant : {false, true}) {
        SCOPED_TRACE(slant ? "slant on" : "slant off");
        std::vector<float> audio = robot_audio();
        // A tenth of a second is shorter than both the 4 s wait and the quarter second before the
        // first refinement attempt, so the audio ends while the picture is still waiting in either
        // case.
        append(audio, silence(0.1));
        const ReceptionRecord record = record_reception(audio, settings_with(VIS_ONLY, slant));

        ASSERT_EQ(record.pictures.size(), 1u);
        EXPECT_EQ(record.pictures[0].picture.mode, SstvMode::Robot36);
        EXPECT_GE(testing::rgba_psnr(robot_picture(), record.pictures[0].picture.picture), 30.0);
        // A discard would be logged, so an empty log shows that the picture was not dropped on the
        // way out. The message is only evaluated on failure, when the log has a first line.
        EXPECT_TRUE(record.log.empty()) << record.log.front();
    }
    // A picture still in progress is not finished, and stays unreported.
    std::vector<float> half = robot_audio();
    half.resize(half.size() / 2);
    EXPECT_TRUE(record_reception(half, settings_with()).pictures.empty());
}

// A complete picture still waiting for its call sign or its slant refinement is handed out when the
// session starts over, unrefined if need be; only a picture in progress may be lost.
TEST(ReceiveSessionTest, ACompletePictureNotYetHandedOutSurvivesTheSessionStartingOver) {
    enum class Cause { LostSamples, BadSample };
    for (const Cause cause : {Cause::LostSamples, Cause::BadSample}) {
        for (const bool slant : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (cause == Cause::LostSamples ? "lost samples" : "bad sample")
                                              << (slant ? ", slant on" : ", slant off"));
            std::vector<float> audio = robot_audio();
            // Just after completion: the FSK ID wait has begun and the refinement has not yet run.
            const std::size_t bad_at = audio.size() + samples_for(0.1);
            // Added after `bad_at` was worked out from the length of the transmission; the other
            // way round the index would lie past the end of the audio.
            append(audio, silence(8.0));
            if (cause == Cause::BadSample) {
                // A value that is not finite makes the front end fail, which restarts the session
                // by the failure path instead of the lost-samples path.
                audio[bad_at] = std::numeric_limits<float>::quiet_NaN();
            }
            bool lost = false;
            const ReceptionRecord record =
                record_reception(audio, settings_with(VIS_ONLY, slant),
                                 [&](AudioTimeControls& controls, const ReceptionRecord& so_far) {
                                     // Waits for the Complete state, so the loss falls after the
                                     // last line but before the hand-out. The flag keeps later
                                     // Complete snapshots from adding more losses.
                                     if (cause == Cause::LostSamples && !lost &&
                                         so_far.last.state.tag == ReceiveStateTag::Complete) {
                                         lost = true;
                                         controls.capture.overrun.fetch_add(512);
                                     }
                                 });
            // Exactly one: the picture must neither vanish with the old session nor go out twice,
            // once kept across the rebuild and once after the wait.
            ASSERT_EQ(record.pictures.size(), 1u);
            EXPECT_GE(testing::rgba_psnr(robot_picture(), record.pictures[0].picture.picture), 30.0);
            if (cause == Cause::LostSamples) {
                // Without this the case could pass with no loss injected, through the ordinary 4 s
                // wait.
                EXPECT_TRUE(lost);
                EXPECT_TRUE(record.errors.empty());
                EXPECT_TRUE(record.log.empty()) << record.log.front();
            } else {
                // The index counts from the start of the recording, not from the start of the
                // block that holds the sample.
                const std::string error = "PCM sample " + std::to_string(bad_at) + " is not finite";
                EXPECT_EQ(record.errors, std::vector<std::string>{error});
                // The failure is logged; no picture was thrown away.
                EXPECT_EQ(record.log, std::vector<std::string>{"reception failed: " + error});
            }
        }
    }
}

TEST(ReceiveSessionTest, BackToBackPicturesAreEachHandedOutAndAKeptOneAgainWhenTheNextStarts) {
    // A different mode and different content, so the two pictures cannot be taken for each other.
    const sstv::RgbPicture second_picture = rx::testing::noise_picture(SstvMode::Martin1);
    struct Case {
        double gap;
        std::size_t hand_outs;  // the first picture twice when it was already out
    };
    // After 1 s the first picture is still waiting, and the new start releases it: one hand-out,
    // plus one for the second picture. After 6 s the 4 s wait has already released it and the new
    // start offers it again, which makes three.
    for (const Case& c : {Case{1.0, 2}, Case{6.0, 3}}) {
        SCOPED_TRACE(c.gap);
        std::vector<float> audio = robot_audio();
        append(audio, silence(c.gap));
        append(audio, sstv::test::transmission_audio(SstvMode::Martin1, second_picture, RATE));
        append(audio, silence(6.0));
        const ReceptionRecord record = record_reception(audio, settings_with());

        ASSERT_EQ(record.pictures.size(), c.hand_outs);
        const ReceivedPicture& first = record.pictures.front().picture;
        const ReceivedPicture& last = record.pictures.back().picture;
        EXPECT_EQ(first.mode, SstvMode::Robot36);
        EXPECT_EQ(last.mode, SstvMode::Martin1);
        EXPECT_GE(testing::rgba_psnr(robot_picture(), first.picture), 30.0);
        if (c.hand_outs == 3) {
            // The repeated picture must equal the first one, so that a receiver can recognise it
            // as the same reception.
            EXPECT_EQ(record.pictures[1].picture, first);
        }
    }
}

// Produces the header tones alone, with no picture behind them, so a mode can be announced without
// encoding a picture in it.
std::vector<float> vis_header_audio(SstvMode mode) {
    std::vector<sstv::test::TestTone> tones;
    for (std::size_t step = 0; step < sstv::VIS_HEADER_STEPS; ++step) {
        const sstv::HeaderTone tone = sstv::vis_header_tone(sstv::mode_spec(mode).vis_byte, step);
        // Durations come in picoseconds and the tone generator takes seconds: 30,000,000,000 ps
        // become 0.03 s.
        tones.push_back({double(tone.frequency_hz), double(tone.duration_ps) / 1e12});
    }
    return sstv::test::tones_audio(tones, RATE);
}

TEST(ReceiveSessionTest, AnUnsupportedModeIsReportedAndReceptionStartsOver) {
    std::vector<float> audio = silence(0.5);
    append(audio, vis_header_audio(SstvMode::Avt90));
    append(audio, silence(2.0));
    // A normal transmission after the refused one: receiving it shows that the session came back
    // ready to detect.
    append(audio, robot_audio());
    append(audio, silence(6.0));
    const ReceptionRecord record = record_reception(audio, settings_with());

    // Comparing the whole list also checks that the error is reported once, not again for each
    // block that follows.
    EXPECT_EQ(record.errors, std::vector<std::string>{"receive decoding is not implemented for Avt90"});
    EXPECT_EQ(record.log,
              std::vector<std::string>{"reception failed: receive decoding is not implemented for Avt90"});
    ASSERT_EQ(record.pictures.size(), 1u);
    EXPECT_EQ(record.pictures[0].picture.mode, SstvMode::Robot36);
}

// VIS headers start their mode under every selection; the sync-interval guess only runs under
// automatic detection or for the fixed mode.
TEST(ReceiveSessionTest, TheModeSelectionDecidesWhatMayStartAPictureWithoutAVisHeader) {
    struct Case {
        const char* name;
        SstvMode sent;
        bool cut_vis;
        rx::ModeSelection selection;
        std::optional<SstvMode> received;
    };
    // The first three cases send the same headerless audio and differ only in the selection. The
    // last keeps its header and fixes another mode, to show that a header overrides the fixed
    // mode.
    const Case cases[] = {
        {"VIS only, no header", SstvMode::Robot36, true, VIS_ONLY, std::nullopt},
        {"automatic, no header", SstvMode::Robot36, true, AUTOMATIC, SstvMode::Robot36},
        {"fixed Robot 36, no header", SstvMode::Robot36, true, rx::ModeSelection::fixed(SstvMode::Robot36),
         SstvMode::Robot36},
        {"fixed PD120, Scottie 1 header", SstvMode::Scottie1, false,
         rx::ModeSelection::fixed(SstvMode::Pd120), SstvMode::Scottie1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> audio =
            sstv::test::transmission_audio(c.sent, rx::testing::column_colour_picture(c.sent), RATE);
        if (c.cut_vis) {
            // Removes the first 82,080 samples, so the audio begins at the picture lines and only
            // their sync pulses can reveal the mode.
            audio.erase(audio.begin(),
                        audio.begin() + static_cast<std::ptrdiff_t>(samples_for(HEADER_SECONDS)));
        }
        append(audio, silence(6.0));
        const ReceptionRecord record = record_reception(audio, settings_with(c.selection));

        if (c.received) {
            // The last picture is checked, not the number of them: detection from sync pulses is
            // not required to give exactly one.
            ASSERT_FALSE(record.pictures.empty());
            EXPECT_EQ(record.pictures.back().picture.mode, *c.received);
        } else {
            EXPECT_TRUE(record.pictures.empty());
            // The absence of a picture is not enough, as one might have been started and dropped;
            // the state must never have reached Acquiring.
            EXPECT_EQ(record.first(ReceiveStateTag::Acquiring), std::nullopt);
        }
    }
}

TEST(ReceiveSessionTest, BadInputIsReportedOnce) {
    {
        SCOPED_TRACE("a rate too low for SSTV");
        AudioTimeSettings settings = settings_with();
        // Below the 6,000 Hz the front end needs, so creating the loop fails and the thread ends
        // after one snapshot, however much audio follows.
        settings.rate = 5'000;
        const ReceptionRecord record = record_reception(silence(1.0), settings);
        EXPECT_EQ(record.errors, std::vector<std::string>{"sample rate 5000 Hz is too low for SSTV"});
        EXPECT_EQ(record.log,
                  std::vector<std::string>{"reception failed: sample rate 5000 Hz is too low for SSTV"});
        // The error travels in an otherwise empty snapshot, so no state or mode may appear beside
        // it.
        EXPECT_EQ(record.last.state.tag, ReceiveStateTag::Waiting);
        EXPECT_EQ(record.last.mode, NO_RECEIVE_MODE);
    }
    {
        SCOPED_TRACE("a sample that is not a number");
        std::vector<float> audio = robot_audio();
        const std::size_t bad = samples_for(20.0) + 17;
        audio[bad] = std::numeric_limits<float>::quiet_NaN();
        append(audio, silence(6.0));
        const ReceptionRecord record = record_reception(audio, settings_with());
        const std::string error = "PCM sample " + std::to_string(bad) + " is not finite";
        EXPECT_EQ(record.errors, std::vector<std::string>{error});
        // The order matters: the failure is logged first, then the picture it cost.
        EXPECT_EQ(record.log, (std::vector<std::string>{"reception failed: " + error,
                                                        "reception discarded a Robot 36 picture: it was "
                                                        "still in progress when reception failed"}));
        EXPECT_TRUE(record.pictures.empty());
    }
}

// The WAV tools' tail: silence fed only while the session awaits audio gives what the whole tail
// gives, and ends soon after a picture is finished; a picture cut off still waits for its stall.
TEST(ReceiveSessionTest, ATailOfSilenceRunsOnlyWhileThePictureNeedsIt) {
    struct Case {
        const char* name;
        bool fsk;
        bool slant;
        double kept_share;  // of the transmission's audio
        double most_tail_seconds;
    };
    // The first three are complete when the audio ends and may take at most 1.5 s of silence. The
    // last keeps 80 %, about 30.2 s or 189 lines: enough to be handed out, but only after its
    // decoder has given up, so it may use the whole tail.
    for (const Case& c :
         {Case{"finished", false, false, 1.0, 1.5}, Case{"refined", false, true, 1.0, 1.5},
          Case{"with a call sign", true, true, 1.0, 1.5}, Case{"cut off", false, true, 0.8, 25.0}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> audio = c.fsk ? robot_audio(fsk_frame("JA1ABC", "007")) : robot_audio();
        audio.resize(static_cast<std::size_t>(static_cast<double>(audio.size()) * c.kept_share));
        std::vector<float> with_tail = audio;
        // The reference run gets the silence as ordinary audio and so processes all 25 s, which
        // outlasts even the 20 s stall.
        append(with_tail, silence(25.0));
        const ReceptionRecord whole = record_reception(with_tail, settings_with(VIS_ONLY, c.slant));
        AudioTimeSettings settings = settings_with(VIS_ONLY, c.slant);
        // Here the same silence is only a supply the reception may draw on, and it ends once no
        // more audio is awaited.
        settings.tail_samples = samples_for(25.0);
        const ReceptionRecord tailed = record_reception(audio, settings);

        const auto pictures = whole.tally.pictures();
        const auto tailed_pictures = tailed.tally.pictures();
        ASSERT_EQ(pictures.size(), 1u);
        ASSERT_EQ(tailed_pictures.size(), 1u);
        // Pixels are compared exactly, not by PSNR: ending early must not change the result, and
        // that includes the refined picture.
        EXPECT_EQ(tailed_pictures[0].picture.picture.pixels, pictures[0].picture.picture.pixels);
        EXPECT_EQ(tailed_pictures[0].picture.fsk_ids, pictures[0].picture.fsk_ids);
        EXPECT_EQ(tailed_pictures[0].extensions, pictures[0].extensions);
        EXPECT_EQ(tailed_pictures[0].rows, pictures[0].rows);
        EXPECT_EQ(tailed.log, whole.log);
        // `fed` covers the recording and the silence used, so the length of the recording is taken
        // off.
        const double tail_seconds = seconds(tailed.fed) - static_cast<double>(audio.size()) / RATE;
        EXPECT_LE(tail_seconds, c.most_tail_seconds);
        EXPECT_GE(tail_seconds, 1.0);
    }
}

// Where nothing shows the picture under way, the live slant refinement leaves its pixels to the
// rebuild: the picture handed out is the one a shown reception gives, in noise and with the rate
// error that makes the refinement decode the picture so far again.
TEST(ReceiveSessionTest, APictureNobodyWatchesArriveIsHandedOutAsAWatchedOne) {
    for (const double snr_db : {20.0, 3.0}) {
        SCOPED_TRACE(snr_db);
        // Rounds 48,014.4 to 48,014 Hz while the receiver still assumes 48,000. The audio
        // therefore lasts about 0.03 % longer, roughly 10 ms over the 36 s picture, which slants
        // it enough for the refinement to correct.
        std::vector<float> audio =
            sstv::test::transmission_audio(SstvMode::Robot36, robot_picture(),
                                           static_cast<std::uint32_t>(std::lround(RATE * (1.0 + 300e-6))));
        sstv::test::add_white_noise(audio, RATE, snr_db);
        append(audio, silence(6.0));
        AudioTimeSettings settings = settings_with(VIS_ONLY, true);
        // Both receptions get the same noisy samples, so the setting for live rasters is the only
        // difference between them.
        const ReceptionRecord shown = record_reception(audio, settings);
        settings.live_rasters = LiveRasters::Omitted;
        const ReceptionRecord unshown = record_reception(audio, settings);

        ASSERT_EQ(shown.pictures.size(), 1u);
        ASSERT_EQ(unshown.pictures.size(), 1u);
        EXPECT_EQ(unshown.pictures[0].picture.picture.pixels, shown.pictures[0].picture.picture.pixels);
        // Skipping the live copies must not delay the hand-out either.
        EXPECT_EQ(unshown.pictures[0].at, shown.pictures[0].at);
        // The limit is lower than the 30 dB of the noiseless tests because it also has to hold for
        // the 3 dB case.
        EXPECT_GE(testing::rgba_psnr(robot_picture(), unshown.pictures[0].picture.picture), 15.0);
    }
}

// Driven directly, so that time can pass while the picture's audio does not.
TEST(ReceiveLoopTest, APictureWithoutProgressForTwentySecondsIsRestartedAndHandedOut) {
    const std::vector<float> audio = robot_audio();
    // 1.71 s of header and 201 lines of 0.15 s make 31.86 s, or 1,529,280 samples. That is about
    // 84 % of the lines, so the picture passes the 65 % rule once it is stopped.
    const std::size_t through_row_200 = samples_for(HEADER_SECONDS + 0.15 * 201);
    // The rows last changed less than one block before `now`.
    for (const std::chrono::milliseconds idle : {19'800ms, 20'000ms}) {
        SCOPED_TRACE(idle.count());
        auto loop = ReceiveLoop::create(RATE, {}, 0ns, {});
        ASSERT_TRUE(loop);
        std::chrono::nanoseconds now = 0ns;
        for (std::size_t first = 0; first < through_row_200; first += audio::CAPTURE_BLOCK_SAMPLES) {
            const std::size_t count = std::min(audio::CAPTURE_BLOCK_SAMPLES, through_row_200 - first);
            // The clock follows the audio up to this point, so the decoder has been making steady
            // progress and the idle time starts from here.
            now += std::chrono::nanoseconds(count * 1'000'000'000 / RATE);
            loop->process_block(std::span(audio).subspan(first, count), 0, 0, {}, now);
        }
        // Also needed by what follows: had the decoder stopped by itself, the restart would not be
        // due to the stall.
        ASSERT_EQ(loop->session().decoder()->state().kind, rx::DecoderStateKind::Receiving);
        const float one_sample = 0.0f;
        // A single sample is too short to complete a line, so the call moves the clock on without
        // giving the picture any progress.
        const ReceiveSnapshot before = loop->process_block(std::span(&one_sample, 1), 0, 0, {}, now + 1s);
        const ReceiveSnapshot after = loop->process_block(std::span(&one_sample, 1), 0, 0, {}, now + idle);

        // The 200 ms short of the limit are more than one block, so even if the last row change
        // came a full block before `now`, the idle time stays under 20 s and the picture must
        // still be running.
        if (idle < 20s) {
            EXPECT_EQ(after.state.tag, ReceiveStateTag::Receiving);
            EXPECT_FALSE(after.picture);
        } else {
            EXPECT_EQ(after.state.tag, ReceiveStateTag::Waiting);
            ASSERT_TRUE(after.picture);
            EXPECT_EQ(after.picture->mode, SstvMode::Robot36);
            // The picture came from a decoder that the rebuild has thrown away, so the snapshot
            // has to bring the raster along itself.
            EXPECT_TRUE(after.raster);
            EXPECT_FALSE(loop->session().decoder());
        }
        // Holds in both runs: one second without progress is tolerated, and the total is Robot
        // 36's 240 lines. The row count is taken from the snapshot, since only state and total
        // matter here.
        EXPECT_EQ(before.state, ReceiveState::receiving(before.state.rows, 240));
    }
}

}  // namespace
}  // namespace tessaron::rx
