/*
 * Prepares both ends of a playback path before any audio runs. Samples pushed into the returned
 * writer pass through the ring to the feed that the data callback owns. Writer, feed and stream
 * share one PlaybackState, through which they see each other's flags.
 */
#include "audio/open_playback.hpp"

#include <utility>

namespace tessaron::audio {
std::expected<OpenedPlayback, AudioError> open_playback(const host::Host& host, const AudioDevice& device) {
    auto choice = choose_stream(host, device, host::Direction::Output);
    if (!choice) {
        return std::unexpected(std::move(choice.error()));
    }
    const host::StreamConfig& default_config = choice->default_config;
    const std::uint32_t rate = choice->rate;

    auto [ring_writer, ring_reader] = new_sample_ring();
    // Copied into the writer and the feed and moved into the stream last; an earlier move would
    // leave the later users with null.
    auto state = std::make_shared<PlaybackState>();
    PlaybackWriter writer(std::move(ring_writer), state, rate);

    // Uses the chosen rate, not the default one: 40 ms are 1,920 frames at 48,000 Hz but 1,764 at
    // 44,100 Hz, before clamping.
    const std::optional<std::uint32_t> buffer_frames =
        choose_output_buffer_frames(default_config, rate, choice->ranges);

    auto slot = std::make_shared<DeviceLostSlot>();
    auto on_data = playback_callback(default_config.sample_format,
                                     PlaybackFeed{std::move(ring_reader), state, default_config.channels});
    if (!on_data) {
        return std::unexpected(AudioError::no_usable_config(device.label));
    }
    const host::StreamSettings settings{default_config.channels, rate, buffer_frames,
                                        default_config.sample_format};
    auto stream = choice->device->build_output_stream(
        settings, std::move(*on_data), stream_error_callback(DeviceLostReporter{device.label, slot}));
    if (!stream) {
        return std::unexpected(AudioError::backend(host::to_string(stream.error())));
    }
    return OpenedPlayback{
        PlaybackStream(std::move(*stream), std::move(state), std::move(slot), rate, default_config.channels),
        std::move(writer),
    };
}

}  // namespace tessaron::audio
