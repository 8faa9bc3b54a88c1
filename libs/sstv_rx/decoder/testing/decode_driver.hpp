// Test support: drives a decoder from an ideal feed the way the block driver does for a picture
// announced by a VIS header — take blocks, stage samples just in time, place the clock from the
// first staged sample, measure every ready group's sync pulse, decode it, take its events, refine
// the slant — but without sync tracking. Lets the decoding core be tested and measured on its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <vector>

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/testing/ideal_feed.hpp"
#include "sstv_rx/front_end/demodulated_block.hpp"

namespace tessaron::rx::testing {

struct DriveOptions {
    std::size_t block_samples = 4096;
    bool refine_live = true;  // run the live slant refinement after each group
    std::uint64_t stop_at_group = std::numeric_limits<std::uint64_t>::max();  // stop at this next_group
};

// `Feed` hands out consecutive samples as IdealFeed does: fill(frequency, sync) and position().
template <typename Feed = IdealFeed>
class DecodeDriver {
  public:
    explicit DecodeDriver(Feed& feed) : m_feed(feed) {}

    // Takes blocks until the decoder is Complete, next_group reaches the stop or a step fails.
    // What a block holds beyond the picture stays for stage_tail.
    [[nodiscard]] std::expected<void, DecoderError> run(RxDecoder& decoder,
                                                        const DriveOptions& options = {}) {
        while (decoder.state().kind != DecoderStateKind::Complete &&
               decoder.raster().next_group < options.stop_at_group) {
            if (m_taken == m_frequency.size()) {
                next_block(options.block_samples);
            }
            if (auto step = step_once(decoder, options); !step) {
                return step;
            }
        }
        return {};
    }

    // After completion: stages `count` more samples (the rest of the last block first) into the
    // rebuild staging only.
    [[nodiscard]] std::expected<void, DecoderError> stage_tail(RxDecoder& decoder, std::size_t count) {
        while (count > 0) {
            if (m_taken == m_frequency.size()) {
                next_block(count);
            }
            const std::size_t n = std::min(count, m_frequency.size() - m_taken);
            const DemodulatedBlock block = untaken();
            if (auto appended = decoder.append_rebuild_block(
                    {block.frequency.first(n), block.sync.first(n), block.first_sample});
                !appended) {
                return appended;
            }
            m_taken += n;
            count -= n;
        }
        return {};
    }

    // Every event taken from the decoder, oldest first.
    const std::vector<DecoderEvent>& events() const { return m_events; }

  private:
    void next_block(std::size_t count) {
        m_frequency.resize(count);
        m_sync.resize(count);
        m_first = m_feed.position();
        m_feed.fill(m_frequency, m_sync);
        m_taken = 0;
    }

    DemodulatedBlock untaken() const {
        return {std::span<const float>(m_frequency).subspan(m_taken),
                std::span<const float>(m_sync).subspan(m_taken), m_first + m_taken};
    }

    // Decodes the next group when its samples are all staged, else stages just enough of the block.
    [[nodiscard]] std::expected<void, DecoderError> step_once(RxDecoder& decoder,
                                                              const DriveOptions& options) {
        if (decoder.clock()) {
            const std::optional<std::uint64_t> needed = last_sample_needed(decoder);
            if (!needed) {
                return std::unexpected(DecoderError{DecoderErrorKind::SamplePositionOverflow});
            }
            if (*needed <= decoder.stagings().live()->end()) {
                return decode_group(decoder, options);
            }
            return stage(decoder, static_cast<std::size_t>(*needed - decoder.stagings().live()->end()));
        }
        return stage(decoder, 1);
    }

    // The picture's start is known: its clock is placed at the first sample staged.
    [[nodiscard]] std::expected<void, DecoderError> stage(RxDecoder& decoder, std::size_t wanted) {
        const DemodulatedBlock block = untaken();
        const std::size_t count = std::min(std::max<std::size_t>(1, wanted), block.frequency.size());
        if (auto staged = decoder.stage(block, 0, count); !staged) {
            return staged;
        }
        if (!decoder.clock()) {
            const auto clock = decoder.groups().after_vis(*decoder.stagings().live());
            if (!clock) {
                return std::unexpected(clock.error());
            }
            if (auto started = decoder.start_receiving(*clock); !started) {
                return started;
            }
        }
        m_taken += count;
        return {};
    }

    // One past the last sample of the next group's last pixel.
    static std::optional<std::uint64_t> last_sample_needed(const RxDecoder& decoder) {
        const auto window = decoder.groups().last_pixel_window(*decoder.clock(), decoder.raster().next_group);
        return window && *window ? std::optional((*window)->hi) : std::nullopt;
    }

    [[nodiscard]] std::expected<void, DecoderError> decode_group(RxDecoder& decoder,
                                                                 const DriveOptions& options) {
        decoder.observe_group_sync();
        if (auto decoded = decoder.decode_next_group(); !decoded) {
            return decoded;
        }
        if (options.refine_live) {
            decoder.refine_slant_live();
        }
        while (const auto event = decoder.pop_decoder_event()) {
            m_events.push_back(*event);
        }
        return {};
    }

    Feed& m_feed;
    std::vector<float> m_frequency;
    std::vector<float> m_sync;
    std::uint64_t m_first = 0;
    std::size_t m_taken = 0;
    std::vector<DecoderEvent> m_events;
};

}  // namespace tessaron::rx::testing
