// A PulseAudio playback or record stream on one sink or source. It never moves to another device:
// when its device goes away it fails, and its error callback hears of it once.
#pragma once

#include "audio/host/host.hpp"
#include "audio/host/pulse/pulse_connection.hpp"

#include <pulse/stream.h>

#include <cstddef>
#include <memory>
#include <string>

namespace tessaron::audio::host {

class PulseStream : public Stream {
  public:
    [[nodiscard]] static std::expected<std::unique_ptr<Stream>, HostError> build_input(
        std::shared_ptr<PulseConnection> connection, const std::string& source,
        const StreamSettings& settings, InputDataCallback on_data, ErrorCallback on_error);
    [[nodiscard]] static std::expected<std::unique_ptr<Stream>, HostError> build_output(
        std::shared_ptr<PulseConnection> connection, const std::string& sink, const StreamSettings& settings,
        OutputDataCallback on_data, ErrorCallback on_error);

    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;
    ~PulseStream() override;

    [[nodiscard]] std::expected<void, HostError> play() override;

  private:
    PulseStream(std::shared_ptr<PulseConnection> connection, const StreamSettings& settings,
                ErrorCallback on_error);

    // Under the lock: creates the libpulse stream, connects it corked and waits until it is ready.
    [[nodiscard]] std::expected<void, HostError> connect(Direction direction, const std::string& device,
                                                         const StreamSettings& settings);

    static void on_state(pa_stream* stream, void* userdata);
    static void on_read(pa_stream* stream, std::size_t bytes, void* userdata);
    static void on_write(pa_stream* stream, std::size_t bytes, void* userdata);
    static void on_success(pa_stream* stream, int success, void* userdata);
    // Hands `fault` to the error callback unless one was reported already.
    void report_once(StreamFault fault) noexcept;
    // After a callback threw: no data callback runs again and the error callback hears of it once.
    void break_stream() noexcept;

    void read_available();
    void deliver_input(const void* data, std::size_t bytes);
    void write_requested(std::size_t bytes);
    StreamFault failure() const;

    std::shared_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    SampleFormat m_format;
    std::size_t m_frame_bytes;
    InputDataCallback m_on_input;
    OutputDataCallback m_on_output;
    ErrorCallback m_on_error;
    // Touched under the loop's lock only.
    bool m_running = false;  // built: failures go to the error callback from now on
    bool m_failure_reported = false;
    bool m_broken = false;
    bool m_cork_succeeded = false;
    // Where captured fragments that are not aligned for their sample type are copied first.
    std::unique_ptr<std::max_align_t[]> m_aligned_input;
};

}  // namespace tessaron::audio::host
