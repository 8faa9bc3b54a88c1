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
    AudioTimeClock(const SampleSource& source, const AudioTimeSettings& settings,
                   audio::CaptureWriter& writer, ReceiveStatusSlot& slot, ReceiveControls& controls,
                   std::atomic<bool>& stop, const SnapshotObserver& observer)
        : m_source(source),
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
        const std::size_t recorded = read_block();
        if (m_ended && m_fed >= m_length + std::min<std::size_t>(m_settings.tail_samples, m_settings.rate)) {
            m_only_silence_left.store(true);
        }
        const std::size_t left =
            m_ended ? m_length + m_settings.tail_samples - m_fed : m_settings.block_samples;
        if (left == 0) {
            m_stop.store(true);
            return;
        }
        // Blocks run on from the samples into the silence as if it were part of the recording.
        const std::size_t count = std::min(m_settings.block_samples, left);
        const std::size_t stored = m_writer.ring.push(std::span(m_block).first(recorded)) +
                                   m_writer.ring.push(std::span(SILENCE).first(count - recorded));
        base::check_invariant(stored == count, "the capture ring takes a whole block");
        m_fed += count;
    }

    const std::atomic<bool>& only_silence_left() const { return m_only_silence_left; }

  private:
    // The next block's recorded samples, as many as the source still had; once it fell short, none.
    std::size_t read_block() {
        std::size_t held = 0;
        while (!m_ended && held < m_settings.block_samples) {
            const std::size_t got =
                m_source(std::span(m_block).subspan(held, m_settings.block_samples - held));
            held += got;
            if (got == 0) {
                m_ended = true;
                m_length = m_fed + held;
            }
        }
        return held;
    }

    const SampleSource& m_source;
    const AudioTimeSettings& m_settings;
    audio::CaptureWriter& m_writer;
    ReceiveStatusSlot& m_slot;
    ReceiveControls& m_controls;
    std::atomic<bool>& m_stop;
    const SnapshotObserver& m_observer;
    std::size_t m_fed = 0;
    bool m_started = false;
    bool m_ended = false;
    std::size_t m_length = 0;  // the recording's samples, known once it ended
    std::array<float, audio::CAPTURE_BLOCK_SAMPLES> m_block{};
    std::atomic<bool> m_only_silence_left{false};
    static constexpr std::array<float, audio::CAPTURE_BLOCK_SAMPLES> SILENCE{};
};

}  // namespace

void receive_on_audio_time(const SampleSource& source, const AudioTimeSettings& settings,
                           const SnapshotObserver& observer) {
    base::check_invariant(
        settings.block_samples >= 1 && settings.block_samples <= audio::CAPTURE_BLOCK_SAMPLES,
        "a capture block holds 1 to 4,096 samples");
    audio::CapturePath path = audio::new_capture_path(1);
    ReceiveStatusSlot slot;
    ReceiveControls controls(settings.receive);
    std::atomic<bool> stop{false};
    AudioTimeClock clock(source, settings, path.writer, slot, controls, stop, observer);
    receive_session_loop(path.reader, settings.rate, slot, stop, controls, clock, settings.log,
                         settings.live_rasters, &clock.only_silence_left());
    // A session that could not start published its error without pausing.
    if (auto taken = take_receive_snapshot(slot); taken && *taken) {
        AudioTimeControls observed{controls, *path.writer.state, clock.now()};
        observer(std::move(*taken), observed);
    }
}

SampleSource samples_source(std::span<const float> samples) {
    return [samples](std::span<float> into) mutable {
        const std::size_t count = std::min(into.size(), samples.size());
        std::ranges::copy(samples.first(count), into.begin());
        samples = samples.subspan(count);
        return count;
    };
}

void receive_on_audio_time(std::span<const float> samples, const AudioTimeSettings& settings,
                           const SnapshotObserver& observer) {
    receive_on_audio_time(samples_source(samples), settings, observer);
}

}  // namespace tessaron::rx
