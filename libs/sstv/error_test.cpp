/*
 * Checks both text forms of SstvError for all 20 kinds, then how RgbPicture is made: a black
 * picture, the order in which from_pixels reports bad input, and one good picture. The texts are
 * compared in full, so any change of wording or spacing in the formatters must be repeated here.
 */
#include "sstv/error.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "sstv/image/picture.hpp"

namespace tessaron::sstv {
namespace {

// One row: an error with its display text and its debug form. The formatters return std::string,
// so comparing with these pointers compares characters, not addresses.
struct ErrorCase {
    SstvError error;
    const char* text;
    const char* debug;
};

TEST(SstvError, TextsAndDebugForms) {
    // Each kind has a row, and nothing counts them, so a new kind needs its row added by hand.
    // `{SstvErrorKind::EmptyImage}` sets the kind and leaves the other fields at their defaults.
    // The sample 18446744073709551615 is the largest 64-bit unsigned value and shows that `value`
    // is printed unsigned and in full.
    const ErrorCase cases[] = {
        {{SstvErrorKind::EmptyImage}, "image dimensions must be non-zero", "EmptyImage"},
        {{SstvErrorKind::InvalidPixelCount},
         "pixel count does not match image dimensions",
         "InvalidPixelCount"},
        {{SstvErrorKind::ImageSizeOverflow},
         "image dimensions overflow the address space",
         "ImageSizeOverflow"},
        {{SstvErrorKind::TimeOverflow}, "SSTV time arithmetic overflow", "TimeOverflow"},
        {SstvError::unsupported_tx_mode(SstvMode::Avt90), "transmit encoding is not implemented for Avt90",
         "UnsupportedTxMode(Avt90)"},
        {SstvError::unsupported_rx_mode(SstvMode::Robot36), "receive decoding is not implemented for Robot36",
         "UnsupportedRxMode(Robot36)"},
        {{SstvErrorKind::InvalidSampleRate}, "receive sample rate must be non-zero", "InvalidSampleRate"},
        {{SstvErrorKind::DemodulatedLengthMismatch},
         "demodulated frequency and synchronization lengths differ",
         "DemodulatedLengthMismatch"},
        {SstvError::invalid_demodulated_sample(7), "invalid demodulated value at block offset 7",
         "InvalidDemodulatedSample { offset: 7 }"},
        {SstvError::demodulated_gap(10, 12), "non-contiguous demodulated block: expected sample 10, got 12",
         "DemodulatedGap { expected: 10, actual: 12 }"},
        {{SstvErrorKind::SamplePositionOverflow},
         "receive sample position overflow",
         "SamplePositionOverflow"},
        {SstvError::sample_discarded(99), "sample 99 was already discarded",
         "SampleDiscarded { sample: 99 }"},
        {{SstvErrorKind::RasterNotAcquired},
         "stable raster synchronization was not acquired",
         "RasterNotAcquired"},
        {SstvError::staging_capacity_exceeded(4800),
         "receive staging capacity exceeded (maximum 4800 samples)",
         "StagingCapacityExceeded { max_samples: 4800 }"},
        {{SstvErrorKind::InsufficientStagedSync},
         "insufficient staged synchronization observations",
         "InsufficientStagedSync"},
        {SstvError::insufficient_staged_data(18446744073709551615ULL),
         "staged receive data does not cover required sample 18446744073709551615",
         "InsufficientStagedData { required_sample: 18446744073709551615 }"},
        {{SstvErrorKind::StagingDisabled}, "receive sample staging is disabled", "StagingDisabled"},
        {{SstvErrorKind::RxAlreadyComplete}, "receive decoder is already complete", "RxAlreadyComplete"},
        {{SstvErrorKind::RxNotComplete}, "receive decoder is not complete", "RxNotComplete"},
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

TEST(RgbPicture, BlackPictureHasEveryPixelZero) {
    const RgbPicture picture = RgbPicture::black(320, 256);
    // 320 × 256 = 81,920 pixels.
    EXPECT_EQ(picture.pixels.size(), 81920U);
    for (const Rgb& pixel : picture.pixels) {
        // ASSERT ends the test at the first wrong pixel, where EXPECT could report thousands.
        ASSERT_EQ(pixel, (Rgb{0, 0, 0}));
    }
}

TEST(RgbPicture, FromPixelsChecksInOrder) {
    constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
    // A zero side wins over a wrong count; an overflowing size wins over a wrong count.
    EXPECT_EQ(RgbPicture::from_pixels(0, huge, {}).error().kind, SstvErrorKind::EmptyImage);
    // One pixel for a 3 × 0 picture is also a wrong count, yet the zero side must be reported.
    EXPECT_EQ(RgbPicture::from_pixels(3, 0, {Rgb{}}).error().kind, SstvErrorKind::EmptyImage);
    // Twice the largest std::size_t does not fit, and the empty pixel list is a wrong count as
    // well; the overflow must win.
    EXPECT_EQ(RgbPicture::from_pixels(huge, 2, {}).error().kind, SstvErrorKind::ImageSizeOverflow);
    // huge / 3 + 1 pixels still fit in std::size_t, but three times that number does not. The size
    // check must therefore allow for three channel values per pixel, not just count pixels.
    EXPECT_EQ(RgbPicture::from_pixels(huge / 3 + 1, 1, {}).error().kind, SstvErrorKind::ImageSizeOverflow);
    // 2 × 2 needs four pixels and gets three; with no zero side and no overflow, only the count is
    // wrong.
    EXPECT_EQ(RgbPicture::from_pixels(2, 2, std::vector<Rgb>(3)).error().kind,
              SstvErrorKind::InvalidPixelCount);
    const auto picture = RgbPicture::from_pixels(2, 1, {Rgb{1, 2, 3}, Rgb{4, 5, 6}});
    // The picture is dereferenced next, so a failure has to end the test here.
    ASSERT_TRUE(picture);
    // The column comes first, then the row: in a picture 2 wide and 1 high, (1, 0) is the second
    // pixel.
    EXPECT_EQ(picture->at(1, 0), (Rgb{4, 5, 6}));
}

}  // namespace
}  // namespace tessaron::sstv
