/*
 * Moves audio from a fixed buffer into the playback ring one chunk at a time. The caller fills the
 * buffer, start_chunk scales it in place, and push_pending is repeated until the whole chunk is in
 * the ring; refilling sooner would overwrite samples not yet pushed.
 */
#include "worker/transmit/chunk_feeder.hpp"

#include <algorithm>
#include <cmath>

namespace tessaron::app {

float read_gain(const base::AtomicFloat& gain) {
    const float value = gain.load();
    // Comparisons with NaN are false, so the clamp below would not turn it into a level.
    if (std::isnan(value)) {
        return 0.0f;
    }
    return std::clamp(value, 0.0f, 1.0f);
}

std::uint64_t quarter_second_samples(std::uint32_t rate_hz) {
    return std::max<std::uint64_t>(rate_hz / 4, 1);
}

ChunkFeeder::ChunkFeeder(audio::PlaybackWriter& writer, TransmitStatusSlot& status,
                         std::uint64_t sounding_threshold)
    : m_writer(writer), m_status(status), m_sounding_threshold(sounding_threshold) {}

void ChunkFeeder::start_chunk(std::size_t count, float gain) {
    m_filled = std::min(count, m_buffer.size());
    std::ranges::transform(std::span(m_buffer).first(m_filled), m_buffer.begin(),
                           [gain](float sample) { return sample * gain; });
    m_pushed = 0;
}

std::size_t ChunkFeeder::push_pending() {
    const std::size_t count =
        m_writer.push(std::span<const float>(m_buffer).subspan(m_pushed, m_filled - m_pushed));
    if (count == 0) {
        return 0;
    }
    m_pushed += count;
    m_writer.state().written.fetch_add(count);
    (void)m_status.lock([this, count](TransmitStatus& s) {
        s.samples_written += count;
        // m_sounding latches, so later chunks do not set the phase again over one stored since.
        if (!m_sounding && s.samples_written >= m_sounding_threshold) {
            m_sounding = true;
            s.phase = TransmitPhase::Sounding;
        }
    });
    return count;
}

}  // namespace tessaron::app
