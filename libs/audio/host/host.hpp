// The sound-device and stream layer: hosts (PulseAudio, ALSA) with their devices, the devices'
// identity, names and stream configurations, and streams whose data and error callbacks run on the
// layer's own threads. Every type here is used from the UI thread unless it says otherwise.
#pragma once

#include "audio/host/sample_format.hpp"
#include "audio/host/stream_fault.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaron::audio::host {

enum class HostKind : std::uint8_t { PulseAudio = 0, Alsa = 1 };

enum class Direction : std::uint8_t { Input, Output };

// A device's identity: found again on its host by these two.
struct DeviceId {
    HostKind host_kind = HostKind::PulseAudio;
    std::string id;

    friend bool operator==(const DeviceId&, const DeviceId&) = default;
};

struct DeviceDescription {
    std::string name;                   // display name, valid UTF-8
    std::optional<std::string> driver;  // driver text, where the host has one
};

struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;  // Hz
    SampleFormat sample_format = SampleFormat::F32;

    friend bool operator==(const StreamConfig&, const StreamConfig&) = default;
};

// Buffer sizes in frames that a device accepts.
struct BufferSizeRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;

    friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};

struct SupportedStreamConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t min_sample_rate = 0;           // Hz
    std::uint32_t max_sample_rate = 0;           // Hz
    std::optional<BufferSizeRange> buffer_size;  // absent when the host cannot tell
    SampleFormat sample_format = SampleFormat::F32;

    friend bool operator==(const SupportedStreamConfigRange&, const SupportedStreamConfigRange&) = default;
};

// How a stream is built: absent buffer_frames leaves the buffer size to the host.
struct StreamSettings {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;  // Hz
    std::optional<std::uint32_t> buffer_frames;
    SampleFormat sample_format = SampleFormat::F32;

    friend bool operator==(const StreamSettings&, const StreamSettings&) = default;
};

// One buffer of captured audio: interleaved samples of the stream's format, aligned for it. A hole
// is a stretch the server lost: `samples` samples with no data behind them.
struct InputData {
    SampleFormat format;
    const void* data;
    std::size_t samples;
    bool hole = false;

    // The samples as T; empty when T does not carry the buffer's format, and for a hole.
    template <class T>
    std::span<const T> as() const {
        if (hole || format != SampleFormatOf<T>::value) {
            return {};
        }
        return {static_cast<const T*>(data), samples};
    }
};

// One device buffer to fill for playback: interleaved samples of the stream's format, aligned.
struct OutputData {
    SampleFormat format;
    void* data;
    std::size_t samples;

    template <class T>
    std::span<T> as() const {
        if (format != SampleFormatOf<T>::value) {
            return {};
        }
        return {static_cast<T*>(data), samples};
    }
};

// Data callbacks run on the layer's thread for every buffer; they must not block or allocate.
using InputDataCallback = std::move_only_function<void(const InputData&)>;
using OutputDataCallback = std::move_only_function<void(const OutputData&)>;
// Runs on the layer's thread, at most once per failure of a running stream.
using ErrorCallback = std::move_only_function<void(StreamFault)>;

// A built stream. It stays silent until play(); dropping it stops it, and once the destructor has
// returned none of its callbacks runs again.
class Stream {
  public:
    virtual ~Stream() = default;
    [[nodiscard]] virtual std::expected<void, HostError> play() = 0;
};

class Device {
  public:
    virtual ~Device() = default;

    [[nodiscard]] virtual std::expected<DeviceId, HostError> id() const = 0;
    [[nodiscard]] virtual std::expected<DeviceDescription, HostError> description() const = 0;
    virtual bool supports(Direction direction) const = 0;
    // False for a device without a clock of its own, which hands out or takes samples as fast as
    // they are asked for (ALSA's "null"): it is never picked for the user.
    virtual bool has_clock() const { return true; }
    [[nodiscard]] virtual std::expected<StreamConfig, HostError> default_config(
        Direction direction) const = 0;
    [[nodiscard]] virtual std::expected<std::vector<SupportedStreamConfigRange>, HostError> supported_configs(
        Direction direction) const = 0;

    // The stream hands each callback buffers in settings.sample_format.
    [[nodiscard]] virtual std::expected<std::unique_ptr<Stream>, HostError> build_input_stream(
        const StreamSettings& settings, InputDataCallback on_data, ErrorCallback on_error) const = 0;
    [[nodiscard]] virtual std::expected<std::unique_ptr<Stream>, HostError> build_output_stream(
        const StreamSettings& settings, OutputDataCallback on_data, ErrorCallback on_error) const = 0;
};

class Host {
  public:
    virtual ~Host() = default;

    virtual HostKind kind() const = 0;
    // Every device of the host, in the host's enumeration order.
    [[nodiscard]] virtual std::expected<std::vector<std::unique_ptr<Device>>, HostError> devices() const = 0;
    // The host's default device of `direction`; fails when there is none.
    [[nodiscard]] virtual std::expected<std::unique_ptr<Device>, HostError> default_device(
        Direction direction) const = 0;
    // The device with this identity, or null when the host has none (or cannot list its devices).
    // By default the first listed device whose id matches.
    virtual std::unique_ptr<Device> find_device(const DeviceId& id) const;
};

}  // namespace tessaron::audio::host
