/*
 * Keeps the demodulated samples in one or two stores and guards what enters them. A block is
 * checked for shape, position, values and room before a sample is appended, so a refused block
 * adds nothing to either store. The stores come into being at the first sample staged, and the
 * staged end then says where the next block has to begin. Appending to the rebuild store alone
 * moves that end too, leaving the live store behind until it is resumed from the rebuild one.
 */
#include "sstv_rx/decoder/input/decoder_stagings.hpp"

#include <algorithm>
#include <limits>

#include "base/invariant.hpp"
#include "sstv_rx/decoder/input/demodulated_block_check.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint64_t MAX_U64 = std::numeric_limits<std::uint64_t>::max();

}  // namespace

DecoderStagings::DecoderStagings(std::uint64_t picture_samples, std::optional<std::size_t> rebuild_capacity)
    : m_picture_samples(picture_samples), m_rebuild_capacity(rebuild_capacity) {}

const SampleStaging& DecoderStagings::live_checked() const {
    base::check_invariant(m_live.has_value(), "input initialized");
    return *m_live;
}

std::expected<void, DecoderError> DecoderStagings::check_continuation(const DemodulatedBlock& block) const {
    // Compared first because the later checks take the length of frequency as the length of the
    // block.
    if (block.frequency.size() != block.sync.size()) {
        return std::unexpected(DecoderError{DecoderErrorKind::DemodulatedLengthMismatch});
    }
    if (m_staged_end && *m_staged_end != block.first_sample) {
        return std::unexpected(DecoderError::demodulated_gap(*m_staged_end, block.first_sample));
    }
    // Written as a subtraction so that the test itself cannot wrap: 10 samples starting 5 below
    // the maximum give 10 > 5 and are refused.
    if (block.frequency.size() > MAX_U64 - block.first_sample) {
        return std::unexpected(DecoderError{DecoderErrorKind::SamplePositionOverflow});
    }
    return {};
}

void DecoderStagings::start(std::uint64_t first_sample) {
    m_live.emplace(first_sample, 0);
    if (m_rebuild_capacity) {
        // This is initial room, not the limit: 1000 picture samples with a capacity of 3000 ask
        // for 2000, and check_room still admits up to 3000. The minimum is taken in 64 bits before
        // narrowing.
        m_rebuild.emplace(first_sample, static_cast<std::size_t>(std::min<std::uint64_t>(
                                            2 * m_picture_samples, *m_rebuild_capacity)));
    }
    m_staged_end = first_sample;
}

// Callers must have made sure that the capacity and the rebuild staging are present; both are
// dereferenced unchecked.
std::expected<void, DecoderError> DecoderStagings::check_room(std::size_t count) const {
    // The first test keeps the subtraction from wrapping. With capacity 3000 and 1 sample held,
    // 2999 more fit and 3000 do not.
    if (count > *m_rebuild_capacity || m_rebuild->len() > *m_rebuild_capacity - count) {
        return std::unexpected(DecoderError::staging_capacity_exceeded(*m_rebuild_capacity));
    }
    return {};
}

std::expected<void, DecoderError> DecoderStagings::stage(const DemodulatedBlock& block, std::size_t start,
                                                         std::size_t count) {
    if (auto valid = validate_demodulated_block(block, start, count); !valid) {
        return valid;
    }
    if (start > MAX_U64 - block.first_sample || count > MAX_U64 - (block.first_sample + start)) {
        return std::unexpected(DecoderError{DecoderErrorKind::SamplePositionOverflow});
    }
    // Starting waits until the checks above have passed, so a bad first block leaves the stagings
    // unstarted. The parameter hides the method's name, hence this->.
    if (!m_live) {
        this->start(block.first_sample + start);
    }
    const std::uint64_t end = block.first_sample + start + count;
    const auto frequency = block.frequency.subspan(start);
    const auto sync = block.sync.subspan(start);
    if (m_rebuild_capacity) {
        base::check_invariant(m_rebuild.has_value(), "staging initialized");
        // Room is tested before either append, so a refusal leaves the two stagings in step.
        if (auto room = check_room(count); !room) {
            return room;
        }
        m_rebuild->append(frequency, sync, count);
    }
    base::check_invariant(m_live.has_value(), "input initialized");
    m_live->append(frequency, sync, count);
    m_staged_end = end;
    return {};
}

std::expected<void, DecoderError> DecoderStagings::append_rebuild(const DemodulatedBlock& block) {
    if (auto checked = check_continuation(block); !checked) {
        return checked;
    }
    const std::size_t count = block.frequency.size();
    if (auto valid = validate_demodulated_block(block, 0, count); !valid) {
        return valid;
    }
    // Tested after the block checks, so a malformed block is reported as such even without slant
    // correction.
    if (!m_rebuild || !m_rebuild_capacity) {
        return std::unexpected(DecoderError{DecoderErrorKind::StagingDisabled});
    }
    if (auto room = check_room(count); !room) {
        return room;
    }
    m_rebuild->append(block.frequency, block.sync, count);
    m_staged_end = block.first_sample + count;
    return {};
}

void DecoderStagings::discard_before(std::uint64_t sample) {
    // The live staging goes first: if nothing has started, its invariant check throws before the
    // rebuild staging is touched.
    discard_live_before(sample);
    if (m_rebuild) {
        m_rebuild->discard_before(sample);
    }
}

void DecoderStagings::discard_live_before(std::uint64_t sample) {
    base::check_invariant(m_live.has_value(), "input initialized");
    m_live->discard_before(sample);
}

void DecoderStagings::resume_live_from(std::uint64_t sample) {
    base::check_invariant(m_rebuild.has_value(), "staging checked by the caller");
    // Replaces whatever the live staging held, and can bring back samples it had already dropped,
    // provided the rebuild staging still has them.
    m_live = m_rebuild->copy_from(sample);
}

}  // namespace tessaron::rx
