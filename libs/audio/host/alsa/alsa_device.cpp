/*
 * Answers a host's questions about one ALSA PCM by opening it and examining its configuration
 * space. A first probe settles which directions work, and the device relies on that result when it
 * later refuses a direction. Configuration queries open the PCM anew on each call and narrow the
 * space they get: the default query narrows it directly and stops at the first format accepted,
 * while the listing tries each format and channel count on a copy. Streams are built from the
 * PCM's name, not from a handle opened here.
 */
#include "audio/host/alsa/alsa_device.hpp"

#include "audio/host/alsa/alsa_pcm.hpp"
#include "audio/host/alsa/alsa_stream.hpp"
#include "base/utf8_lossy.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace tessaron::audio::host {
namespace {

// Tried from left to right, and the first format the PCM accepts becomes the default. Formats in
// this list and the next must have an ALSA counterpart, because the result of alsa_format is
// dereferenced unchecked.
constexpr std::array<SampleFormat, 4> DEFAULT_FORMAT_ORDER{SampleFormat::I16, SampleFormat::I32,
                                                           SampleFormat::F32, SampleFormat::U16};
constexpr std::array<SampleFormat, 4> LISTED_FORMATS{SampleFormat::I16, SampleFormat::I32, SampleFormat::U16,
                                                     SampleFormat::F32};
constexpr std::uint16_t PREFERRED_CHANNELS = 2;
constexpr unsigned PREFERRED_RATE = 48'000;

HostError wrong_direction() {
    return HostError{StreamFaultKind::ConfigurationNotSupported, std::nullopt};
}

std::uint32_t to_u32(unsigned long frames) {
    // Clamping matters where unsigned long has 64 bits: a limit of 2^32 becomes 4,294,967,295,
    // while a bare cast would turn it into 0.
    return static_cast<std::uint32_t>(
        std::min<unsigned long>(frames, std::numeric_limits<std::uint32_t>::max()));
}

// Whether `pcm` opens in `direction`, and with a clock: the null plugin has none.
struct Probe {
    bool opens = false;
    // Stays true for a direction that was not probed or did not open, so that it cannot veto the
    // clock of the direction that did.
    bool clocked = true;
};

Probe probe(const std::string& pcm, Direction direction) {
    const auto opened = open_alsa_pcm(pcm, direction);
    if (!opened) {
        return {};
    }
    return {true, snd_pcm_type(opened->get()) != SND_PCM_TYPE_NULL};
}

// A copy of `space` narrowed to one format and channel count, or nothing when the PCM refuses it.
AlsaHwParams narrowed(snd_pcm_t* pcm, const snd_pcm_hw_params_t* space, snd_pcm_format_t format,
                      unsigned channels) {
    snd_pcm_hw_params_t* raw = nullptr;
    if (snd_pcm_hw_params_malloc(&raw) < 0) {
        return nullptr;
    }
    // From here params owns the allocation, so the early return below needs no cleanup of its own.
    AlsaHwParams params(raw);
    // Setting a format or channel count narrows the container for good. Working on a copy leaves
    // the full space for the next combination.
    snd_pcm_hw_params_copy(params.get(), space);
    if (snd_pcm_hw_params_set_format(pcm, params.get(), format) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, params.get(), channels) < 0) {
        return nullptr;
    }
    return params;
}

std::optional<SupportedStreamConfigRange> range_of(const snd_pcm_hw_params_t* params, SampleFormat format,
                                                   unsigned channels) {
    unsigned min_rate = 0;
    unsigned max_rate = 0;
    snd_pcm_uframes_t min_period = 0;
    snd_pcm_uframes_t max_period = 0;
    if (snd_pcm_hw_params_get_rate_min(params, &min_rate, nullptr) < 0 ||
        snd_pcm_hw_params_get_rate_max(params, &max_rate, nullptr) < 0) {
        return std::nullopt;
    }
    // A stream's buffer size is the period, the frames each callback handles.
    std::optional<BufferSizeRange> buffer;
    // Rate limits are essential to a range, but unreadable period limits only leave its buffer
    // size unset.
    if (snd_pcm_hw_params_get_period_size_min(params, &min_period, nullptr) >= 0 &&
        snd_pcm_hw_params_get_period_size_max(params, &max_period, nullptr) >= 0) {
        buffer = BufferSizeRange{to_u32(min_period), to_u32(max_period)};
    }
    return SupportedStreamConfigRange{static_cast<std::uint16_t>(channels), min_rate, max_rate, buffer,
                                      format};
}

}  // namespace

std::string first_description_line(const std::string& description) {
    std::string line = description.substr(0, description.find('\n'));
    // A shorter line means a line break was found, and only then is a carriage return part of the
    // line ending: "Card\r\nFront" gives "Card", while a lone "Card\r" is kept as it is.
    if (line.size() < description.size() && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::optional<AlsaDeviceInfo> probe_alsa_device(std::string pcm, std::optional<std::string> description,
                                                const std::optional<std::string>& ioid) {
    // ALSA leaves the direction hint out for a PCM that serves both ways, so a missing value
    // passes both tests. With "Input" only the input side is opened. Both probes need the name and
    // so must run before it is moved into the record.
    const Probe input = ioid.value_or("Input") == "Input" ? probe(pcm, Direction::Input) : Probe{};
    const Probe output = ioid.value_or("Output") == "Output" ? probe(pcm, Direction::Output) : Probe{};
    AlsaDeviceInfo info{std::move(pcm), std::move(description), input.opens, output.opens,
                        input.clocked && output.clocked};
    if (!info.input && !info.output) {
        return std::nullopt;
    }
    return info;
}

std::expected<DeviceId, HostError> AlsaDevice::id() const {
    // The id keeps the name's exact bytes, whereas description() replaces invalid UTF-8 for
    // display.
    return DeviceId{HostKind::Alsa, m_info.pcm};
}

std::expected<DeviceDescription, HostError> AlsaDevice::description() const {
    std::string name = m_info.description ? first_description_line(*m_info.description) : std::string();
    if (name.empty()) {
        name = m_info.pcm;
    }
    // The PCM name doubles as driver text, which lets two entries both called "USB Audio" be told
    // apart by, say, "hw:CARD=Dev,DEV=0".
    return DeviceDescription{base::decode_utf8_lossy(name), base::decode_utf8_lossy(m_info.pcm)};
}

bool AlsaDevice::supports(Direction direction) const {
    return direction == Direction::Input ? m_info.input : m_info.output;
}

std::expected<AlsaDevice::OpenedSpace, HostError> AlsaDevice::open_space(Direction direction) const {
    if (!supports(direction)) {
        return std::unexpected(wrong_direction());
    }
    auto pcm = open_alsa_pcm(m_info.pcm, direction);
    if (!pcm) {
        return std::unexpected(pcm.error());
    }
    auto space = alsa_configuration_space(pcm->get());
    if (!space) {
        return std::unexpected(space.error());
    }
    // The PCM travels with its space because later narrowing calls need both.
    return OpenedSpace{std::move(*pcm), std::move(*space)};
}

std::expected<StreamConfig, HostError> AlsaDevice::default_config(Direction direction) const {
    auto opened = open_space(direction);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    snd_pcm_t* pcm = opened->pcm.get();
    snd_pcm_hw_params_t* space = opened->space.get();
    for (SampleFormat format : DEFAULT_FORMAT_ORDER) {
        // A refused format leaves the space as it was.
        if (snd_pcm_hw_params_set_format(pcm, space, *alsa_format(format)) < 0) {
            continue;
        }
        unsigned channels = PREFERRED_CHANNELS;
        unsigned rate = PREFERRED_RATE;
        // Both calls write back the nearest value the PCM offers: a mono device fixed at 44,100 Hz
        // turns the wishes 2 and 48,000 into 1 and 44,100.
        if (snd_pcm_hw_params_set_channels_near(pcm, space, &channels) < 0 ||
            snd_pcm_hw_params_set_rate_near(pcm, space, &rate, nullptr) < 0 ||
            channels > std::numeric_limits<std::uint16_t>::max()) {
            // The space is already bound to this format, so going on to the next one would not
            // start from a full space; the search ends with an error instead.
            break;
        }
        return StreamConfig{static_cast<std::uint16_t>(channels), rate, format};
    }
    return std::unexpected(HostError{StreamFaultKind::ConfigurationNotSupported, std::nullopt});
}

std::expected<std::vector<SupportedStreamConfigRange>, HostError> AlsaDevice::supported_configs(
    Direction direction) const {
    auto opened = open_space(direction);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    snd_pcm_t* pcm = opened->pcm.get();
    snd_pcm_hw_params_t* space = opened->space.get();
    unsigned min_channels = 0;
    unsigned max_channels = 0;
    if (snd_pcm_hw_params_get_channels_min(space, &min_channels) < 0 ||
        snd_pcm_hw_params_get_channels_max(space, &max_channels) < 0) {
        return std::unexpected(HostError{StreamFaultKind::ConfigurationNotSupported, std::nullopt});
    }
    // Some plugin PCMs report an enormous maximum, and each count costs one trial per format, so
    // the cap keeps the loop short.
    max_channels = std::min<unsigned>(max_channels, ALSA_MAX_LISTED_CHANNELS);
    std::vector<SupportedStreamConfigRange> ranges;
    for (SampleFormat format : LISTED_FORMATS) {
        // A reported minimum of 0 is raised to 1. For 1 to 2 channels the four formats give at
        // most eight ranges, grouped by format with mono first.
        for (unsigned channels = std::max(min_channels, 1u); channels <= max_channels; ++channels) {
            const AlsaHwParams params = narrowed(pcm, space, *alsa_format(format), channels);
            if (!params) {
                continue;
            }
            if (auto range = range_of(params.get(), format, channels)) {
                ranges.push_back(*range);
            }
        }
    }
    // An empty list is a valid answer and means that no listed combination was accepted.
    return ranges;
}

std::expected<std::unique_ptr<Stream>, HostError> AlsaDevice::build_input_stream(
    const StreamSettings& settings, InputDataCallback on_data, ErrorCallback on_error) const {
    // Uses the probe's stored result, so a wrong direction is refused before any PCM is opened.
    if (!supports(Direction::Input)) {
        return std::unexpected(wrong_direction());
    }
    return AlsaStream::build_input(m_info.pcm, settings, std::move(on_data), std::move(on_error));
}

std::expected<std::unique_ptr<Stream>, HostError> AlsaDevice::build_output_stream(
    const StreamSettings& settings, OutputDataCallback on_data, ErrorCallback on_error) const {
    if (!supports(Direction::Output)) {
        return std::unexpected(wrong_direction());
    }
    return AlsaStream::build_output(m_info.pcm, settings, std::move(on_data), std::move(on_error));
}

}  // namespace tessaron::audio::host
