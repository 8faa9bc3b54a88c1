// An ALSA capture or playback stream on one PCM, run by a thread of its own that waits on the PCM
// and on an eventfd that stops it, and moves interleaved frames between the PCM and the data
// callback one period at a time; a fixed buffer size sets the period, 40 ms when left open. An xrun is
// reported, then recovered by preparing the PCM again; on capture the frames it cost reach the data
// callback as a hole. A suspended PCM is resumed; any other failure is reported once and ends the
// thread. The thread is a base::WorkerHandle: anything thrown inside it
// (a callback that broke its promise) ends the stream with a backend fault, never the program.
#pragma once

#include "audio/host/alsa/alsa_pcm.hpp"
#include "audio/host/host.hpp"
#include "base/worker_handle.hpp"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::audio::host {

class AlsaStream : public Stream {
  public:
    [[nodiscard]] static std::expected<std::unique_ptr<Stream>, HostError> build_input(
        const std::string& pcm, const StreamSettings& settings, InputDataCallback on_data,
        ErrorCallback on_error);
    [[nodiscard]] static std::expected<std::unique_ptr<Stream>, HostError> build_output(
        const std::string& pcm, const StreamSettings& settings, OutputDataCallback on_data,
        ErrorCallback on_error);

    AlsaStream(const AlsaStream&) = delete;
    AlsaStream& operator=(const AlsaStream&) = delete;
    // Stops the thread and joins it before the PCM is closed.
    ~AlsaStream() override;

    // Starts the stream's thread; a second call does nothing.
    [[nodiscard]] std::expected<void, HostError> play() override;

  private:
    AlsaStream(Direction direction, const StreamSettings& settings, ErrorCallback on_error);

    // Opens and configures the PCM and makes the buffer and the stop eventfd.
    [[nodiscard]] std::expected<void, HostError> open(const std::string& pcm, const StreamSettings& settings);
    [[nodiscard]] std::expected<void, HostError> configure(const StreamSettings& settings);

    void run();
    void capture();
    void playback();
    // Waits until the PCM is ready or the stream is stopped; false once stopped.
    bool wait_ready();
    // Deals with a failed transfer; false when the stream cannot go on.
    bool recover(int error);
    // After a capture read: the frames still waiting in the PCM then, lost should it overrun.
    void note_capture_read();
    // After a capture overrun was recovered: what was waiting at the last read and everything
    // the device captured since is gone, and reaches the data callback as a hole.
    void report_capture_hole();
    void report(StreamFault fault);
    bool stopping() const { return m_stop->load(std::memory_order_acquire); }

    Direction m_direction;
    SampleFormat m_format;
    std::size_t m_channels;
    std::uint32_t m_rate;  // Hz
    std::size_t m_period_frames = 0;
    // Capture: when the last read returned, and the frames the PCM still held then.
    std::chrono::steady_clock::time_point m_last_read;
    std::size_t m_waiting_at_last_read = 0;
    AlsaPcm m_pcm;
    int m_stop_event = -1;
    std::vector<pollfd> m_poll_fds;  // the stop eventfd first, then the PCM's
    std::vector<std::max_align_t> m_buffer;
    InputDataCallback m_on_input;
    OutputDataCallback m_on_output;
    ErrorCallback m_on_error;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<base::WorkerHandle> m_worker;
};

}  // namespace tessaron::audio::host
