// The line decoder's stores of demodulated samples: the live staging the groups are decoded from,
// trimmed as decoding moves on, and with slant correction the rebuild staging that keeps the whole
// picture and the tail after it for decoding again. Both start at the first sample taken and end
// at the staged end. Receive thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/front_end/demodulated_block.hpp"

namespace tessaron::rx {

class DecoderStagings {
  public:
    // The stagings of a picture spanning `picture_samples` samples; `rebuild_capacity` (present
    // only with slant correction) is the most samples the rebuild staging may hold.
    DecoderStagings(std::uint64_t picture_samples, std::optional<std::size_t> rebuild_capacity);

    std::optional<std::size_t> rebuild_capacity() const { return m_rebuild_capacity; }
    // None before the first sample taken; the rebuild one also none without slant correction.
    const std::optional<SampleStaging>& live() const { return m_live; }
    const std::optional<SampleStaging>& rebuild() const { return m_rebuild; }
    // The live staging, which must have started (InvariantViolation otherwise).
    const SampleStaging& live_checked() const;
    // One past the last sample taken; none before the first.
    std::optional<std::uint64_t> staged_end() const { return m_staged_end; }
    // Samples in the rebuild staging; 0 without slant correction.
    std::uint64_t rebuild_staged() const { return m_rebuild ? m_rebuild->len() : 0; }

    // The checks of a block that must follow the staged samples without a gap:
    // DemodulatedLengthMismatch, DemodulatedGap {staged end, first sample}, SamplePositionOverflow.
    [[nodiscard]] std::expected<void, DecoderError> check_continuation(const DemodulatedBlock& block) const;
    // Starts both stagings empty at `first_sample`, the rebuild one with room for twice the
    // picture up to its capacity.
    void start(std::uint64_t first_sample);
    // Validates and stages `count` samples of `block` from element `start` into both stagings,
    // starting them at that sample when they have not started. StagingCapacityExceeded (nothing
    // staged) when the rebuild staging would pass its capacity. Does not check the block against
    // the staged end.
    [[nodiscard]] std::expected<void, DecoderError> stage(const DemodulatedBlock& block, std::size_t start,
                                                          std::size_t count);
    // The whole block into the rebuild staging only: the continuation checks,
    // InvalidDemodulatedSample, StagingDisabled without slant correction, StagingCapacityExceeded
    // (nothing staged).
    [[nodiscard]] std::expected<void, DecoderError> append_rebuild(const DemodulatedBlock& block);

    // Drops the samples below `sample` from both stagings, which must have started.
    void discard_before(std::uint64_t sample);
    // Drops the samples below `sample` from the live staging only, which must have started.
    void discard_live_before(std::uint64_t sample);
    // The live staging becomes the rebuild staging's samples from `sample` on, for decoding live
    // again after a re-decode. Needs the rebuild staging.
    void resume_live_from(std::uint64_t sample);

  private:
    [[nodiscard]] std::expected<void, DecoderError> check_room(std::size_t count) const;

    std::uint64_t m_picture_samples = 0;
    std::optional<std::size_t> m_rebuild_capacity;
    std::optional<std::uint64_t> m_staged_end;
    std::optional<SampleStaging> m_live;
    std::optional<SampleStaging> m_rebuild;
};

}  // namespace tessaron::rx
