// The rebuild after completion: acquires a clock from the rebuild staging, fits the slant to every
// group's pulse and decodes the whole picture again under the fit with the scan trim it measured.
// Receive thread only.
#pragma once

#include <cstdint>
#include <expected>

#include "sstv/image/mode.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/rebuild/rebuild.hpp"
#include "sstv_rx/decoder/redecode_parts.hpp"
#include "sstv_rx/decoder/slant/slant_fit.hpp"

namespace tessaron::rx {

class PictureRebuild {
  public:
    // The rebuild of a picture of `mode` laid out by `profile`, sampled at `sample_rate` Hz, whose
    // sync strength trails the pulses by `sync_lag_ps`.
    PictureRebuild(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
                   std::uint64_t sync_lag_ps);

    // On a Complete raster: decodes every group again from the rebuild staging and returns the fit
    // it decoded under; the raster stays Complete with every row counted. StagingDisabled without
    // a rebuild staging, RxNotComplete before completion, the plan's errors (InsufficientStagedData
    // while the tail after the picture is missing) and the decoding's; every failure leaves the
    // raster and the scan trim as they were.
    [[nodiscard]] std::expected<SlantFit, DecoderError> rebuild(const RedecodeParts& parts);

  private:
    sstv::SstvMode m_mode;
    Rebuild m_rebuild;
};

}  // namespace tessaron::rx
