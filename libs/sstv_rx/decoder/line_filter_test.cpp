#include "sstv_rx/decoder/line_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace tessaron::rx {
namespace {

constexpr std::size_t WIDTH = 64;
constexpr std::size_t HEIGHT = 40;

// A picture whose rows above `edge_row` are `top` and the rest `bottom`, every level with seeded
// Gaussian noise of `spread`.
sstv::RgbPicture noisy_picture(int top, int bottom, std::size_t edge_row, double spread) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, spread);
    sstv::RgbPicture picture = sstv::RgbPicture::black(WIDTH, HEIGHT);
    for (std::size_t y = 0; y < HEIGHT; ++y) {
        for (std::size_t x = 0; x < WIDTH; ++x) {
            for (std::uint8_t& level : picture.at(x, y)) {
                const double value = (y < edge_row ? top : bottom) + noise(random);
                level = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
        }
    }
    return picture;
}

// Hands the rows to the filter one by one, as a decoder writes them.
sstv::RgbPicture filtered(sstv::RgbPicture picture, double noise_levels) {
    const sstv::RgbPicture decoded = picture;
    LineFilter filter(WIDTH);
    for (std::size_t y = 0; y < HEIGHT; ++y) {
        for (std::size_t x = 0; x < WIDTH; ++x) {
            picture.at(x, y) = decoded.at(x, y);
        }
        filter.take_row(picture, y, {noise_levels, false});
    }
    return picture;
}

// The RMS distance of rows first … last − 1 from `level`.
double rms_from(const sstv::RgbPicture& picture, int level, std::size_t first, std::size_t last) {
    double sum = 0.0;
    for (std::size_t y = first; y < last; ++y) {
        for (std::size_t x = 0; x < WIDTH; ++x) {
            for (const std::uint8_t v : picture.at(x, y)) {
                sum += (v - level) * (v - level);
            }
        }
    }
    return std::sqrt(sum / static_cast<double>((last - first) * WIDTH * 3));
}

TEST(LineFilter, LeavesAPictureWithoutNoiseAsDecoded) {
    const sstv::RgbPicture picture = noisy_picture(60, 180, 20, 30.0);
    EXPECT_EQ(filtered(picture, 0.0), picture);
}

TEST(LineFilter, SmoothsNoiseAcrossLinesAndKeepsAnEdge) {
    const sstv::RgbPicture picture = noisy_picture(60, 180, 20, 8.0);
    const sstv::RgbPicture smooth = filtered(picture, 8.0);
    // Four rows and two half-weight neighbours beside each pixel: the noise falls by more than half.
    EXPECT_LT(rms_from(smooth, 60, 0, 20), 0.5 * rms_from(picture, 60, 0, 20));
    EXPECT_LT(rms_from(smooth, 180, 20, HEIGHT), 0.5 * rms_from(picture, 180, 20, HEIGHT));
    // The rows on either side of the edge keep their own level.
    EXPECT_LT(rms_from(smooth, 60, 19, 20), 8.0);
    EXPECT_LT(rms_from(smooth, 180, 20, 21), 8.0);
}

TEST(LineFilter, BlendsOnlyRowsDecodedOneAfterAnother) {
    sstv::RgbPicture picture = sstv::RgbPicture::black(WIDTH, HEIGHT);
    for (std::size_t x = 0; x < WIDTH; ++x) {
        picture.at(x, 3) = {100, 100, 100};
        picture.at(x, 6) = {110, 110, 110};
    }
    LineFilter filter(WIDTH);
    EXPECT_EQ(filter.take_row(picture, 3, {5.0, false}), 3u);
    EXPECT_EQ(filter.take_row(picture, 6, {5.0, false}), 6u);  // rows 4 and 5 were skipped
    EXPECT_EQ(picture.at(0, 6), (sstv::Rgb{110, 110, 110}));
    // A row taken without noise forgets the rows before it.
    for (std::size_t x = 0; x < WIDTH; ++x) {
        picture.at(x, 7) = {100, 100, 100};
        picture.at(x, 8) = {104, 104, 104};
    }
    EXPECT_EQ(filter.take_row(picture, 7, {0.0, false}), std::nullopt);
    EXPECT_EQ(filter.take_row(picture, 8, {5.0, false}), 8u);
    EXPECT_EQ(picture.at(0, 7), (sstv::Rgb{100, 100, 100}));
    // Rows taken one after another are rewritten from two above.
    EXPECT_EQ(filter.take_row(picture, 9, {5.0, false}), 8u);
    EXPECT_EQ(filter.take_row(picture, 10, {5.0, false}), 8u);
    EXPECT_EQ(filter.take_row(picture, 11, {5.0, false}), 9u);
}

TEST(LineFilter, InFmClicksMendsALonePixelThatAnEdgeWouldKeep) {
    const auto with_click = [](bool clicks) {
        sstv::RgbPicture picture = noisy_picture(100, 100, 0, 0.0);
        picture.at(30, 10) = {250, 100, 100};
        LineFilter filter(WIDTH);
        for (std::size_t y = 0; y < HEIGHT; ++y) {
            filter.take_row(picture, y, {5.0, clicks});
        }
        return picture.at(30, 10);
    };
    EXPECT_EQ(with_click(false), (sstv::Rgb{250, 100, 100}));
    EXPECT_EQ(with_click(true), (sstv::Rgb{100, 100, 100}));
}

// The rows two away and the neighbours along the row count at the weights the row's noise gives: a
// flat picture whose rows two away and columns beside read 20 levels higher.
TEST(LineFilter, WeighsTheFartherRowsAndTheRowsNeighboursAsTheNoiseAsks) {
    const auto filtered_at = [](float far_weight, float along_weight) {
        sstv::RgbPicture picture = noisy_picture(100, 100, 0, 0.0);
        for (std::size_t y = 0; y < HEIGHT; ++y) {
            for (std::size_t x = 0; x < WIDTH; ++x) {
                const bool near = (y == 9 || y == 10 || y == 11) && x == 30;
                picture.at(x, y) = near ? sstv::Rgb{100, 100, 100} : sstv::Rgb{120, 120, 120};
            }
        }
        LineFilter filter(WIDTH);
        for (std::size_t y = 0; y < HEIGHT; ++y) {
            filter.take_row(picture, y, {20.0, false, far_weight, along_weight});
        }
        return static_cast<int>(picture.at(30, 10)[0]);
    };
    // The pixel and the rows beside it at 100, each weighing 1; the rows two away at 120, each at
    // `far_weight`; the neighbours along the row at 120, each at `along_weight`, all of them well
    // within the reach of a 20-level spread.
    const auto expected = [](float far_weight, float along_weight) {
        const double far = 0.9986 * far_weight;
        const double along = 0.9986 * along_weight;
        return static_cast<int>(std::lround((300.0 + 240.0 * (far + along)) / (3.0 + 2.0 * (far + along))));
    };
    for (const auto& [far, along] :
         {std::pair{1.0f, 0.5f}, std::pair{0.0f, 0.5f}, std::pair{0.0f, 0.0f}, std::pair{0.5f, 1.0f}}) {
        EXPECT_EQ(filtered_at(far, along), expected(far, along)) << far << ", " << along;
    }
}

// The filter as its definition reads, one level at a time: the pixel, the rows one away (above,
// then below), two away, then the neighbours along the row, summed in that order.
sstv::RgbPicture filtered_by_definition(const sstv::RgbPicture& decoded, const RowNoise& noise) {
    std::array<float, 256> weights{};
    for (std::size_t d = 0; d < weights.size(); ++d) {
        const double x = static_cast<double>(d) / (6.0 * noise.level_spread);
        weights[d] = static_cast<float>(std::exp(-0.5 * x * x));
    }
    sstv::RgbPicture out = decoded;
    for (std::size_t y = 0; y < decoded.height; ++y) {
        for (std::size_t x = 0; x < decoded.width; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                std::vector<std::pair<int, float>> others;
                for (std::size_t d = 1; d <= 2; ++d) {
                    const float scale = d == 1 ? 1.0f : noise.far_weight;
                    if (y >= d) {
                        others.emplace_back(decoded.at(x, y - d)[c], scale);
                    }
                    if (y + d < decoded.height) {
                        others.emplace_back(decoded.at(x, y + d)[c], scale);
                    }
                }
                const int own = decoded.at(x, y)[c];
                std::vector<int> column{own};
                for (const auto& other : others) {
                    column.push_back(other.first);
                }
                std::ranges::sort(column);
                const int level = noise.clicks ? column[column.size() / 2] : own;
                if (x > 0) {
                    others.emplace_back(decoded.at(x - 1, y)[c], noise.along_weight);
                }
                if (x + 1 < decoded.width) {
                    others.emplace_back(decoded.at(x + 1, y)[c], noise.along_weight);
                }
                others.insert(others.begin(), {own, 1.0f});
                float sum = 0.0f;
                float weight = 0.0f;
                for (const auto& [value, scale] : others) {
                    const float w = scale * weights[static_cast<std::size_t>(std::abs(value - level))];
                    sum += w * static_cast<float>(value);
                    weight += w;
                }
                const float mean = sum / weight;
                out.at(x, y)[c] = std::isnan(mean)
                                      ? 0
                                      : static_cast<std::uint8_t>(std::clamp(std::round(mean), 0.0f, 255.0f));
            }
        }
    }
    return out;
}

// Every width (the vector code's edges and tails), noise with and without clicks, and weights that
// leave a pixel no weight at all.
TEST(LineFilter, FiltersEveryLevelAsItsDefinitionReads) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(0, 255);
    for (const std::size_t width : {1u, 2u, 3u, 5u, 8u, 13u, 37u, 320u}) {
        for (const RowNoise noise : {RowNoise{12.0, false, 0.7f, 0.5f}, RowNoise{12.0, true, 1.0f, 0.25f},
                                     RowNoise{2.0, true, 0.0f, 0.0f}, RowNoise{40.0, false, 0.0f, 1.0f}}) {
            sstv::RgbPicture picture = sstv::RgbPicture::black(width, 9);
            for (sstv::Rgb& pixel : picture.pixels) {
                pixel = {static_cast<std::uint8_t>(level(random)), static_cast<std::uint8_t>(level(random)),
                         static_cast<std::uint8_t>(level(random))};
            }
            const sstv::RgbPicture decoded = picture;
            LineFilter filter(width);
            for (std::size_t y = 0; y < picture.height; ++y) {
                filter.take_row(picture, y, noise);
            }
            ASSERT_EQ(picture, filtered_by_definition(decoded, noise))
                << "width " << width << ", spread " << noise.level_spread << ", clicks " << noise.clicks;
        }
    }
}

}  // namespace
}  // namespace tessaron::rx
