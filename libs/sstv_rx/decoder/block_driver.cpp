#include "sstv_rx/decoder/block_driver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/invariant.hpp"
#include "base/uint128.hpp"
#include "sstv_rx/decoder/clock_math.hpp"
#include "sstv_rx/decoder/sync/clock_acquisition.hpp"
#include "sstv_rx/decoder/sync_track.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint64_t PS_PER_SECOND = 1'000'000'000'000;
constexpr std::uint64_t ACQUISITION_GROUPS = 5;
constexpr std::uint64_t MAX_U64 = std::numeric_limits<std::uint64_t>::max();

bool finished(const RxDecoder& decoder) {
    const DecoderStateKind kind = decoder.state().kind;
    return kind == DecoderStateKind::Complete || kind == DecoderStateKind::Stopped;
}

sstv::SstvError error_of(sstv::SstvErrorKind kind) {
    return sstv::SstvError{kind};
}

DemodulatedBlock from_element(const DemodulatedBlock& block, std::size_t start) {
    return {block.frequency.subspan(start), block.sync.subspan(start), block.first_sample + start};
}

// The checks of a block that must follow the staged samples without a gap.
std::expected<void, sstv::SstvError> check_continuation(RxDecoder& decoder, const DemodulatedBlock& block) {
    if (block.frequency.size() != block.sync.size()) {
        return std::unexpected(error_of(sstv::SstvErrorKind::DemodulatedLengthMismatch));
    }
    if (const auto end = decoder.staged_end(); end && *end != block.first_sample) {
        return std::unexpected(sstv::SstvError::demodulated_gap(*end, block.first_sample));
    }
    if (block.frequency.size() > MAX_U64 - block.first_sample) {
        return std::unexpected(error_of(sstv::SstvErrorKind::SamplePositionOverflow));
    }
    return {};
}

// ⌈5 × P × r ÷ 10^12⌉: five groups of samples, the least a clock search from scratch looks at.
std::uint64_t acquisition_samples(const RxDecoder& decoder) {
    const base::Uint128 product = static_cast<base::Uint128>(ACQUISITION_GROUPS) *
                                  decoder.profile().line_period_ps * decoder.sample_rate();
    return static_cast<std::uint64_t>((product + PS_PER_SECOND - 1) / PS_PER_SECOND);
}

// The window of the next group's last pixel; none once every group is decoded.
std::expected<std::optional<SampleWindow>, sstv::SstvError> next_group_window(const RxDecoder& decoder) {
    const std::uint64_t group = decoder.raster().next_group;
    if (group >= decoder.group_count()) {
        return std::nullopt;
    }
    const std::optional<sstv::ScanSlot> last = sstv::last_scan_segment(decoder.profile());
    if (!last) {
        return std::unexpected(sstv::SstvError::unsupported_rx_mode(decoder.mode()));
    }
    const auto window =
        decoder.pixel_window(group, last->start, last->length, sstv::mode_spec(decoder.mode()).width - 1U);
    if (!window) {
        return std::unexpected(window.error());
    }
    return *window;
}

void start_stagings(RxDecoder& decoder, std::uint64_t first_sample) {
    decoder.live_staging().emplace(first_sample, 0);
    if (const auto capacity = decoder.rebuild_capacity()) {
        decoder.rebuild_staging().emplace(first_sample, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                            2 * decoder.picture_samples(), *capacity)));
    }
    decoder.staged_end() = first_sample;
}

// The inner loop over one stretch of the block: how many of its samples it took, and whether the
// caller is to go round again (an event to take, a state to look at) or return.
struct Stretch {
    std::size_t used = 0;
    bool again = false;
    std::expected<void, sstv::SstvError> status;
};

class GroupRunner {
  public:
    GroupRunner(RxDecoder& decoder, const DemodulatedBlock& rest) : m_decoder(decoder), m_rest(rest) {}

    Stretch run() {
        while (true) {
            if (m_decoder.raster().clock) {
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
    Stretch stop_here(std::expected<void, sstv::SstvError> status = {}) const {
        return {m_used, false, status};
    }
    Stretch go_again() const { return {m_used, true, {}}; }

    std::expected<void, sstv::SstvError> feed(std::size_t count) {
        auto fed = feed_demodulated_block(m_decoder, m_rest, m_used, count);
        if (fed) {
            m_used += count;
        }
        return fed;
    }

    std::expected<void, sstv::SstvError> start_receiving(const LineClock& clock) {
        m_decoder.raster().clock = clock;
        if (auto resumed = resume_at_staged_group(m_decoder, clock); !resumed) {
            return resumed;
        }
        m_decoder.raster().state = DecoderState::receiving(m_decoder.raster().rows_counted);
        return {};
    }

    // The picture start is known: the first staged sample follows the VIS header.
    Stretch place_clock() {
        const auto clock = initial_clock(m_decoder);
        if (!clock) {
            return stop_here(std::unexpected(clock.error()));
        }
        if (auto started = start_receiving(*clock); !started) {
            return stop_here(started);
        }
        return go_again();
    }

    // No VIS header: five groups are staged and searched for a chain of sync pulses. None means
    // on return, or nothing more to do with this block.
    std::optional<Stretch> acquire_clock() {
        const std::uint64_t need = acquisition_samples(m_decoder);
        SampleStaging& live = *m_decoder.live_staging();
        if (live.len() < need) {
            if (left() == 0) {
                return stop_here();
            }
            const auto missing = static_cast<std::size_t>(std::min<std::uint64_t>(left(), need - live.len()));
            if (auto fed = feed(missing); !fed) {
                return stop_here(fed);
            }
            return std::nullopt;
        }
        const auto clock =
            acquire_line_clock(live, m_decoder.profile(), m_decoder.sample_rate(), m_decoder.sync_lag_ps(),
                               {std::nullopt, ACQUISITION_GROUPS, true});
        if (clock) {
            if (auto started = start_receiving(*clock); !started) {
                return stop_here(started);
            }
            return go_again();
        }
        if (clock.error().kind != sstv::SstvErrorKind::RasterNotAcquired) {
            return stop_here(std::unexpected(clock.error()));
        }
        // Try again once about a third of five groups more has arrived.
        const std::uint64_t cut = live.base() + std::max<std::uint64_t>(1, need / 3);
        live.discard_before(cut);
        if (auto& rebuild = m_decoder.rebuild_staging()) {
            rebuild->discard_before(cut);
        }
        if (left() == 0) {
            return stop_here();
        }
        return std::nullopt;
    }

    // With a clock: decode the next group when its last pixel is staged, else stage up to it.
    std::optional<Stretch> decode_or_stage() {
        const auto window = next_group_window(m_decoder);
        if (!window) {
            return stop_here(std::unexpected(window.error()));
        }
        if (*window && m_decoder.live_staging()->end() >= (*window)->hi) {
            return decode_group();
        }
        if (left() == 0 || !*window) {
            return stop_here();
        }
        const std::uint64_t short_by = (*window)->hi - m_decoder.live_staging()->end();
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(left(), std::max<std::uint64_t>(1, short_by)));
        if (auto fed = feed(count); !fed) {
            return stop_here(fed);
        }
        return std::nullopt;
    }

    std::optional<Stretch> decode_group() {
        if (auto tracked = track_group_sync(m_decoder); !tracked) {
            return stop_here(tracked);
        }
        DecoderRaster& raster = m_decoder.raster();
        if (raster.state.kind == DecoderStateKind::Stopped) {
            const auto stopped = m_decoder.pop_decoder_event();
            base::check_invariant(stopped.has_value(), "stop event queued");
            return stop_here();
        }
        // A clock shift may have moved the group's end beyond the staged samples.
        const auto ready = next_group_ready(m_decoder);
        if (!ready) {
            return stop_here(std::unexpected(ready.error()));
        }
        if (!*ready) {
            return std::nullopt;
        }
        const auto row = m_decoder.decode_scan_group();
        if (!row) {
            return stop_here(std::unexpected(row.error()));
        }
        raster.events.push_back(DecoderEvent::row_decoded(*row));
        if (raster.pending_row) {
            raster.events.push_back(DecoderEvent::row_decoded(*raster.pending_row));
            raster.pending_row.reset();
        }
        m_decoder.refine_slant_live();
        const auto event = m_decoder.pop_decoder_event();
        if (!event) {
            return std::nullopt;
        }
        return event->kind == DecoderEventKind::Stopped ? stop_here() : go_again();
    }

    RxDecoder& m_decoder;
    const DemodulatedBlock& m_rest;
    std::size_t m_used = 0;
};

}  // namespace

ProcessedBlock process_block(RxDecoder& decoder, const DemodulatedBlock& block) {
    if (block.frequency.size() != block.sync.size()) {
        return {0, std::unexpected(error_of(sstv::SstvErrorKind::DemodulatedLengthMismatch))};
    }
    std::size_t taken = 0;
    while (!finished(decoder)) {
        const DemodulatedBlock rest = from_element(block, taken);
        if (auto checked = check_continuation(decoder, rest); !checked) {
            return {taken, checked};
        }
        if (!decoder.raster().events.empty()) {
            if (decoder.pop_decoder_event()->kind == DecoderEventKind::Stopped) {
                return {taken, {}};
            }
            continue;
        }
        if (!decoder.live_staging()) {
            start_stagings(decoder, rest.first_sample);
        }
        const Stretch stretch = GroupRunner(decoder, rest).run();
        taken += stretch.used;
        if (!stretch.status || !stretch.again) {
            return {taken, stretch.status};
        }
    }
    return {taken, {}};
}

std::expected<void, sstv::SstvError> feed_demodulated_block(RxDecoder& decoder, const DemodulatedBlock& block,
                                                            std::size_t start, std::size_t count) {
    if (auto valid = validate_demodulated_block(block, start, count); !valid) {
        return valid;
    }
    if (start > MAX_U64 - block.first_sample || count > MAX_U64 - (block.first_sample + start)) {
        return std::unexpected(error_of(sstv::SstvErrorKind::SamplePositionOverflow));
    }
    const std::uint64_t end = block.first_sample + start + count;
    const auto frequency = block.frequency.subspan(start);
    const auto sync = block.sync.subspan(start);
    if (const auto capacity = decoder.rebuild_capacity()) {
        auto& rebuild = decoder.rebuild_staging();
        base::check_invariant(rebuild.has_value(), "staging initialized");
        if (count > *capacity || rebuild->len() > *capacity - count) {
            return std::unexpected(sstv::SstvError::staging_capacity_exceeded(*capacity));
        }
        rebuild->append(frequency, sync, count);
    }
    base::check_invariant(decoder.live_staging().has_value(), "input initialized");
    decoder.live_staging()->append(frequency, sync, count);
    decoder.staged_end() = end;
    return {};
}

std::expected<void, sstv::SstvError> append_rebuild_block(RxDecoder& decoder, const DemodulatedBlock& block) {
    if (decoder.state().kind != DecoderStateKind::Complete) {
        return std::unexpected(error_of(sstv::SstvErrorKind::RxNotComplete));
    }
    if (auto checked = check_continuation(decoder, block); !checked) {
        return checked;
    }
    const std::size_t count = block.frequency.size();
    if (auto valid = validate_demodulated_block(block, 0, count); !valid) {
        return valid;
    }
    auto& rebuild = decoder.rebuild_staging();
    const auto capacity = decoder.rebuild_capacity();
    if (!rebuild || !capacity) {
        return std::unexpected(error_of(sstv::SstvErrorKind::StagingDisabled));
    }
    if (count > *capacity || rebuild->len() > *capacity - count) {
        return std::unexpected(sstv::SstvError::staging_capacity_exceeded(*capacity));
    }
    rebuild->append(block.frequency, block.sync, count);
    decoder.staged_end() = block.first_sample + count;
    return {};
}

void stop_decoding(RxDecoder& decoder) {
    DecoderRaster& raster = decoder.raster();
    raster.state = DecoderState::stopped(raster.rows_counted);
    raster.events.push_back(DecoderEvent::stopped());
}

std::expected<bool, sstv::SstvError> next_group_ready(const RxDecoder& decoder) {
    const auto window = next_group_window(decoder);
    if (!window) {
        return std::unexpected(window.error());
    }
    return window->has_value() && decoder.live_staging()->end() >= (*window)->hi;
}

std::expected<LineClock, sstv::SstvError> initial_clock(const RxDecoder& decoder) {
    base::check_invariant(decoder.live_staging().has_value(), "input initialized");
    const auto rate = static_cast<double>(decoder.sample_rate());
    const double start =
        static_cast<double>(decoder.live_staging()->base()) + samples_in(decoder.profile().prefix_ps, rate);
    if (decoder.sample_rate() == 0 || !std::isfinite(start)) {
        return std::unexpected(error_of(sstv::SstvErrorKind::RasterNotAcquired));
    }
    return LineClock{start, rate};
}

std::expected<void, sstv::SstvError> resume_at_staged_group(RxDecoder& decoder, const LineClock& clock) {
    const sstv::RxRasterProfile& profile = decoder.profile();
    if (profile.scan_count == 0) {
        return std::unexpected(sstv::SstvError::unsupported_rx_mode(decoder.mode()));
    }
    base::check_invariant(decoder.live_staging().has_value(), "input initialized");
    const sstv::ScanSlot& first = profile.scans[0];
    const sstv::ModeSpec& spec = sstv::mode_spec(decoder.mode());
    const std::uint64_t base = decoder.live_staging()->base();
    for (std::uint64_t group = 0; group < decoder.group_count(); ++group) {
        const auto window = pixel_window_under(clock, profile.line_period_ps, spec.width, group, first.start,
                                               first.length, 0);
        if (!window) {
            return std::unexpected(window.error());
        }
        if (window->lo >= base) {
            decoder.raster().next_group = group;
            decoder.raster().rows_counted = group * spec.lines_per_group;
            return {};
        }
    }
    return std::unexpected(error_of(sstv::SstvErrorKind::RasterNotAcquired));
}

}  // namespace tessaron::rx
