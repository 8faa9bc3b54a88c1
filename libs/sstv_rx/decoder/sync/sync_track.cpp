#include "sstv_rx/decoder/sync/sync_track.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/saturating.hpp"
#include "sstv_rx/decoder/sync/clock_math.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint64_t SCORED_FROM_GROUP = 9;  // tracked groups, counting from 1
constexpr std::uint8_t HIT_REWARD = 2;
constexpr std::uint8_t LOSS_LIMIT = 8;
constexpr std::uint64_t SHIFT_SPACING_GROUPS = 6;
constexpr std::int64_t MAX_SPREAD = 2;
constexpr std::int64_t MIN_SHIFT = 2;
constexpr float MIN_CONFIDENCE = 0.2f;
constexpr std::uint64_t MIN_TOLERANCE = 2;
constexpr float PRESENT_SITE_CONTRAST = 0.14f;
constexpr std::size_t OFFSET_MIN_HITS = 4;
constexpr std::size_t NUDGE_MIN_INLIERS = 4;
constexpr std::size_t SHIFT_CHECK_HITS = 16;
constexpr double OFFSET_INLIER_SAMPLES = 3.0;
constexpr double NUDGE_MIN_SAMPLES = 0.2;
constexpr double NUDGE_STANDARD_ERRORS = 3.0;
// The VIS header places the clock to within some samples, noise to within half a millisecond:
// the first pulse this close corrects it at once.
constexpr std::uint64_t FIRST_HIT_REACH_PS = 1'000'000'000;

// Where the clock puts the centre of group `group`'s sync pulse, rounded down.
[[nodiscard]] std::expected<std::uint64_t, DecoderError> expected_centre(const LineClock& clock,
                                                                         const sstv::RxRasterProfile& profile,
                                                                         std::uint64_t group) {
    const auto position = group_position(clock, group, profile.line_period_ps, profile.sync_centre);
    if (!position) {
        return std::unexpected(position.error());
    }
    return base::saturating_floor<std::uint64_t>(*position);
}

// max(⌈L⌉ ÷ 4, 2) with L the group period in samples under the clock's rate.
[[nodiscard]] std::expected<std::uint64_t, DecoderError> hit_tolerance(const LineClock& clock,
                                                                       const sstv::RxRasterProfile& profile) {
    const double period = samples_in(profile.line_period_ps, clock.rate);
    if (!std::isfinite(period) || period < 0.0) {
        return std::unexpected(DecoderError{DecoderErrorKind::SamplePositionOverflow});
    }
    return std::max(base::saturating_ceil<std::uint64_t>(period) / 4, MIN_TOLERANCE);
}

}  // namespace

std::optional<HitOffset> hit_offset(const HitStarts& hit_starts, double clock_start, std::size_t latest) {
    const std::size_t count = std::min(latest, hit_starts.size());
    if (count < OFFSET_MIN_HITS) {
        return std::nullopt;
    }
    std::array<double, HitStarts::capacity()> offsets{};
    const std::size_t first = hit_starts.size() - count;
    for (std::size_t i = 0; i < count; ++i) {
        offsets[i] = hit_starts[first + i] - clock_start;
    }
    const auto end = offsets.begin() + static_cast<std::ptrdiff_t>(count);
    std::sort(offsets.begin(), end);
    const double median = offsets[count / 2];
    double sum = 0.0;
    double squares = 0.0;
    std::size_t inliers = 0;
    for (auto it = offsets.begin(); it != end; ++it) {
        if (std::abs(*it - median) <= OFFSET_INLIER_SAMPLES) {
            sum += *it;
            squares += *it * *it;
            ++inliers;
        }
    }
    const double n = static_cast<double>(inliers);
    const double mean = sum / n;
    const double variance = inliers > 1 ? std::max(0.0, (squares - n * mean * mean) / (n - 1.0)) : 0.0;
    return HitOffset{median, mean, std::sqrt(variance / n), inliers};
}

bool sync_present(const SyncTrackState& state) {
    if (state.site_contrasts.empty()) {
        return false;
    }
    SiteContrasts sums{};
    for (std::size_t i = 0; i < state.site_contrasts.size(); ++i) {
        for (std::size_t k = 0; k < sums.size(); ++k) {
            sums[k] += state.site_contrasts[i][k];
        }
    }
    return *std::max_element(sums.begin(), sums.end()) >=
           PRESENT_SITE_CONTRAST * static_cast<float>(state.site_contrasts.size());
}

TrackVerdict score_sync_group(SyncTrackState& state, std::uint64_t group,
                              std::optional<std::int64_t> hit_deviation, bool shown,
                              const TrackRules& rules) {
    TrackVerdict verdict;
    if (state.tracked_groups < std::numeric_limits<std::uint64_t>::max()) {
        ++state.tracked_groups;
    }
    if (state.tracked_groups >= SCORED_FROM_GROUP) {
        if (shown) {
            state.loss_score =
                static_cast<std::uint8_t>(state.loss_score > HIT_REWARD ? state.loss_score - HIT_REWARD : 0);
        } else if (state.loss_score < std::numeric_limits<std::uint8_t>::max()) {
            ++state.loss_score;
        }
    }
    verdict.stop = !shown && rules.stop_on_loss && state.loss_score >= LOSS_LIMIT;
    if (!hit_deviation) {
        state.deviations.clear();
        return verdict;
    }
    if (!rules.track_sync) {
        return verdict;
    }
    state.deviations.push(*hit_deviation);
    if (!state.deviations.full()) {
        return verdict;
    }
    if (const auto last = state.last_shift_group;
        last && (group < *last || group - *last < SHIFT_SPACING_GROUPS)) {
        return verdict;
    }
    const std::int64_t a = state.deviations[0];
    const std::int64_t b = state.deviations[1];
    const std::int64_t c = state.deviations[2];
    const std::int64_t mean = (a + b + c) / 3;  // truncated towards zero
    // Noise scatters each pulse by tens of samples at 48 kHz: a clock hundreds of samples off
    // would otherwise be read off until the slant fit, and for good with slant correction off.
    const std::int64_t magnitude = std::abs(mean);
    const bool gross = rules.gross_deviation > 0 && magnitude >= rules.gross_deviation;
    if (std::max({a, b, c}) - std::min({a, b, c}) >
        (gross ? std::max(MAX_SPREAD, magnitude / 4) : MAX_SPREAD)) {
        return verdict;
    }
    if (mean > -MIN_SHIFT && mean < MIN_SHIFT) {
        return verdict;
    }
    state.last_shift_group = group;
    state.deviations.clear();
    verdict.shift = mean;
    return verdict;
}

SyncTracker::SyncTracker(const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
                         std::uint64_t sync_lag_ps, bool track_sync, bool stop_on_loss)
    : m_profile(profile),
      m_sample_rate(sample_rate),
      m_sync_lag_ps(sync_lag_ps),
      m_track_sync(track_sync),
      m_stop_on_loss(stop_on_loss) {}

std::optional<SyncObservation> SyncTracker::observe(const SampleStaging& live, const LineClock& clock,
                                                    std::uint64_t group) {
    const std::optional<SyncObservation> observation =
        observe_line_sync(live, m_profile, group, m_sample_rate, m_sync_lag_ps, clock);
    if (observation) {
        m_state.recent_observations.push(*observation);
        m_state.observations.push_back(*observation);
    }
    return observation;
}

std::expected<TrackVerdict, DecoderError> SyncTracker::track(const SampleStaging& live,
                                                             const LineClock& clock, std::uint64_t group,
                                                             bool deep_noise) {
    const std::optional<SyncObservation> observation = observe(live, clock, group);
    m_state.site_contrasts.push(observation ? observation->site_contrasts : SiteContrasts{});
    const auto expected = expected_centre(clock, m_profile, group);
    if (!expected) {
        return std::unexpected(expected.error());
    }
    const auto tolerance = hit_tolerance(clock, m_profile);
    if (!tolerance) {
        return std::unexpected(tolerance.error());
    }
    std::optional<std::int64_t> hit_deviation;
    if (observation && observation->confidence >= MIN_CONFIDENCE) {
        const std::uint64_t pulse = observation->pulse_sample;
        const std::uint64_t distance = pulse >= *expected ? pulse - *expected : *expected - pulse;
        if (distance <= *tolerance) {
            const auto magnitude = static_cast<std::int64_t>(distance);  // at most a quarter period
            hit_deviation = pulse >= *expected ? magnitude : -magnitude;
        }
    }

    // Outside deep noise pulses are measured well enough for the hits alone to decide.
    const bool shown = hit_deviation.has_value() || (deep_noise && sync_present(m_state));
    // Deep noise now and then makes three false hits agree, hundreds of samples off: a gross shift
    // waits for the clearer pulses before it (the first lines of a picture).
    const std::int64_t quarter_pulse =
        base::saturating_floor<std::int64_t>(samples_in(m_profile.sync_length, clock.rate) / 4.0);
    const TrackRules rules{m_track_sync, m_stop_on_loss, deep_noise ? 0 : quarter_pulse};
    const std::optional<std::uint64_t> last_shift = m_state.last_shift_group;
    TrackVerdict verdict = score_sync_group(m_state, group, hit_deviation, shown, rules);
    if (!m_track_sync || deep_noise || !hit_deviation) {
        return verdict;
    }
    // Noise moves a pulse's place by a sample or so: the mean of the recent hits places the clock
    // to a fraction of one, which a detailed picture shows.
    const auto centre = group_position(clock, group, m_profile.line_period_ps, m_profile.sync_centre);
    if (!centre) {
        return std::unexpected(centre.error());
    }
    m_state.hit_starts.push(observation->pulse_position() - (*centre - clock.start));
    if (verdict.stop) {
        return verdict;
    }
    if (!m_state.placed_on_hit) {
        // Waiting for three hits to agree would read the first groups under the header's clock,
        // a pixel or more off in the short modes.
        m_state.placed_on_hit = true;
        const double offset = m_state.hit_starts[m_state.hit_starts.size() - 1] - clock.start;
        const double distance = std::abs(offset);
        if (distance >= NUDGE_MIN_SAMPLES && distance <= samples_in(FIRST_HIT_REACH_PS, clock.rate) &&
            clock.start + offset >= 0.0) {
            m_state.deviations.clear();
            verdict.nudge = offset;
            return verdict;
        }
    }
    if (verdict.shift) {
        // Three hits may agree on a shift by chance; where the last sixteen do not, the clock stays.
        const auto shift = static_cast<double>(*verdict.shift);
        const std::optional<HitOffset> recent = hit_offset(m_state.hit_starts, clock.start, SHIFT_CHECK_HITS);
        if (recent && (recent->median * shift < 0.0 || std::abs(recent->median) < std::abs(shift) / 2.0)) {
            verdict.shift.reset();
            m_state.last_shift_group = last_shift;
        } else {
            // The clock jumped: the pulses before tell nothing of where it lies now.
            m_state.hit_starts.clear();
        }
        return verdict;
    }
    const std::optional<HitOffset> offset =
        hit_offset(m_state.hit_starts, clock.start, HitStarts::capacity());
    if (offset && offset->inliers >= NUDGE_MIN_INLIERS && std::abs(offset->mean) >= NUDGE_MIN_SAMPLES &&
        std::abs(offset->mean) >= NUDGE_STANDARD_ERRORS * offset->standard_error) {
        verdict.nudge = offset->mean;
    }
    return verdict;
}

void SyncTracker::restart_deviations() {
    m_state.deviations.clear();
    m_state.last_shift_group.reset();
    m_state.hit_starts.clear();
}

}  // namespace tessaron::rx
