#include "sstv/tx/budget.hpp"

#include <limits>

#include "base/uint128.hpp"
#include "sstv/image/raster.hpp"
#include "sstv/tx/header.hpp"

namespace tessaron::sstv {
namespace {

constexpr std::uint64_t FSK_GAP_AND_TAIL_PS = 800 * PS_PER_MS;
constexpr std::uint64_t TAIL_PS = 500 * PS_PER_MS;

}  // namespace

std::uint64_t sample_position(std::uint64_t time_ps, std::uint32_t rate_hz) {
    constexpr std::uint64_t PS_PER_SECOND = 1'000'000'000'000;
    // The whole seconds apart from the rest: for every rate up to some 18 MHz the rest times the
    // rate fits 64 bits, and the division by a constant needs no 128-bit arithmetic. The same
    // ceiling, as the seconds' samples are whole.
    constexpr std::uint64_t MAX_64_BIT_RATE =
        (std::numeric_limits<std::uint64_t>::max() - (PS_PER_SECOND - 1)) / (PS_PER_SECOND - 1);
    if (rate_hz <= MAX_64_BIT_RATE) {
        const std::uint64_t rest = time_ps % PS_PER_SECOND;
        return time_ps / PS_PER_SECOND * rate_hz + (rest * rate_hz + PS_PER_SECOND - 1) / PS_PER_SECOND;
    }
    const base::Uint128 scaled = static_cast<base::Uint128>(time_ps) * rate_hz;
    return static_cast<std::uint64_t>((scaled + PS_PER_SECOND - 1) / PS_PER_SECOND);
}

TransmitBudget transmit_budget(SstvMode mode, const std::optional<fskid::FskIdFrame>& fsk) {
    std::uint64_t prefix_ps = 0;
    for (const RasterSegment& segment : raster_prefix(mode)) {
        prefix_ps += segment.duration_ps;
    }
    return {
        .leader_ps = PREAMBLE_PS + VIS_HEADER_PS + prefix_ps,
        .picture_ps = picture_duration_ps(mode),
        .tail_ps = fsk ? fsk->duration_ps() + FSK_GAP_AND_TAIL_PS : TAIL_PS,
    };
}

SampleBudget sample_budget(const TransmitBudget& budget, std::uint32_t rate_hz) {
    return {
        .leader_samples = sample_position(budget.leader_ps, rate_hz),
        .picture_samples = sample_position(budget.picture_ps, rate_hz),
        .total_samples = sample_position(budget.total_ps(), rate_hz),
    };
}

}  // namespace tessaron::sstv
