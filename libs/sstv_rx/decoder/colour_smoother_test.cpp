#include "sstv_rx/decoder/colour_smoother.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace tessaron::rx {
namespace {

constexpr std::size_t WIDTH = 48;
constexpr std::size_t HEIGHT = 32;
constexpr sstv::Rgb TRUTH{150, 110, 70};

// TRUTH with seeded Gaussian noise of `spread` in every channel, drawn independently.
sstv::RgbPicture noisy_picture(double spread) {
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, spread);
    sstv::RgbPicture picture = sstv::RgbPicture::black(WIDTH, HEIGHT);
    for (std::size_t y = 0; y < HEIGHT; ++y) {
        for (std::size_t x = 0; x < WIDTH; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                const double value = TRUTH[c] + noise(random);
                picture.at(x, y)[c] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
        }
    }
    return picture;
}

double luma(const sstv::Rgb& p) {
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// Rows handed over as the line filter writes them: each row, with the two above it rewritten. A
// row is final, `source`'s, once two rows below it have come (or the picture is done); until then
// it reads redder.
sstv::RgbPicture smoothed_as_filtered(const sstv::RgbPicture& source) {
    sstv::RgbPicture picture = source;
    ColourSmoother smoother(WIDTH);
    for (std::uint64_t row = 0; row < HEIGHT; ++row) {
        const std::uint64_t first = row >= 2 ? row - 2 : 0;
        for (std::uint64_t y = first; y <= row; ++y) {
            const bool final = y == first || row + 1 == HEIGHT;
            for (std::size_t x = 0; x < WIDTH; ++x) {
                picture.at(x, y) = source.at(x, y);
                if (!final) {
                    picture.at(x, y)[0] = static_cast<std::uint8_t>(source.at(x, y)[0] / 2 + 120);
                }
            }
        }
        smoother.take_rows(picture, first, row, true);
    }
    return picture;
}

TEST(ColourSmoother, RemovesMostColourNoiseAndKeepsLuminance) {
    const sstv::RgbPicture source = noisy_picture(12.0);
    const sstv::RgbPicture smooth = smoothed_as_filtered(source);
    double before = 0.0;
    double after = 0.0;
    double worst_luma = 0.0;
    for (std::size_t y = 0; y < HEIGHT; ++y) {
        for (std::size_t x = 0; x < WIDTH; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                before += std::pow(source.at(x, y)[c] - TRUTH[c], 2);
                after += std::pow(smooth.at(x, y)[c] - TRUTH[c], 2);
            }
            worst_luma = std::max(worst_luma, std::abs(luma(smooth.at(x, y)) - luma(source.at(x, y))));
        }
    }
    // Only the luminance's share of the noise, under half of it, is left (and a little colour).
    EXPECT_LT(after, 0.6 * before);
    EXPECT_LT(worst_luma, 1.0);  // rounding of the three channels only
}

TEST(ColourSmoother, RowsRewrittenByTheFilterEndAsIfEachWereWrittenOnce) {
    const sstv::RgbPicture source = noisy_picture(12.0);
    sstv::RgbPicture once = source;
    ColourSmoother smoother(WIDTH);
    for (std::uint64_t row = 0; row < HEIGHT; ++row) {
        smoother.take_rows(once, row, row, true);
    }
    EXPECT_EQ(smoothed_as_filtered(source), once);
}

TEST(ColourSmoother, WithoutDeepNoiseLeavesRowsAndForgetsThoseBefore) {
    sstv::RgbPicture picture = sstv::RgbPicture::black(WIDTH, HEIGHT);
    for (std::size_t x = 0; x < WIDTH; ++x) {
        for (std::size_t y = 0; y < HEIGHT; ++y) {
            picture.at(x, y) = y < 5 ? sstv::Rgb{200, 40, 40} : sstv::Rgb{100, 100, 100};
        }
    }
    ColourSmoother smoother(WIDTH);
    for (std::uint64_t row = 0; row < 5; ++row) {
        smoother.take_rows(picture, row, row, true);
    }
    smoother.take_rows(picture, 5, 5, false);
    smoother.take_rows(picture, 6, 6, true);
    EXPECT_EQ(picture.at(3, 5), (sstv::Rgb{100, 100, 100}));
    EXPECT_EQ(picture.at(3, 6), (sstv::Rgb{100, 100, 100}));  // no red from rows 3 and 4
    // Nor are rows smoothed that the line filter left alone.
    smoother.take_rows(picture, std::nullopt, 7, true);
    EXPECT_EQ(picture.at(3, 6), (sstv::Rgb{100, 100, 100}));
}

}  // namespace
}  // namespace tessaron::rx
