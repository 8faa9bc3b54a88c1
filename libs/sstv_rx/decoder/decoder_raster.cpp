/*
 * Builds the blank raster a picture is decoded into; both difference planes begin at 128, meaning
 * no colour, so a line lacking one stays neutral in it.
 */
#include "sstv_rx/decoder/decoder_raster.hpp"

namespace tessaron::rx {

DecoderRaster new_decoder_raster(std::size_t width, std::size_t height) {
    DecoderRaster raster;
    raster.picture = sstv::RgbPicture::black(width, height);
    raster.red_diff.assign(width, 128);
    raster.blue_diff.assign(width, 128);
    raster.line_filter = LineFilter(width);
    raster.colour_smoother = ColourSmoother(width);
    return raster;
}

}  // namespace tessaron::rx
