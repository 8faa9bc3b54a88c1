/*
 * Checks the display text and the debug form of each of the five error kinds, character for
 * character, through one table and one loop.
 */
#include "sstv/image/error.hpp"

#include <gtest/gtest.h>

namespace tessaron::sstv {
namespace {

struct ErrorCase {
    SstvError error;
    const char* text;
    const char* debug;
};

TEST(SstvError, TextsAndDebugForms) {
    // The kinds with data go through their named constructors, so these rows also check that each
    // argument lands in the right field: 320 by 256 must come out as the expected size and 640 by
    // 496 as the actual one.
    const ErrorCase cases[] = {
        {{SstvErrorKind::EmptyImage}, "image dimensions must be non-zero", "EmptyImage"},
        {{SstvErrorKind::InvalidPixelCount},
         "pixel count does not match image dimensions",
         "InvalidPixelCount"},
        {{SstvErrorKind::ImageSizeOverflow},
         "image dimensions overflow the address space",
         "ImageSizeOverflow"},
        {SstvError::unsupported_tx_mode(SstvMode::Avt90), "transmit encoding is not implemented for Avt90",
         "UnsupportedTxMode(Avt90)"},
        {SstvError::tx_image_size_mismatch({320, 256}, {640, 496}),
         "transmit image size mismatch: expected ImageSize { width: 320, height: 256 }, got ImageSize { "
         "width: 640, "
         "height: 496 }",
         "TxImageSizeMismatch { expected: ImageSize { width: 320, height: 256 }, actual: ImageSize { width: "
         "640, "
         "height: 496 } }"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(to_string(c.error), c.text);
        EXPECT_EQ(debug_string(c.error), c.debug);
    }
}

}  // namespace
}  // namespace tessaron::sstv
