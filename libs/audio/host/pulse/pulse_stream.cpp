/*
 * Plays or records through one PulseAudio stream on a shared connection. The build functions store
 * the data callback and then call connect, which creates the stream corked and waits for the
 * server to accept it; play() uncorks it. From then on the connection's loop thread drives on_read
 * and on_write, which hand captured samples to the owner or ask it for new ones. Calls from other
 * threads take the connection's lock, which keeps the callbacks out meanwhile. A running stream
 * reports its failure once, through the error callback, while failures during setup are returned
 * to the caller.
 */
#include "audio/host/pulse/pulse_stream.hpp"

#include "audio/host/pulse/record_fragments.hpp"
#include "base/worker_handle.hpp"

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace tessaron::audio::host {
namespace {

// Bytes of the buffer that realigns a captured fragment, handed on in pieces of whole frames.
constexpr std::size_t ALIGNED_INPUT_BYTES = 16'384;

// Maps to PulseAudio's formats in the machine's byte order. The two formats without a counterpart
// give nothing, and connect then refuses the configuration.
std::optional<pa_sample_format_t> pulse_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::U8:
            return PA_SAMPLE_U8;
        case SampleFormat::I16:
            return PA_SAMPLE_S16NE;
        case SampleFormat::I24:
            return PA_SAMPLE_S24NE;
        case SampleFormat::I32:
            return PA_SAMPLE_S32NE;
        case SampleFormat::F32:
            return PA_SAMPLE_FLOAT32NE;
        case SampleFormat::U16:
        case SampleFormat::F64:
            return std::nullopt;
    }
    return std::nullopt;
}

// The fault of a stream whose callback threw; the thing itself goes to standard error.
constexpr const char* CALLBACK_FAILED = "a stream callback stopped on an internal failure";

// Packed 24-bit samples take three bytes and are read bytewise, so they fit any address; the other
// formats need their own size, 4 for F32.
std::size_t alignment_of(SampleFormat format) {
    const std::size_t size = sample_size(format);
    return size == 3 ? 1 : size;
}

// 1920 frames at 48000 Hz. Rates below 25 would divide to zero, hence the minimum of one frame.
std::uint32_t default_buffer_frames(std::uint32_t rate) {
    return std::max<std::uint32_t>(rate / 25, 1);  // 40 ms
}

}  // namespace

// A frame is one sample for each channel: 4 bytes for stereo I16. Zero channels would make it 0,
// but connect refuses them before a stream exists, so the later divisions by it are never reached.
PulseStream::PulseStream(std::shared_ptr<PulseConnection> connection, const StreamSettings& settings,
                         ErrorCallback on_error)
    : m_connection(std::move(connection)),
      m_format(settings.sample_format),
      m_frame_bytes(sample_size(settings.sample_format) * settings.channels),
      m_on_error(std::move(on_error)) {}

std::expected<std::unique_ptr<Stream>, HostError> PulseStream::build_input(
    std::shared_ptr<PulseConnection> connection, const std::string& source, const StreamSettings& settings,
    InputDataCallback on_data, ErrorCallback on_error) {
    std::unique_ptr<PulseStream> stream(
        new PulseStream(std::move(connection), settings, std::move(on_error)));
    // Set before connect, which registers the libpulse callbacks that use it. When connect fails,
    // the unique_ptr runs the destructor, which releases whatever had been created.
    stream->m_on_input = std::move(on_data);
    // Elements of max_align_t make the buffer fit for any sample format. It is allocated here so
    // that the loop thread need not do it.
    stream->m_aligned_input =
        std::make_unique<std::max_align_t[]>(ALIGNED_INPUT_BYTES / sizeof(std::max_align_t));
    if (auto connected = stream->connect(Direction::Input, source, settings); !connected) {
        return std::unexpected(connected.error());
    }
    return stream;
}

std::expected<std::unique_ptr<Stream>, HostError> PulseStream::build_output(
    std::shared_ptr<PulseConnection> connection, const std::string& sink, const StreamSettings& settings,
    OutputDataCallback on_data, ErrorCallback on_error) {
    std::unique_ptr<PulseStream> stream(
        new PulseStream(std::move(connection), settings, std::move(on_error)));
    stream->m_on_output = std::move(on_data);
    if (auto connected = stream->connect(Direction::Output, sink, settings); !connected) {
        return std::unexpected(connected.error());
    }
    return stream;
}

// Validates the settings, creates the stream and waits until the server accepts or refuses it. The
// lock is held from the first use of the context to the return.
std::expected<void, HostError> PulseStream::connect(Direction direction, const std::string& device,
                                                    const StreamSettings& settings) {
    const auto format = pulse_format(settings.sample_format);
    if (!format) {
        return std::unexpected(HostError{StreamFaultKind::ConfigurationNotSupported, std::nullopt});
    }
    const pa_sample_spec spec{*format, settings.sample_rate, static_cast<std::uint8_t>(settings.channels)};
    // The count is checked in its original width, because the cast above keeps only eight bits:
    // 258 channels would pass as 2.
    if (settings.channels == 0 || settings.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
        return std::unexpected(HostError{StreamFaultKind::ConfigurationNotSupported, std::nullopt});
    }
    pa_channel_map map;
    // Extending gives a map for any valid channel count, also those without a standard layout.
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);

    PulseConnection::Lock lock(*m_connection);
    if (!m_connection->ready()) {
        return std::unexpected(m_connection->last_error());
    }
    const char* name = direction == Direction::Input ? "Tessaron SSTV capture" : "Tessaron SSTV playback";
    m_stream = pa_stream_new(m_connection->context(), name, &spec, &map);
    if (m_stream == nullptr) {
        return std::unexpected(m_connection->last_error());
    }
    // Registered before connecting so that no state change is missed: on_state wakes the wait
    // below.
    pa_stream_set_state_callback(m_stream, &PulseStream::on_state, this);

    // For 40 ms of stereo I16 at 48000 Hz: 1920 frames of 4 bytes, 7680 bytes.
    const std::uint32_t bytes = settings.buffer_frames.value_or(default_buffer_frames(settings.sample_rate)) *
                                static_cast<std::uint32_t>(m_frame_bytes);
    constexpr std::uint32_t SERVER_CHOICE = static_cast<std::uint32_t>(-1);
    pa_buffer_attr attributes{SERVER_CHOICE, SERVER_CHOICE, SERVER_CHOICE, SERVER_CHOICE, SERVER_CHOICE};
    // Never moved to another device: an unplugged microphone must not be replaced silently.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE);
    int connected;
    if (direction == Direction::Input) {
        // For recording, the size of the pieces the server sends. Here the latency flag is wanted:
        // the source's latency is then adjusted to this size.
        attributes.fragsize = bytes;
        pa_stream_set_read_callback(m_stream, &PulseStream::on_read, this);
        connected =
            pa_stream_connect_record(m_stream, device.c_str(), &attributes,
                                     static_cast<pa_stream_flags_t>(flags | PA_STREAM_ADJUST_LATENCY));
    } else {
        // The buffer is the stream's own: the server keeps that much of it queued. Adjusting the
        // latency would split it with the device and leave the client a few milliseconds to
        // answer each request; a late answer is a silence in the middle of the picture.
        attributes.tlength = bytes;
        pa_stream_set_write_callback(m_stream, &PulseStream::on_write, this);
        connected =
            pa_stream_connect_playback(m_stream, device.c_str(), &attributes, flags, nullptr, nullptr);
    }
    if (connected < 0) {
        return std::unexpected(m_connection->last_error());
    }
    // Leaving CREATING covers success and failure alike, so the state is checked again afterwards;
    // a false result means the deadline passed.
    if (!m_connection->wait_until([this] { return pa_stream_get_state(m_stream) != PA_STREAM_CREATING; },
                                  m_connection->answer_deadline())) {
        return std::unexpected(no_answer_error(m_connection->answer_deadline()));
    }
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        return std::unexpected(m_connection->last_error());
    }
    // Set only once the stream is ready. Before that, on_state stays quiet and the failure goes
    // back as the return value, so it is not told twice.
    m_running = true;
    return {};
}

PulseStream::~PulseStream() {
    // connect refused the settings or failed before a stream was created.
    if (m_stream == nullptr) {
        return;
    }
    // Once the callbacks are cleared under the lock, the loop thread cannot be inside one and
    // will not enter one again.
    PulseConnection::Lock lock(*m_connection);
    // Cleared before the disconnect, whose state change would otherwise call into an object that
    // is being destroyed.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    // Only a stream still being created or ready can be disconnected; a failed one just loses its
    // reference.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) {
        pa_stream_disconnect(m_stream);
    }
    pa_stream_unref(m_stream);
}

std::expected<void, HostError> PulseStream::play() {
    PulseConnection::Lock lock(*m_connection);
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        return std::unexpected(failure());
    }
    // Reset so that the success of an earlier call is not taken for this one's. on_success sets it
    // while finish waits for the operation.
    m_cork_succeeded = false;
    if (auto finished = m_connection->finish(pa_stream_cork(m_stream, 0, &PulseStream::on_success, this));
        !finished) {
        return std::unexpected(std::move(finished.error()));
    }
    // The server answered, but refused to start the stream.
    if (!m_cork_succeeded) {
        return std::unexpected(m_connection->last_error());
    }
    return {};
}

// Every callback catches at its boundary: nothing may unwind through libpulse's C frames.
void PulseStream::on_state(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    self->m_connection->signal();
    // By now the connection may be gone or only this stream; failure() tells them apart.
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED && self->m_running) {
        base::call_guarded(
            PULSE_LOOP_THREAD_NAME, [self] { self->report_once(self->failure()); }, [] {});
    }
}

void PulseStream::on_read(pa_stream*, std::size_t, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    // Reads everything that is queued, so the announced byte count is not needed. An exception
    // from the owner's callback ends in break_stream.
    base::call_guarded(
        PULSE_LOOP_THREAD_NAME, [self] { self->read_available(); }, [self] { self->break_stream(); });
}

void PulseStream::on_write(pa_stream*, std::size_t bytes, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    base::call_guarded(
        PULSE_LOOP_THREAD_NAME, [self, bytes] { self->write_requested(bytes); },
        [self] { self->break_stream(); });
}

void PulseStream::report_once(StreamFault fault) noexcept {
    if (m_failure_reported) {
        return;
    }
    // Set before the handler is called, so that a handler that throws is not called again.
    m_failure_reported = true;
    base::call_guarded(
        PULSE_LOOP_THREAD_NAME,
        [&] {
            if (m_on_error) {
                m_on_error(std::move(fault));
            }
        },
        [] {});
}

// From here on the owner's data callback is left alone: reads are discarded and write requests go
// unanswered.
void PulseStream::break_stream() noexcept {
    m_broken = true;
    report_once(StreamFault{StreamFaultKind::UnclassifiedBackend, CALLBACK_FAILED});
}

void PulseStream::on_success(pa_stream*, int success, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    // Stored before the signal, so that the waiting play() finds the result when it wakes.
    self->m_cork_succeeded = success != 0;
    self->m_connection->signal();
}

StreamFault PulseStream::failure() const {
    // Asked first, because the loss of the connection takes every stream with it and says nothing
    // about the device.
    if (!m_connection->ready()) {
        return StreamFault{StreamFaultKind::HostNotAvailable, std::nullopt};
    }
    const int error = pa_context_errno(m_connection->context());
    // The server ended the stream, as it does when its device is removed, or no longer knows the
    // device.
    if (error == PA_ERR_KILLED || error == PA_ERR_NOENTITY) {
        return StreamFault{StreamFaultKind::DeviceNotAvailable, std::nullopt};
    }
    return pulse_error(error);
}

void PulseStream::read_available() {
    // A broken stream still empties the queue, unheard, so that the server does not pile it up.
    drain_record_fragments(
        [this](const void** data, std::size_t* bytes) { return pa_stream_peek(m_stream, data, bytes); },
        [this] { pa_stream_drop(m_stream); },
        [this](const void* data, std::size_t bytes) {
            if (!m_broken) {
                deliver_input(data, bytes);
            }
        },
        [this](std::size_t bytes) {
            if (!m_broken) {
                // A hole in the recording: no data, but its length in samples, so that the owner
                // can keep time. 400 bytes of I16 are 200 samples.
                m_on_input(InputData{m_format, nullptr, bytes / sample_size(m_format), true});
            }
        });
}

void PulseStream::deliver_input(const void* data, std::size_t bytes) {
    const std::size_t size = sample_size(m_format);
    // The usual case passes libpulse's memory on without a copy; it is valid only until the
    // fragment is dropped.
    if (reinterpret_cast<std::uintptr_t>(data) % alignment_of(m_format) == 0) {
        m_on_input(InputData{m_format, data, bytes / size});
        return;
    }
    // The largest number of whole frames that fits, so no frame is split between two calls. Six
    // channels of I16 make 12-byte frames and pieces of 16380 bytes; a fragment of 36000 bytes
    // goes out as 16380, 16380 and 3240.
    const std::size_t piece = ALIGNED_INPUT_BYTES - ALIGNED_INPUT_BYTES % m_frame_bytes;
    const auto* source = static_cast<const std::byte*>(data);
    for (std::size_t offset = 0; offset < bytes; offset += piece) {
        const std::size_t length = std::min(piece, bytes - offset);
        std::memcpy(m_aligned_input.get(), source + offset, length);
        m_on_input(InputData{m_format, m_aligned_input.get(), length / size});
    }
}

// Fills the server's request in as many rounds as needed, since libpulse may offer a smaller
// buffer than asked for. It ends when less than a frame is left.
void PulseStream::write_requested(std::size_t bytes) {
    while (!m_broken && bytes >= m_frame_bytes) {
        void* data = nullptr;
        std::size_t length = bytes;
        if (pa_stream_begin_write(m_stream, &data, &length) < 0 || data == nullptr) {
            return;
        }
        // The buffer may also be larger than the request. The length is then cut to whole frames:
        // 1023 bytes of 4-byte frames become 1020.
        length = std::min(length, bytes);
        length -= length % m_frame_bytes;
        if (length == 0) {
            // Gives back the buffer that begin_write handed out, as nothing will be written into
            // it.
            pa_stream_cancel_write(m_stream);
            return;
        }
        m_on_output(OutputData{m_format, data, length / sample_size(m_format)});
        // The data already lies in libpulse's own buffer, so no free function is passed. An offset
        // of 0 relative to the write position appends it to what is queued.
        if (pa_stream_write(m_stream, data, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        bytes -= length;
    }
}

}  // namespace tessaron::audio::host
