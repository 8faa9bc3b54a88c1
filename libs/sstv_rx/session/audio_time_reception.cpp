#include "sstv_rx/session/audio_time_reception.hpp"

#include "base/invariant.hpp"
#include "sstv_rx/session/receive_clock.hpp"
#include "sstv_rx/session/receive_session_loop.hpp"

#include <algorithm>
#include <array>

namespace tessaron::rx {
namespace {

// The session's pause is the moment to hand the observer the last snapshot and put the next block
// into the ring; the clock stands at the audio fed so far.
class AudioTimeClock final : public ReceiveClock {
  public:
    AudioTimeClock(std::span<const float> samples, const AudioTimeSettings& settings,
                   audio::CaptureWriter& writer, ReceiveStatusSlot& slot, ReceiveControls& controls,
                   std::atomic<bool>& stop, const SnapshotObserver& observer)
        : m_samples(samples),
          m_settings(settings),
          m_writer(writer),
          m_slot(slot),
          m_controls(controls),
          m_stop(stop),
          m_observer(observer) {}

    Instant now() override {
        if (m_settings.rate == 0) {
            return Instant{};  // no session runs at rate 0: it refuses to be built
        }
        return std::chrono::nanoseconds(static_cast<std::int64_t>(
            static_cast<long double>(m_fed) * 1'000'000'000.0L / static_cast<long double>(m_settings.rate)));
    }

    void pause() override {
        if (m_started) {
            auto taken = take_receive_snapshot(m_slot);
            AudioTimeControls controls{m_controls, *m_writer.state, now()};
            m_observer(taken ? std::move(*taken) : std::nullopt, controls);
        }
        m_started = true;
        const std::size_t total = m_samples.size() + m_settings.tail_samples;
        if (m_fed >= m_samples.size() + std::min<std::size_t>(m_settings.tail_samples, m_settings.rate)) {
            m_only_silence_left.store(true);
        }
        if (m_fed == total) {
            m_stop.store(true);
            return;
        }
        // Blocks run on from the samples into the silence as if it were part of the recording.
        const std::size_t count = std::min(m_settings.block_samples, total - m_fed);
        const std::size_t from = std::min(m_fed, m_samples.size());
        const std::size_t recorded = std::min(count, m_samples.size() - from);
        const std::size_t stored = m_writer.ring.push(m_samples.subspan(from, recorded)) +
                                   m_writer.ring.push(std::span(SILENCE).first(count - recorded));
        base::check_invariant(stored == count, "the capture ring takes a whole block");
        m_fed += count;
    }

    const std::atomic<bool>& only_silence_left() const { return m_only_silence_left; }

  private:
    std::span<const float> m_samples;
    const AudioTimeSettings& m_settings;
    audio::CaptureWriter& m_writer;
    ReceiveStatusSlot& m_slot;
    ReceiveControls& m_controls;
    std::atomic<bool>& m_stop;
    const SnapshotObserver& m_observer;
    std::size_t m_fed = 0;
    bool m_started = false;
    std::atomic<bool> m_only_silence_left{false};
    static constexpr std::array<float, audio::CAPTURE_BLOCK_SAMPLES> SILENCE{};
};

}  // namespace

void receive_on_audio_time(std::span<const float> samples, const AudioTimeSettings& settings,
                           const SnapshotObserver& observer) {
    base::check_invariant(
        settings.block_samples >= 1 && settings.block_samples <= audio::CAPTURE_BLOCK_SAMPLES,
        "a capture block holds 1 to 4,096 samples");
    audio::CapturePath path = audio::new_capture_path(1);
    ReceiveStatusSlot slot;
    ReceiveControls controls(settings.receive);
    std::atomic<bool> stop{false};
    AudioTimeClock clock(samples, settings, path.writer, slot, controls, stop, observer);
    receive_session_loop(path.reader, settings.rate, slot, stop, controls, clock, settings.log,
                         settings.live_rasters, &clock.only_silence_left());
    // A session that could not start published its error without pausing.
    if (auto taken = take_receive_snapshot(slot); taken && *taken) {
        AudioTimeControls observed{controls, *path.writer.state, clock.now()};
        observer(std::move(*taken), observed);
    }
}

}  // namespace tessaron::rx
