#include "sstv/tx/budget.hpp"

#include "base/uint128.hpp"
#include "sstv/image/raster.hpp"
#include "sstv/tx/header.hpp"

namespace tessaron::sstv {
namespace {

constexpr std::uint64_t FSK_GAP_AND_TAIL_PS = 800 * PS_PER_MS;
constexpr std::uint64_t TAIL_PS = 500 * PS_PER_MS;

}  // namespace

std::uint64_t sample_position(std::uint64_t time_ps, std::uint32_t rate_hz) {
    constexpr base::Uint128 ps_per_second = 1'000'000'000'000;
    const base::Uint128 scaled = static_cast<base::Uint128>(time_ps) * rate_hz;
    return static_cast<std::uint64_t>((scaled + ps_per_second - 1) / ps_per_second);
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
