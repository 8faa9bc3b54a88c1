/*
 * Decides how a stream is opened from what the device reports about itself. choose_stream looks
 * the device up, reads its default configuration and ranges, and has choose_rate settle the rate.
 * choose_output_buffer_frames is a separate step that takes a rate and the same ranges, and uses
 * the same layout match as the output side of choose_rate.
 */
#include "audio/stream_choice.hpp"

#include <algorithm>
#include <utility>

namespace tessaron::audio {
namespace {

bool covers(const host::SupportedStreamConfigRange& range, std::uint32_t rate) {
    return range.min_sample_rate <= rate && rate <= range.max_sample_rate;
}

bool matches_default(const host::SupportedStreamConfigRange& range,
                     const host::StreamConfig& default_config) {
    return range.channels == default_config.channels && range.sample_format == default_config.sample_format;
}

}  // namespace

std::uint32_t choose_rate(host::Direction direction, const host::StreamConfig& default_config,
                          std::span<const host::SupportedStreamConfigRange> ranges) {
    // With no ranges nothing matches, so the default rate is returned.
    const bool preferred = std::ranges::any_of(ranges, [&](const auto& range) {
        return (direction == host::Direction::Input || matches_default(range, default_config)) &&
               covers(range, PREFERRED_SAMPLE_RATE);
    });
    return preferred ? PREFERRED_SAMPLE_RATE : default_config.sample_rate;
}

std::optional<std::uint32_t> choose_output_buffer_frames(
    const host::StreamConfig& default_config, std::uint32_t rate,
    std::span<const host::SupportedStreamConfigRange> ranges) {
    // Only the first match counts; if its sizes are unusable, later ranges are not tried.
    const auto range = std::ranges::find_if(ranges, [&](const auto& candidate) {
        return matches_default(candidate, default_config) && covers(candidate, rate);
    });
    if (range == ranges.end() || !range->buffer_size) {
        return std::nullopt;
    }
    const host::BufferSizeRange sizes = *range->buffer_size;
    // std::clamp is undefined when min exceeds max, and a maximum of 0 would yield a buffer of no
    // frames.
    if (sizes.min > sizes.max || sizes.max == 0) {
        return std::nullopt;
    }
    // At 48,000 Hz, 40 ms is 48,000 / 25 = 1,920 frames; sizes of 256 to 1,024 bring that down to
    // 1,024.
    return std::clamp(std::max<std::uint32_t>(rate / 25, 1), sizes.min, sizes.max);
}

std::expected<StreamChoice, AudioError> choose_stream(const host::Host& host, const AudioDevice& device,
                                                      host::Direction direction) {
    auto found = host.find_device(host::DeviceId{device.host_kind, device.id});
    if (!found) {
        return std::unexpected(AudioError::no_device(device.label));
    }
    const auto default_config = found->default_config(direction);
    if (!default_config) {
        return std::unexpected(AudioError::no_usable_config(device.label));
    }
    // A failed listing is not an error: it becomes an empty list, which leads to the default rate.
    std::vector<host::SupportedStreamConfigRange> ranges =
        found->supported_configs(direction).value_or(std::vector<host::SupportedStreamConfigRange>{});
    const std::uint32_t rate = choose_rate(direction, *default_config, ranges);
    // Tests the chosen rate, not the default one, so a low default passes when 48 kHz was picked.
    if (rate < MIN_SAMPLE_RATE || default_config->channels == 0) {
        return std::unexpected(AudioError::no_usable_config(device.label));
    }
    return StreamChoice{std::move(found), *default_config, std::move(ranges), rate};
}

}  // namespace tessaron::audio
