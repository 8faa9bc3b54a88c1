// Test support: the line decoder's private state and steps, for tests that set up a decoder in a
// given state or drive one step of the block driver or the sync tracker on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "sstv_rx/decoder/rx_decoder.hpp"

namespace tessaron::rx::testing {

// Forwards straight to the decoder's own members, keeping no copy and no state of its own. The
// accessors return references, so a test that writes through one changes what the decoder's next
// step reads, and a reference is good only as long as the decoder lives. The const overloads allow
// inspection without that power. The remaining functions run one step on the decoder passed in and
// hand its result or error back unchanged.
struct DecoderAccess {
    static DecoderRaster& raster(RxDecoder& decoder) { return decoder.m_raster; }
    static const DecoderRaster& raster(const RxDecoder& decoder) { return decoder.m_raster; }
    static std::optional<SampleStaging>& live_staging(RxDecoder& decoder) { return decoder.m_live; }
    static const std::optional<SampleStaging>& live_staging(const RxDecoder& decoder) {
        return decoder.m_live;
    }
    static std::optional<SampleStaging>& rebuild_staging(RxDecoder& decoder) { return decoder.m_rebuild; }
    static const std::optional<SampleStaging>& rebuild_staging(const RxDecoder& decoder) {
        return decoder.m_rebuild;
    }
    // Refers to the optional itself, so a test can clear the value as well as set it; with no
    // const overload, even reading it needs a mutable decoder.
    static std::optional<std::uint64_t>& staged_end(RxDecoder& decoder) { return decoder.m_staged_end; }
    static SyncTrackState& sync_track(RxDecoder& decoder) { return decoder.m_track; }
    static const SyncTrackState& sync_track(const RxDecoder& decoder) { return decoder.m_track; }

    static std::expected<void, DecoderError> feed_demodulated_block(RxDecoder& decoder,
                                                                    const DemodulatedBlock& block,
                                                                    std::size_t start, std::size_t count) {
        return decoder.feed_demodulated_block(block, start, count);
    }
    static std::expected<LineClock, DecoderError> initial_clock(const RxDecoder& decoder) {
        return decoder.initial_clock();
    }
    static std::expected<void, DecoderError> resume_at_staged_group(RxDecoder& decoder,
                                                                    const LineClock& clock) {
        return decoder.resume_at_staged_group(clock);
    }
    static std::expected<void, DecoderError> track_group_sync(RxDecoder& decoder) {
        return decoder.track_group_sync();
    }
};

}  // namespace tessaron::rx::testing
