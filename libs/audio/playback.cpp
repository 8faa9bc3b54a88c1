/*
 * Ends playback in order and builds the callback that fills device buffers. Writer and stream each
 * raise their own flag in the shared PlaybackState when they are destroyed or assigned over.
 * Moving the state pointer away leaves null behind, so a moved-from object raises nothing.
 */
#include "audio/playback.hpp"

#include <utility>

namespace tessaron::audio {

PlaybackWriter::PlaybackWriter(SampleRingWriter ring, std::shared_ptr<PlaybackState> state,
                               std::uint32_t sample_rate)
    : m_state(std::move(state)), m_ring(std::move(ring)), m_sample_rate(sample_rate) {}

PlaybackWriter& PlaybackWriter::operator=(PlaybackWriter&& other) noexcept {
    // Without this check a self-assignment would mark the writer's own live state as closed.
    if (this != &other) {
        close();
        m_state = std::move(other.m_state);
        m_ring = std::move(other.m_ring);
        m_sample_rate = other.m_sample_rate;
    }
    return *this;
}

PlaybackWriter::~PlaybackWriter() {
    close();
}

void PlaybackWriter::close() {
    // A moved-from writer holds no state and closes nothing.
    if (m_state) {
        m_state->writer_closed.store(true, std::memory_order_relaxed);
    }
}

PlaybackStream::PlaybackStream(std::unique_ptr<host::Stream> stream, std::shared_ptr<PlaybackState> state,
                               std::shared_ptr<DeviceLostSlot> device_lost, std::uint32_t sample_rate,
                               std::uint16_t channels)
    : m_stream(std::move(stream)),
      m_state(std::move(state)),
      m_device_lost(std::move(device_lost)),
      m_sample_rate(sample_rate),
      m_channels(channels) {}

PlaybackStream& PlaybackStream::operator=(PlaybackStream&& other) noexcept {
    if (this != &other) {
        // Stops the old stream while its state is still held; moving the members alone would
        // destroy it without raising `closed`.
        close();
        m_stream = std::move(other.m_stream);
        m_state = std::move(other.m_state);
        m_device_lost = std::move(other.m_device_lost);
        m_sample_rate = other.m_sample_rate;
        m_channels = other.m_channels;
    }
    return *this;
}

PlaybackStream::~PlaybackStream() {
    close();
}

void PlaybackStream::close() {
    // `closed` goes up before the device stream stops, so a callback still running counts no
    // underrun during the teardown.
    if (m_state) {
        m_state->closed.store(true, std::memory_order_relaxed);
    }
    m_stream.reset();
}

std::optional<host::OutputDataCallback> playback_callback(host::SampleFormat format, PlaybackFeed feed) {
    // The sample type is picked once, here, and not at each callback; the argument's value is
    // unused. The feed moves into the returned callback, which is mutable so that the ring is
    // passed on as non-const. An unconverted format such as F64 gives nullopt.
    return visit_sample_type(format, [&feed]<class T>(T) -> host::OutputDataCallback {
        return [feed = std::move(feed)](const host::OutputData& data) mutable {
            fill_playback_buffer(data.as<T>(), feed.channels, feed.ring, *feed.state);
        };
    });
}

}  // namespace tessaron::audio
