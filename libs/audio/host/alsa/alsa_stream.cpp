/*
 * Runs one PCM as a stream: opening and configuring happen in the build call, and play() starts a
 * thread that moves audio between the PCM and the data callback. The thread transfers until the
 * PCM has nothing to give or take, polls in wait_ready, and hands error codes to recover, which
 * either makes the PCM usable again or ends the thread. An eventfd polled beside the PCM's
 * descriptors interrupts a wait when the stream must stop. The sample buffer holds one period and
 * is used by that thread alone once it runs.
 */
#include "audio/host/alsa/alsa_stream.hpp"

#include "base/saturating.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tessaron::audio::host {
namespace {

// Periods in the PCM's ring: room for the thread to be late by three of them.
constexpr snd_pcm_uframes_t PERIODS_PER_BUFFER = 4;
// How often a suspended PCM is asked again whether it can resume.
constexpr int RESUME_RETRY_MS = 10;
// The fault's text when the stream's thread ended on something thrown; the thing itself goes to
// standard error under the thread's name.
constexpr const char* THREAD_FAILED = "the stream's thread stopped on an internal failure";

// At 48,000 Hz this gives 48000 / 25 = 1920 frames. Rates below 25 would divide to 0, so at least
// one frame is asked for.
snd_pcm_uframes_t default_period_frames(std::uint32_t rate) {
    return std::max<snd_pcm_uframes_t>(rate / 25, 1);  // 40 ms
}

HostError unsupported_configuration() {
    return HostError{StreamFaultKind::ConfigurationNotSupported, std::nullopt};
}

}  // namespace

AlsaStream::AlsaStream(Direction direction, const StreamSettings& settings, ErrorCallback on_error)
    : m_direction(direction),
      m_format(settings.sample_format),
      m_channels(settings.channels),
      m_rate(settings.sample_rate),
      m_on_error(std::move(on_error)) {}

std::expected<std::unique_ptr<Stream>, HostError> AlsaStream::build_input(const std::string& pcm,
                                                                          const StreamSettings& settings,
                                                                          InputDataCallback on_data,
                                                                          ErrorCallback on_error) {
    std::unique_ptr<AlsaStream> stream(new AlsaStream(Direction::Input, settings, std::move(on_error)));
    stream->m_on_input = std::move(on_data);
    // When opening fails, the unique_ptr destroys the half-opened stream, so the destructor must
    // cope with a stream that has no thread and perhaps no event.
    if (auto opened = stream->open(pcm, settings); !opened) {
        return std::unexpected(opened.error());
    }
    return stream;
}

std::expected<std::unique_ptr<Stream>, HostError> AlsaStream::build_output(const std::string& pcm,
                                                                           const StreamSettings& settings,
                                                                           OutputDataCallback on_data,
                                                                           ErrorCallback on_error) {
    std::unique_ptr<AlsaStream> stream(new AlsaStream(Direction::Output, settings, std::move(on_error)));
    stream->m_on_output = std::move(on_data);
    if (auto opened = stream->open(pcm, settings); !opened) {
        return std::unexpected(opened.error());
    }
    return stream;
}

std::expected<void, HostError> AlsaStream::open(const std::string& pcm, const StreamSettings& settings) {
    // The format is checked here because configure dereferences the result of alsa_format without
    // a test.
    if (settings.channels == 0 || settings.sample_rate == 0 || !alsa_format(settings.sample_format)) {
        return std::unexpected(unsupported_configuration());
    }
    auto opened = open_alsa_pcm(pcm, m_direction);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    m_pcm = std::move(*opened);
    if (auto configured = configure(settings); !configured) {
        return configured;
    }
    m_stop_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stop_event < 0) {
        return std::unexpected(
            HostError{StreamFaultKind::ResourceLimit, std::system_category().message(errno)});
    }
    const int descriptors = snd_pcm_poll_descriptors_count(m_pcm.get());
    if (descriptors < 0) {
        return std::unexpected(alsa_error(descriptors));
    }
    // Slot 0 is for the stop event and the PCM's own descriptors follow from slot 1; wait_ready
    // relies on this layout.
    m_poll_fds.resize(static_cast<std::size_t>(descriptors) + 1);
    // The size uses the period the PCM granted, so configure must have run. It is rounded up to
    // whole max_align_t units, which keeps the buffer aligned for each sample format: 1920 stereo
    // I16 frames need 1920 * 2 * 2 = 7680 bytes.
    const std::size_t bytes = m_period_frames * m_channels * sample_size(m_format);
    m_buffer.resize((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    return {};
}

std::expected<void, HostError> AlsaStream::configure(const StreamSettings& settings) {
    snd_pcm_t* pcm = m_pcm.get();
    auto space = alsa_configuration_space(pcm);
    if (!space) {
        return std::unexpected(space.error());
    }
    snd_pcm_hw_params_t* params = space->get();
    snd_pcm_uframes_t period = settings.buffer_frames.value_or(default_period_frames(settings.sample_rate));
    // Each call narrows the same space, so the order sets the priority. Access, format, channels
    // and rate must match exactly, while the period may move to the nearest size the PCM still
    // allows.
    if (snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, params, *alsa_format(settings.sample_format)) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, params, settings.channels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, params, settings.sample_rate, 0) < 0 ||
        snd_pcm_hw_params_set_period_size_near(pcm, params, &period, nullptr) < 0) {
        return std::unexpected(unsupported_configuration());
    }
    // Computed from the period just granted, not the one asked for: 1920 frames give a ring of
    // 7680, or 160 ms at 48,000 Hz. The PCM may again choose a nearby size.
    snd_pcm_uframes_t buffer = period * PERIODS_PER_BUFFER;
    if (snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer) < 0) {
        return std::unexpected(unsupported_configuration());
    }
    if (const int installed = snd_pcm_hw_params(pcm, params); installed < 0) {
        return std::unexpected(alsa_error(installed));
    }
    // The installed sizes are read back because both were set only approximately. A period of 0 is
    // refused, since the transfer loops would then ask for no frames.
    if (snd_pcm_hw_params_get_period_size(params, &period, nullptr) < 0 ||
        snd_pcm_hw_params_get_buffer_size(params, &buffer) < 0 || period == 0) {
        return std::unexpected(unsupported_configuration());
    }
    m_period_frames = period;

    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    snd_pcm_sw_params_current(pcm, software);
    // Polling reports the PCM ready once a full period can be transferred, which spares the thread
    // wakeups for a few frames.
    snd_pcm_sw_params_set_avail_min(pcm, software, period);
    // Playback starts once the whole ring is filled; capture is started by the thread.
    if (m_direction == Direction::Output) {
        snd_pcm_sw_params_set_start_threshold(pcm, software, buffer);
    }
    if (const int installed = snd_pcm_sw_params(pcm, software); installed < 0) {
        return std::unexpected(alsa_error(installed));
    }
    return {};
}

AlsaStream::~AlsaStream() {
    m_worker.reset();  // stops, wakes and joins the thread
    // Closed only after the thread is joined, because the thread polls this descriptor and the
    // wake function writes to it.
    if (m_stop_event >= 0) {
        close(m_stop_event);
    }
}

std::expected<void, HostError> AlsaStream::play() {
    // A second call while a worker is held changes nothing, so there is never a second thread on
    // the same PCM and buffer.
    if (m_worker) {
        return {};
    }
    const int stop_event = m_stop_event;
    auto started = base::WorkerHandle::start(
        base::WorkerSpec{.name = m_direction == Direction::Input ? "tessaron-sstv-alsa-capture"
                                                                 : "tessaron-sstv-alsa-playback",
                         .stop = m_stop,
                         .wake =
                             [stop_event] {
                                 // The write makes the event readable, and nothing here reads it
                                 // back, so each later poll also sees the stop.
                                 const std::uint64_t one = 1;
                                 [[maybe_unused]] const ssize_t written = write(stop_event, &one, sizeof one);
                             },
                         // The callbacks must not throw; one that does ends the stream as a lost device.
                         .on_failure =
                             [this] {
                                 report(StreamFault{StreamFaultKind::UnclassifiedBackend, THREAD_FAILED});
                             }},
        [this] { run(); });
    if (!started) {
        return std::unexpected(HostError{StreamFaultKind::ResourceLimit, started.error().message()});
    }
    m_worker.emplace(std::move(*started));
    return {};
}

void AlsaStream::run() {
    if (m_direction == Direction::Input) {
        capture();
    } else {
        playback();
    }
}

void AlsaStream::capture() {
    snd_pcm_t* pcm = m_pcm.get();
    // Noted before the start, because a start that fails with an overrun already leads to
    // report_capture_hole, which needs a time to count from.
    note_capture_read();
    if (const int started = snd_pcm_start(pcm); started < 0 && !recover(started)) {
        return;
    }
    void* data = m_buffer.data();
    while (!stopping()) {
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm, data, m_period_frames);
        if (got > 0) {
            // Noted before the callback runs, so that time spent in the callback counts towards a
            // hole if the ring overruns meanwhile.
            note_capture_read();
            // A read may return less than a period, so the callback gets the frames actually read,
            // counted in samples over all channels.
            m_on_input(InputData{m_format, data, static_cast<std::size_t>(got) * m_channels});
        } else if (got == 0 || got == -EAGAIN) {
            if (!wait_ready()) {
                return;
            }
        } else if (!recover(static_cast<int>(got))) {
            return;
        }
    }
}

void AlsaStream::playback() {
    snd_pcm_t* pcm = m_pcm.get();
    auto* bytes = reinterpret_cast<std::byte*>(m_buffer.data());
    const std::size_t frame_bytes = m_channels * sample_size(m_format);
    std::size_t offset = 0;   // frames of the buffer already written
    std::size_t pending = 0;  // frames of the buffer still to write
    while (!stopping()) {
        // The callback is asked for a new period only when the last one is fully written. If 1000
        // of 1920 frames go out, offset becomes 1000 and pending 920, and the next write starts at
        // byte 4000 for stereo I16.
        if (pending == 0) {
            m_on_output(OutputData{m_format, m_buffer.data(), m_period_frames * m_channels});
            offset = 0;
            pending = m_period_frames;
        }
        const snd_pcm_sframes_t put = snd_pcm_writei(pcm, bytes + offset * frame_bytes, pending);
        if (put > 0) {
            offset += static_cast<std::size_t>(put);
            pending -= static_cast<std::size_t>(put);
        } else if (put == 0 || put == -EAGAIN) {
            if (!wait_ready()) {
                return;
            }
        } else if (!recover(static_cast<int>(put))) {
            return;
        }
    }
}

// True means that the transfer should be tried again, not that it will succeed. False ends the
// thread.
bool AlsaStream::wait_ready() {
    snd_pcm_t* pcm = m_pcm.get();
    pollfd* pcm_fds = m_poll_fds.data() + 1;
    const auto pcm_count = static_cast<unsigned>(m_poll_fds.size() - 1);
    m_poll_fds[0] = pollfd{m_stop_event, POLLIN, 0};
    if (snd_pcm_poll_descriptors(pcm, pcm_fds, pcm_count) < 0) {
        return false;
    }
    while (!stopping()) {
        // There is no timeout, so without the stop event a PCM that never becomes ready would hold
        // the thread, and the destructor joining it, for good.
        if (poll(m_poll_fds.data(), m_poll_fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            report(HostError{StreamFaultKind::UnclassifiedBackend, std::system_category().message(errno)});
            return false;
        }
        if (m_poll_fds[0].revents != 0) {
            return false;
        }
        // The raw poll results of a plugin's descriptors need not match the PCM's direction, so
        // libasound translates them. No events after translation means a wakeup without use, and
        // the wait goes on.
        unsigned short events = 0;
        if (snd_pcm_poll_descriptors_revents(pcm, pcm_fds, pcm_count, &events) < 0 || events != 0) {
            // Ready, or in a state the next transfer reports.
            return true;
        }
    }
    return false;
}

// Returns true when the transfer loop may go on. An overrun of capture or an underrun of playback
// is reported and survived; a code without a branch of its own stays negative, is reported below
// and ends the thread.
bool AlsaStream::recover(int error) {
    snd_pcm_t* pcm = m_pcm.get();
    const bool overran = error == -EPIPE;
    if (overran) {
        report(StreamFault{StreamFaultKind::BufferXrun, std::nullopt});
        // Preparing resets the PCM. Playback then starts again by itself once the ring has filled
        // to the start threshold.
        error = snd_pcm_prepare(pcm);
    } else if (error == -ESTRPIPE) {
        // -EAGAIN means that the PCM is still suspended. Polling the stop event with a timeout
        // serves as the pause between attempts and ends at once on a stop.
        while ((error = snd_pcm_resume(pcm)) == -EAGAIN) {
            pollfd stop{m_stop_event, POLLIN, 0};
            if (poll(&stop, 1, RESUME_RETRY_MS) != 0 || stopping()) {
                return false;
            }
        }
        // A PCM that cannot resume where it stopped starts over.
        if (error < 0) {
            error = snd_pcm_prepare(pcm);
        }
    } else if (error == -ENODEV) {
        report(StreamFault{StreamFaultKind::DeviceNotAvailable, std::nullopt});
        return false;
    }
    if (error == 0 && m_direction == Direction::Input) {
        error = snd_pcm_start(pcm);
    }
    if (error < 0) {
        report(error == -ENODEV ? StreamFault{StreamFaultKind::DeviceNotAvailable, std::nullopt}
                                : alsa_error(error));
        return false;
    }
    // The hole is reported only after capture runs again, so that its length includes the time the
    // restart took.
    if (overran && m_direction == Direction::Input) {
        report_capture_hole();
    }
    return true;
}

void AlsaStream::note_capture_read() {
    m_last_read = std::chrono::steady_clock::now();
    // Frames already in the ring at this moment are lost too if it overruns before the next read,
    // so they are remembered. A negative result is an error and counts as none.
    const snd_pcm_sframes_t waiting = snd_pcm_avail_update(m_pcm.get());
    m_waiting_at_last_read = waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
}

void AlsaStream::report_capture_hole() {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_last_read;
    // Lost frames are those waiting at the last read plus those that arrived since. With 480
    // waiting and 10 ms passed at 48,000 Hz, that is about 480 + 480 = 960 frames, or 1920 samples
    // in stereo.
    const std::size_t frames =
        m_waiting_at_last_read + base::saturating_truncate<std::size_t>(since.count() * m_rate);
    // Starts the count afresh, so that a second overrun before the next read does not report the
    // same frames again.
    note_capture_read();
    if (frames > 0) {
        // The hole goes through the data callback in order with the audio, with a null pointer in
        // place of samples, so the callback must not read from it.
        m_on_input(InputData{m_format, nullptr, frames * m_channels, true});
    }
}

void AlsaStream::report(StreamFault fault) {
    // An empty error callback is allowed; the fault is then dropped.
    if (m_on_error) {
        m_on_error(std::move(fault));
    }
}

}  // namespace tessaron::audio::host
