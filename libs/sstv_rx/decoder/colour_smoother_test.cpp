#include "sstv_rx/decoder/colour_smoother.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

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

// The smoothing as its definition reads, in the order of its sums: each row's colour differences
// along the row (its left neighbours already smoothed as they were), then the Gaussian across rows.
sstv::RgbPicture smoothed_by_definition(const sstv::RgbPicture& source) {
    constexpr float TAPS[] = {1.0f, 0.80074f, 0.41111f};
    const std::size_t width = source.width;
    std::vector<std::vector<std::array<float, 3>>> kept(source.height);  // luma, blue, red
    for (std::size_t y = 0; y < source.height; ++y) {
        std::vector<std::array<float, 3>> row(width);
        for (std::size_t x = 0; x < width; ++x) {
            const sstv::Rgb& p = source.at(x, y);
            const float luma = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
            row[x] = {luma, static_cast<float>(p[2]) - luma, static_cast<float>(p[0]) - luma};
        }
        kept[y] = row;
        for (std::size_t x = 0; x < width; ++x) {
            float sums[3] = {0.0f, 0.0f, 0.0f};
            for (std::size_t k = x >= 2 ? x - 2 : 0; k <= std::min(width - 1, x + 2); ++k) {
                const float w = TAPS[k > x ? k - x : x - k];
                sums[1] += w * row[k][1];
                sums[2] += w * row[k][2];
                sums[0] += w;
            }
            kept[y][x][1] = sums[1] / sums[0];
            kept[y][x][2] = sums[2] / sums[0];
        }
    }
    sstv::RgbPicture out = source;
    for (std::size_t y = 0; y < source.height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            float blue = 0.0f;
            float red = 0.0f;
            float total = 0.0f;
            for (std::size_t other = y >= 2 ? y - 2 : 0; other <= std::min(source.height - 1, y + 2);
                 ++other) {
                const float w = TAPS[other > y ? other - y : y - other];
                blue += w * kept[other][x][1];
                red += w * kept[other][x][2];
                total += w;
            }
            const float luma = kept[y][x][0];
            const float b = luma + blue / total;
            const float r = luma + red / total;
            const float g = (luma - 0.299f * r - 0.114f * b) / 0.587f;
            const auto level = [](float v) {
                return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
            };
            out.at(x, y) = {level(r), level(g), level(b)};
        }
    }
    return out;
}

// Every width about the eight pixels smoothed together, at random levels.
TEST(ColourSmoother, SmoothsEveryPixelAsItsDefinitionReads) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(0, 255);
    for (const std::size_t width : {1u, 3u, 7u, 8u, 9u, 16u, 21u, 320u}) {
        sstv::RgbPicture picture = sstv::RgbPicture::black(width, 7);
        for (sstv::Rgb& pixel : picture.pixels) {
            pixel = {static_cast<std::uint8_t>(level(random)), static_cast<std::uint8_t>(level(random)),
                     static_cast<std::uint8_t>(level(random))};
        }
        const sstv::RgbPicture source = picture;
        ColourSmoother smoother(width);
        for (std::uint64_t row = 0; row < picture.height; ++row) {
            smoother.take_rows(picture, row, row, true);
        }
        ASSERT_EQ(picture, smoothed_by_definition(source)) << "width " << width;
    }
}

}  // namespace
}  // namespace tessaron::rx
