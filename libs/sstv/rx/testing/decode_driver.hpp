// Test support: drives a decoder from an ideal feed the way the block driver does for a picture
// announced by a VIS header — stage each block, place the clock from the first staged sample,
// measure every ready group's sync pulse, decode it, take its events, refine the slant — but
// without sync tracking. Lets the decoding core be tested and measured on its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <vector>

#include "sstv/rx/decoder/rx_decoder.hpp"
#include "sstv/rx/input/demodulated_block.hpp"
#include "sstv/rx/sync/sync_observation.hpp"
#include "sstv/rx/testing/ideal_feed.hpp"

namespace tessaron::sstv::testing {

struct DriveOptions {
    std::size_t block_samples = 4096;
    bool refine_live = true;                   // run the live slant refinement after each group
    std::uint64_t max_samples = UINT64_MAX;    // stop feeding after this many samples
    std::uint64_t stop_at_group = UINT64_MAX;  // stop once next_group reaches this
};

class DecodeDriver {
  public:
    explicit DecodeDriver(IdealFeed& feed) : m_feed(feed) {}

    // Feeds blocks until the decoder is Complete, a limit is reached or a step fails.
    std::expected<void, SstvError> run(RxDecoder& decoder, const DriveOptions& options = {}) {
        std::uint64_t fed = 0;
        while (decoder.state().kind != DecoderStateKind::Complete && fed < options.max_samples &&
               decoder.raster().next_group < options.stop_at_group) {
            const std::size_t count = static_cast<std::size_t>(
                std::min<std::uint64_t>(options.block_samples, options.max_samples - fed));
            const DemodulatedBlock block = next_block(count);
            fed += count;
            if (auto staged = stage(decoder, block); !staged) {
                return staged;
            }
            if (auto decoded = decode_ready_groups(decoder, options); !decoded) {
                return decoded;
            }
        }
        return {};
    }

    // After completion: stages `count` more samples into the rebuild staging only.
    std::expected<void, SstvError> stage_tail(RxDecoder& decoder, std::size_t count) {
        const DemodulatedBlock block = next_block(count);
        if (auto valid = validate_demodulated_block(block, 0, count); !valid) {
            return valid;
        }
        decoder.rebuild_staging()->append(block.frequency, block.sync, count);
        decoder.staged_end() = block.first_sample + count;
        return {};
    }

  private:
    DemodulatedBlock next_block(std::size_t count) {
        m_frequency.resize(count);
        m_sync.resize(count);
        const std::uint64_t first = m_feed.position();
        m_feed.fill(m_frequency, m_sync);
        return {m_frequency, m_sync, first};
    }

    static std::expected<void, SstvError> stage(RxDecoder& decoder, const DemodulatedBlock& block) {
        const std::size_t count = block.frequency.size();
        if (auto valid = validate_demodulated_block(block, 0, count); !valid) {
            return valid;
        }
        if (!decoder.live_staging()) {
            decoder.live_staging().emplace(block.first_sample, 0);
            if (const auto capacity = decoder.rebuild_capacity()) {
                decoder.rebuild_staging().emplace(
                    block.first_sample, std::min<std::uint64_t>(2 * decoder.picture_samples(), *capacity));
            }
        }
        if (decoder.rebuild_staging()) {
            decoder.rebuild_staging()->append(block.frequency, block.sync, count);
        }
        decoder.live_staging()->append(block.frequency, block.sync, count);
        decoder.staged_end() = block.first_sample + count;
        if (!decoder.raster().clock) {
            const double start = static_cast<double>(decoder.live_staging()->base()) +
                                 samples_in(decoder.profile().prefix_ps, decoder.sample_rate());
            decoder.raster().clock = LineClock{start, static_cast<double>(decoder.sample_rate())};
            decoder.raster().state = DecoderState::receiving(0);
        }
        return {};
    }

    static bool next_group_ready(const RxDecoder& decoder) {
        if (decoder.raster().next_group >= decoder.group_count()) {
            return false;
        }
        const ScanSlot last = *last_scan_segment(decoder.profile());
        const auto window = decoder.pixel_window(decoder.raster().next_group, last.start, last.length,
                                                 mode_spec(decoder.mode()).width - 1);
        return window && window->hi <= decoder.live_staging()->end();
    }

    static std::expected<void, SstvError> decode_ready_groups(RxDecoder& decoder,
                                                              const DriveOptions& options) {
        while (next_group_ready(decoder) && decoder.raster().next_group < options.stop_at_group) {
            if (const auto observation = observe_line_sync(*decoder.live_staging(), decoder.profile(),
                                                           decoder.raster().next_group, decoder.sample_rate(),
                                                           decoder.sync_lag_ps(), *decoder.raster().clock)) {
                decoder.sync_track().recent_observations.push(*observation);
                decoder.sync_track().observations.push_back(*observation);
            }
            const auto row = decoder.decode_scan_group();
            if (!row) {
                return std::unexpected(row.error());
            }
            decoder.raster().events.push_back(DecoderEvent::row_decoded(*row));
            if (const auto pending = decoder.raster().pending_row) {
                decoder.raster().events.push_back(DecoderEvent::row_decoded(*pending));
                decoder.raster().pending_row.reset();
            }
            if (options.refine_live) {
                decoder.refine_slant_live();
            }
            while (decoder.pop_decoder_event()) {
            }
        }
        return {};
    }

    IdealFeed& m_feed;
    std::vector<float> m_frequency;
    std::vector<float> m_sync;
};

}  // namespace tessaron::sstv::testing
