/*
 * Runs the decoder over blocks of demodulated samples. process_block goes round until the block is
 * used up or the picture ends: it checks that the samples join on, takes one queued event, and
 * otherwise lets GroupRunner work on the rest. The runner first needs a clock, from the VIS start
 * or from sync pulses; then it stages just enough for the next group, tracks its sync and decodes
 * it. The steps share m_raster (clock, next group, state, event queue) and m_stagings, and
 * tracking must come before decoding because it may move the clock or stop the picture.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/invariant.hpp"
#include "base/saturating.hpp"
#include "sstv_rx/decoder/rx_decoder.hpp"

namespace tessaron::rx {
namespace {

bool finished(const RxDecoder& decoder) {
    const DecoderStateKind kind = decoder.state().kind;
    return kind == DecoderStateKind::Complete || kind == DecoderStateKind::Stopped;
}

DecoderError error_of(DecoderErrorKind kind) {
    return DecoderError{kind};
}

// Positions move on with the spans, so element 0 keeps its absolute sample number: start 40 in a
// block at 5,000 gives a block at 5,040. `start` may equal the size, which gives empty spans, but
// must not pass it.
DemodulatedBlock from_element(const DemodulatedBlock& block, std::size_t start) {
    return {block.frequency.subspan(start), block.sync.subspan(start), block.first_sample + start};
}

// The inner loop over one stretch of the block: how many of its samples it took, and whether the
// caller is to go round again (an event to take, a state to look at) or return.
struct Stretch {
    std::size_t used = 0;
    bool again = false;
    std::expected<void, DecoderError> status;
};

}  // namespace

// Nested in RxDecoder to reach its private members. It holds references only, so decoder and block
// must outlive it; process_block makes a new one for each round.
class RxDecoder::GroupRunner {
  public:
    GroupRunner(RxDecoder& decoder, const DemodulatedBlock& rest) : m_decoder(decoder), m_rest(rest) {}

    // A helper that returns nothing has moved on by some samples or a group and wants another
    // look; a Stretch ends the run. A VIS start needs no search, so it is tried before the sync
    // pulses.
    Stretch run() {
        while (true) {
            if (m_decoder.m_raster.clock) {
                if (auto step = decode_or_stage(); step) {
                    return *step;
                }
            } else if (m_decoder.started_by_vis()) {
                return place_clock();
            } else if (auto step = acquire_clock(); step) {
                return *step;
            }
        }
    }

  private:
    std::size_t left() const { return m_rest.frequency.size() - m_used; }
    Stretch stop_here(std::expected<void, DecoderError> status = {}) const { return {m_used, false, status}; }
    Stretch go_again() const { return {m_used, true, {}}; }

    // The count grows only after staging succeeded, so a refused stretch is never reported as
    // consumed.
    std::expected<void, DecoderError> feed(std::size_t count) {
        auto fed = m_decoder.stage(m_rest, m_used, count);
        if (fed) {
            m_used += count;
        }
        return fed;
    }

    // The picture start is known: the first staged sample follows the VIS header.
    Stretch place_clock() {
        const auto clock = m_decoder.m_groups.after_vis(m_decoder.m_stagings.live_checked());
        if (!clock) {
            return stop_here(std::unexpected(clock.error()));
        }
        if (auto started = m_decoder.start_receiving(*clock); !started) {
            return stop_here(started);
        }
        return go_again();
    }

    // No VIS header: five groups are staged and searched for a chain of sync pulses. None means
    // on return, or nothing more to do with this block.
    std::optional<Stretch> acquire_clock() {
        const std::uint64_t need = m_decoder.m_groups.acquisition_samples();
        const SampleStaging& live = m_decoder.m_stagings.live_checked();
        if (live.len() < need) {
            if (left() == 0) {
                return stop_here();
            }
            // Staging stops exactly at the needed length, and the search runs on the next pass:
            // with 9,000 needed, 8,950 staged and 300 left, 50 are fed.
            const auto missing = static_cast<std::size_t>(std::min<std::uint64_t>(left(), need - live.len()));
            if (auto fed = feed(missing); !fed) {
                return stop_here(fed);
            }
            return std::nullopt;
        }
        const auto clock = m_decoder.m_groups.acquire(live, m_decoder.sync_lag_ps());
        if (clock) {
            if (auto started = m_decoder.start_receiving(*clock); !started) {
                return stop_here(started);
            }
            return go_again();
        }
        // Other errors end the call. A failed search goes on below, where at least one sample is
        // dropped so that the same staging is not searched twice: of 9,000 samples 3,000 go.
        if (clock.error().kind != DecoderErrorKind::RasterNotAcquired) {
            return stop_here(std::unexpected(clock.error()));
        }
        // Try again once about a third of five groups more has arrived.
        m_decoder.m_stagings.discard_before(live.base() + std::max<std::uint64_t>(1, need / 3));
        if (left() == 0) {
            return stop_here();
        }
        return std::nullopt;
    }

    // With a clock: decode the next group when its last pixel is staged, else stage up to it.
    std::optional<Stretch> decode_or_stage() {
        const auto window = m_decoder.next_group_window();
        if (!window) {
            return stop_here(std::unexpected(window.error()));
        }
        // The staging's end is one past its last sample, so a window up to 5,200 is complete once
        // sample 5,199 is staged.
        const std::uint64_t live_end = m_decoder.m_stagings.live_checked().end();
        if (*window && live_end >= (*window)->hi) {
            return decode_group();
        }
        if (left() == 0 || !*window) {
            return stop_here();
        }
        // Positive here, since the test above failed for a present window. Staging no more than
        // this leaves the rest of the block for later groups, or untaken after the last.
        const std::uint64_t short_by = (*window)->hi - live_end;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(left(), std::max<std::uint64_t>(1, short_by)));
        if (auto fed = feed(count); !fed) {
            return stop_here(fed);
        }
        return std::nullopt;
    }

    std::optional<Stretch> decode_group() {
        // Sync goes first: a stop must keep this group from being decoded, and a shift moves the
        // clock that places its pixels.
        if (auto tracked = m_decoder.track_group_sync(); !tracked) {
            return stop_here(tracked);
        }
        DecoderRaster& raster = m_decoder.m_raster;
        if (raster.state.kind == DecoderStateKind::Stopped) {
            const auto stopped = m_decoder.pop_decoder_event();
            base::check_invariant(stopped.has_value(), "stop event queued");
            return stop_here();
        }
        // A clock shift may have moved the group's end beyond the staged samples.
        const auto ready = m_decoder.next_group_ready();
        if (!ready) {
            return stop_here(std::unexpected(ready.error()));
        }
        if (!*ready) {
            return std::nullopt;
        }
        if (auto decoded = m_decoder.decode_next_group(); !decoded) {
            return stop_here(decoded);
        }
        m_decoder.refine_slant_live();
        const auto event = m_decoder.pop_decoder_event();
        if (!event) {
            return std::nullopt;
        }
        // Other events may remain queued, such as a second row; process_block takes them before it
        // runs again.
        return event->kind == DecoderEventKind::Stopped ? stop_here() : go_again();
    }

    RxDecoder& m_decoder;
    const DemodulatedBlock& m_rest;
    std::size_t m_used = 0;
};

ProcessedBlock RxDecoder::process_block(const DemodulatedBlock& block) {
    if (block.frequency.size() != block.sync.size()) {
        return {0, std::unexpected(error_of(DecoderErrorKind::DemodulatedLengthMismatch))};
    }
    std::size_t taken = 0;
    while (!finished(*this)) {
        const DemodulatedBlock rest = from_element(block, taken);
        if (auto checked = m_stagings.check_continuation(rest); !checked) {
            return {taken, checked};
        }
        if (!m_raster.events.empty()) {
            if (pop_decoder_event()->kind == DecoderEventKind::Stopped) {
                return {taken, {}};
            }
            continue;
        }
        // The first sample offered fixes the base; a VIS start then takes it as the picture's
        // beginning.
        if (!m_stagings.live()) {
            m_stagings.start(rest.first_sample);
        }
        const Stretch stretch = GroupRunner(*this, rest).run();
        taken += stretch.used;
        if (!stretch.status || !stretch.again) {
            return {taken, stretch.status};
        }
    }
    return {taken, {}};
}

std::expected<void, DecoderError> RxDecoder::append_rebuild_block(const DemodulatedBlock& block) {
    if (state().kind != DecoderStateKind::Complete) {
        return std::unexpected(error_of(DecoderErrorKind::RxNotComplete));
    }
    return m_stagings.append_rebuild(block);
}

// The new state alone makes process_block return. The queued event is popped by decode_group after
// a tracker stop; otherwise it waits for the caller.
void RxDecoder::stop() {
    m_raster.state = DecoderState::stopped(m_raster.rows_counted);
    m_raster.events.push_back(DecoderEvent::stopped());
}

// Computed anew on each call, because track_group_sync moves the clock in place.
std::expected<std::optional<SampleWindow>, DecoderError> RxDecoder::next_group_window() const {
    return m_groups.last_pixel_window(clock_checked(), m_raster.next_group);
}

std::expected<bool, DecoderError> RxDecoder::next_group_ready() const {
    const auto window = next_group_window();
    if (!window) {
        return std::unexpected(window.error());
    }
    return window->has_value() && m_stagings.live_checked().end() >= (*window)->hi;
}

std::expected<void, DecoderError> RxDecoder::start_receiving(const LineClock& clock) {
    const SampleStaging& live = m_stagings.live_checked();
    m_raster.clock = clock;
    const auto first = m_groups.first_staged_group(clock, live);
    if (!first) {
        return std::unexpected(first.error());
    }
    m_raster.next_group = *first;
    // Skipped groups count as done: first group 1 in a mode of two lines a group gives 2 rows.
    m_raster.rows_counted = *first * sstv::mode_spec(m_mode).lines_per_group;
    m_raster.state = DecoderState::receiving(m_raster.rows_counted);
    return {};
}

std::expected<void, DecoderError> RxDecoder::track_group_sync() {
    const SampleStaging& live = m_stagings.live_checked();
    base::check_invariant(m_raster.clock.has_value(), "clock acquired");
    // A reference, so that the changes below reach the stored clock.
    LineClock& clock = *m_raster.clock;
    const std::uint64_t group = m_raster.next_group;
    const auto verdict = m_tracker.track(live, clock, group, m_scans.reader().noise().deep());
    if (!verdict) {
        return std::unexpected(verdict.error());
    }
    if (verdict->stop) {
        stop();
    } else if (verdict->shift) {
        clock.start += static_cast<double>(*verdict->shift);
        // The event carries the start after the shift. It can be negative, and converting a
        // negative double to an unsigned integer is undefined, hence the saturating floor.
        m_raster.events.push_back(DecoderEvent::clock_shifted(
            group, *verdict->shift, base::saturating_floor<std::uint64_t>(clock.start)));
    } else {
        clock.start += verdict->nudge;
    }
    return {};
}

void RxDecoder::observe_group_sync() {
    m_tracker.observe(m_stagings.live_checked(), clock_checked(), m_raster.next_group);
}

std::expected<void, DecoderError> RxDecoder::decode_next_group() {
    const auto row = decode_scan_group();
    if (!row) {
        return std::unexpected(row.error());
    }
    m_raster.events.push_back(DecoderEvent::row_decoded(*row));
    // The held row follows the one just decoded. It is cleared, or the next group would queue it
    // again.
    if (m_raster.pending_row) {
        m_raster.events.push_back(DecoderEvent::row_decoded(*m_raster.pending_row));
        m_raster.pending_row.reset();
    }
    return {};
}

}  // namespace tessaron::rx
