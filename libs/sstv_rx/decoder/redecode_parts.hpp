// What decoding a picture again works on, lent by the line decoder for one call: the raster it
// replaces, the stagings it reads the picture from and the decoder of the groups.
#pragma once

#include "sstv_rx/decoder/decoder_raster.hpp"
#include "sstv_rx/decoder/input/decoder_stagings.hpp"
#include "sstv_rx/decoder/scan_group_decoder.hpp"

namespace tessaron::rx {

struct RedecodeParts {
    DecoderRaster& raster;
    DecoderStagings& stagings;
    ScanGroupDecoder& scans;
};

}  // namespace tessaron::rx
