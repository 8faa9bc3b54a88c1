#include "audio/open_playback.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace tessaron::audio {
namespace {

bool matches_default(const host::SupportedStreamConfigRange& range,
                     const host::StreamConfig& default_config) {
    return range.channels == default_config.channels && range.sample_format == default_config.sample_format;
}

bool covers(const host::SupportedStreamConfigRange& range, std::uint32_t rate) {
    return range.min_sample_rate <= rate && rate <= range.max_sample_rate;
}

// A listing that fails counts as an empty one.
std::vector<host::SupportedStreamConfigRange> output_ranges(const host::Device& device) {
    return device.supported_configs(host::Direction::Output)
        .value_or(std::vector<host::SupportedStreamConfigRange>{});
}

}  // namespace

std::uint32_t choose_output_rate(const host::StreamConfig& default_config,
                                 std::span<const host::SupportedStreamConfigRange> ranges) {
    const bool preferred = std::ranges::any_of(ranges, [&](const auto& range) {
        return matches_default(range, default_config) && covers(range, PREFERRED_SAMPLE_RATE);
    });
    return preferred ? PREFERRED_SAMPLE_RATE : default_config.sample_rate;
}

std::optional<std::uint32_t> choose_output_buffer_frames(
    const host::StreamConfig& default_config, std::uint32_t rate,
    std::span<const host::SupportedStreamConfigRange> ranges) {
    const auto range = std::ranges::find_if(ranges, [&](const auto& candidate) {
        return matches_default(candidate, default_config) && covers(candidate, rate);
    });
    if (range == ranges.end() || !range->buffer_size) {
        return std::nullopt;
    }
    const host::BufferSizeRange sizes = *range->buffer_size;
    if (sizes.min > sizes.max || sizes.max == 0) {
        return std::nullopt;
    }
    return std::clamp(std::max<std::uint32_t>(rate / 25, 1), sizes.min, sizes.max);
}

std::expected<OpenedPlayback, AudioError> open_playback(const host::Host& host, const AudioDevice& device) {
    const auto found = host.find_device(host::DeviceId{device.host_kind, device.id});
    if (!found) {
        return std::unexpected(AudioError::no_device(device.label));
    }
    const auto default_config = found->default_config(host::Direction::Output);
    if (!default_config) {
        return std::unexpected(AudioError::no_usable_config(device.label));
    }
    const std::uint32_t rate = choose_output_rate(*default_config, output_ranges(*found));
    if (rate < MIN_SAMPLE_RATE || default_config->channels == 0) {
        return std::unexpected(AudioError::no_usable_config(device.label));
    }

    auto [ring_writer, ring_reader] = new_sample_ring();
    auto state = std::make_shared<PlaybackState>();
    PlaybackWriter writer(std::move(ring_writer), state, rate);

    const std::optional<std::uint32_t> buffer_frames =
        choose_output_buffer_frames(*default_config, rate, output_ranges(*found));

    auto slot = std::make_shared<DeviceLostSlot>();
    auto on_data = playback_callback(default_config->sample_format,
                                     PlaybackFeed{std::move(ring_reader), state, default_config->channels});
    if (!on_data) {
        return std::unexpected(AudioError::no_usable_config(device.label));
    }
    const host::StreamSettings settings{default_config->channels, rate, buffer_frames,
                                        default_config->sample_format};
    auto stream = found->build_output_stream(settings, std::move(*on_data),
                                             stream_error_callback(DeviceLostReporter{device.label, slot}));
    if (!stream) {
        return std::unexpected(AudioError::backend(host::to_string(stream.error())));
    }
    return OpenedPlayback{
        PlaybackStream(std::move(*stream), std::move(state), std::move(slot), rate, default_config->channels),
        std::move(writer),
    };
}

}  // namespace tessaron::audio
