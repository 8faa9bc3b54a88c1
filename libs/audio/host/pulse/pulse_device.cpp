/*
 * Turns the server's sink and source records into devices that answer from their own copy of the
 * record. Identity, names and configurations cost no request and describe the device as it was
 * when listed; building a stream is what uses the shared connection. Configurations and streams
 * are refused for the direction the record does not have.
 */
#include "audio/host/pulse/pulse_device.hpp"

#include "audio/host/pulse/pulse_stream.hpp"
#include "base/utf8_lossy.hpp"

#include <algorithm>
#include <array>

namespace tessaron::audio::host {
namespace {

// The server converts every format, so a device whose own format the program does not convert
// is offered as 32-bit float, which loses nothing.
SampleFormat native_format(pa_sample_format_t format) {
    // The NE names mean the machine's own byte order: on a little-endian machine a big-endian
    // 16-bit device falls to the default and is offered as F32, as a 24-bit one is.
    switch (format) {
        case PA_SAMPLE_S16NE:
            return SampleFormat::I16;
        case PA_SAMPLE_S32NE:
            return SampleFormat::I32;
        default:
            return SampleFormat::F32;
    }
}

HostError wrong_direction() {
    return HostError{StreamFaultKind::ConfigurationNotSupported, std::nullopt};
}

}  // namespace

// The record and its strings are libpulse's and last only as long as the callback, so they are
// copied here; a null string becomes an empty one, as std::string cannot be built from null.
PulseDeviceInfo sink_device_info(const pa_sink_info& info) {
    return {Direction::Output, info.name != nullptr ? info.name : "",
            info.description != nullptr ? info.description : "", info.sample_spec};
}

PulseDeviceInfo source_device_info(const pa_source_info& info) {
    return {Direction::Input, info.name != nullptr ? info.name : "",
            info.description != nullptr ? info.description : "", info.sample_spec};
}

std::expected<DeviceId, HostError> PulseDevice::id() const {
    return DeviceId{HostKind::PulseAudio, m_info.name};
}

std::expected<DeviceDescription, HostError> PulseDevice::description() const {
    // A device without a description shows its name. Only the shown text is decoded; id() keeps
    // the name's bytes as the server gave them, since streams are opened by that name.
    const std::string& shown = m_info.description.empty() ? m_info.name : m_info.description;
    return DeviceDescription{base::decode_utf8_lossy(shown), std::nullopt};
}

std::expected<StreamConfig, HostError> PulseDevice::default_config(Direction direction) const {
    if (!supports(direction)) {
        return std::unexpected(wrong_direction());
    }
    return StreamConfig{m_info.sample_spec.channels, m_info.sample_spec.rate,
                        native_format(m_info.sample_spec.format)};
}

std::expected<std::vector<SupportedStreamConfigRange>, HostError> PulseDevice::supported_configs(
    Direction direction) const {
    if (!supports(direction)) {
        return std::unexpected(wrong_direction());
    }
    const SampleFormat native = native_format(m_info.sample_spec.format);
    // The native format leads and is not repeated: an I16 device lists I16, F32, I32.
    std::vector<SampleFormat> formats{native};
    for (SampleFormat format : {SampleFormat::F32, SampleFormat::I32, SampleFormat::I16}) {
        if (format != native) {
            formats.push_back(format);
        }
    }
    std::vector<SupportedStreamConfigRange> ranges;
    for (SampleFormat format : formats) {
        ranges.push_back({m_info.sample_spec.channels, 1, PA_RATE_MAX, PULSE_BUFFER_FRAMES, format});
    }
    return ranges;
}

std::expected<std::unique_ptr<Stream>, HostError> PulseDevice::build_input_stream(
    const StreamSettings& settings, InputDataCallback on_data, ErrorCallback on_error) const {
    if (!supports(Direction::Input)) {
        return std::unexpected(wrong_direction());
    }
    return PulseStream::build_input(m_connection, m_info.name, settings, std::move(on_data),
                                    std::move(on_error));
}

std::expected<std::unique_ptr<Stream>, HostError> PulseDevice::build_output_stream(
    const StreamSettings& settings, OutputDataCallback on_data, ErrorCallback on_error) const {
    if (!supports(Direction::Output)) {
        return std::unexpected(wrong_direction());
    }
    return PulseStream::build_output(m_connection, m_info.name, settings, std::move(on_data),
                                     std::move(on_error));
}

}  // namespace tessaron::audio::host
