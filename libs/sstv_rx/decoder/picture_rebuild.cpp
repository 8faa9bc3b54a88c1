/*
 * Replaces a finished picture by a second decoding of its staged samples. The guards and the plan
 * come first and leave the raster alone; only then are the scan trim and a fresh raster put in
 * place for the scan decoder to fill. Both old values are held until that decoding succeeds.
 */
#include "sstv_rx/decoder/picture_rebuild.hpp"

#include <utility>

#include "base/invariant.hpp"

namespace tessaron::rx {

PictureRebuild::PictureRebuild(sstv::SstvMode mode, const sstv::RxRasterProfile& profile,
                               std::uint32_t sample_rate, std::uint64_t sync_lag_ps)
    : m_mode(mode), m_rebuild(mode, profile, sample_rate, sync_lag_ps) {}

std::expected<SlantFit, DecoderError> PictureRebuild::rebuild(const RedecodeParts& parts) {
    const std::optional<SampleStaging>& staging = parts.stagings.rebuild();
    if (!staging) {
        return std::unexpected(DecoderError{DecoderErrorKind::StagingDisabled});
    }
    DecoderRaster& raster = parts.raster;
    if (raster.state.kind != DecoderStateKind::Complete) {
        return std::unexpected(DecoderError{DecoderErrorKind::RxNotComplete});
    }
    base::check_invariant(raster.clock.has_value(), "clock acquired");
    const auto plan =
        m_rebuild.plan_after_complete(*staging, *raster.clock, parts.scans.reader().noise().deep());
    if (!plan) {
        return std::unexpected(plan.error());
    }

    const sstv::ModeSpec& spec = sstv::mode_spec(m_mode);
    const std::uint64_t trim_before = parts.scans.scan_trim_ps();
    parts.scans.set_scan_trim_ps(plan->scan_trim_ps);
    // The old raster is moved out whole, so putting it back also restores its clock, state and row
    // count.
    DecoderRaster set_aside = std::exchange(raster, new_decoder_raster(spec.width, spec.height));
    // The fresh raster needs the fitted clock before any group is decoded into it.
    raster.clock = plan->fit.clock();
    if (auto decoded = parts.scans.decode_again(raster, *staging, spec.lines / spec.lines_per_group);
        !decoded) {
        raster = std::move(set_aside);
        parts.scans.set_scan_trim_ps(trim_before);
        return std::unexpected(decoded.error());
    }
    // The count and the state went with the old raster, so both are set anew.
    raster.rows_counted = spec.lines;
    raster.state = DecoderState::complete();
    return plan->fit;
}

}  // namespace tessaron::rx
