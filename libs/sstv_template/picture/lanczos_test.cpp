/*
 * Checks the Lanczos resampler against a slow double-precision evaluation of the same filter, and
 * against itself. The kernel is compared first, then whole resamples of pictures that vary along
 * one axis, whose expected samples come from a one-dimensional reference. An edge picture covers
 * flat colour and clamping. The last test asks for parts of a picture and demands the same bytes
 * as the full resample gives there.
 */
#include "sstv_template/picture/lanczos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaron::tmpl {
namespace {

double direct_sinc(double x) {
    return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

TEST(Lanczos, KernelMatchesTheFormula) {
    // The step is 1/16, exact in binary, so x lands precisely on 0 and ±3, where the kernel
    // changes branch.
    for (double x = -3.5; x <= 3.5; x += 0.0625) {
        const double expected = std::fabs(x) < 3.0 ? direct_sinc(x) * direct_sinc(x / 3.0) : 0.0;
        EXPECT_NEAR(lanczos3(static_cast<float>(x)), expected, 1e-6) << x;
    }
    // Exact equality holds because these inputs return early or multiply 1 by 1, with no sine
    // involved.
    EXPECT_EQ(lanczos3(0.0f), 1.0f);
    EXPECT_EQ(lanczos3(3.0f), 0.0f);
    EXPECT_EQ(lanczos3(-3.0f), 0.0f);
}

// One output sample of one pass, evaluated straight from the definition in double precision.
double direct_sample(const std::vector<double>& source, std::size_t target_length, std::size_t out) {
    const double ratio = static_cast<double>(source.size()) / static_cast<double>(target_length);
    const double scale = std::max(ratio, 1.0);
    const double centre = (static_cast<double>(out) + 0.5) * ratio;
    // The span may run past the source, and the loop's bounds cut it. For 9 samples to 4, output 0
    // has ratio 2.25 and centre 1.125, so left is −6 and right 8: samples 0 to 7 count.
    const double left = std::floor(centre - 3 * scale);
    const double right = std::ceil(centre + 3 * scale);
    double sum = 0.0;
    double weights = 0.0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const double at = static_cast<double>(i);
        const double x = (at - (centre - 0.5)) / scale;
        if (std::fabs(x) < 3.0 && at >= left && at < right) {
            const double weight = direct_sinc(x) * direct_sinc(x / 3.0);
            sum += weight * source[i];
            weights += weight;
        }
    }
    // Dividing by the summed weights makes up for taps lost at the borders, as the resampler's
    // normalising does.
    return sum / weights;
}

TEST(Lanczos, ResamplesColumnsThenRowsAsTheFilterDefines) {
    // A picture that varies along one axis at a time, so each pass can be checked on its own.
    constexpr std::uint32_t width = 7;
    constexpr std::uint32_t height = 9;
    std::vector<double> column_profile;
    std::vector<double> row_profile;
    for (std::uint32_t y = 0; y < height; ++y) {
        // The modulo keeps values in a byte and adds a sharp drop: 222 at y = 6 is followed by 259
        // − 256 = 3.
        column_profile.push_back((y * 37) % 256);
    }
    for (std::uint32_t x = 0; x < width; ++x) {
        row_profile.push_back((x * 91 + 13) % 256);
    }
    // Along the constant axis the normalised weights sum to 1, so that pass returns its input up
    // to float error and the other pass alone decides the result.
    for (const auto& [profile, vertical] : {std::pair{column_profile, true}, std::pair{row_profile, false}}) {
        std::vector<std::uint8_t> rgb;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const auto value = static_cast<std::uint8_t>(vertical ? profile[y] : profile[x]);
                rgb.insert(rgb.end(), {value, value, value});
            }
        }
        // The first size shrinks both axes, which widens the kernel by the ratio; the second
        // enlarges both, where the scale stays 1.
        for (const auto& [target_width, target_height] : {std::pair{3u, 4u}, std::pair{13u, 20u}}) {
            const auto out = resample_lanczos3(rgb, width, height, target_width, target_height);
            ASSERT_EQ(out.size(), std::size_t{target_width} * target_height * 3);
            const std::size_t length = vertical ? target_height : target_width;
            for (std::size_t o = 0; o < length; ++o) {
                const double expected = std::clamp(direct_sample(profile, length, o), 0.0, 255.0);
                const std::size_t x = vertical ? target_width / 2 : o;
                const std::size_t y = vertical ? o : target_height / 2;
                // Rounding to a byte moves a value by at most 0.5; the remainder allows for float
                // error.
                EXPECT_NEAR(out[(y * target_width + x) * 3], expected, 0.5001)
                    << o << (vertical ? " column" : " row");
            }
        }
    }
}

TEST(Lanczos, KeepsFlatAreasAndClampsTheRingingOfAnEdge) {
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t x = 0; x < 8; ++x) {
        const std::uint8_t value = x < 4 ? 0 : 255;
        rgb.insert(rgb.end(), {value, 200, value});
    }
    // Output 31 is centred at 31.5 / 8 = 3.9375 and output 32 at 4.0625, either side of the edge
    // at 4, hence the split at 32.
    const auto out = resample_lanczos3(rgb, 8, 1, 64, 3);
    for (std::size_t x = 0; x < 64; ++x) {
        EXPECT_EQ(out[x * 3 + 1], 200) << x;
        // Without the clamp the overshoot beside the edge would wrap around.
        if (x < 32) {
            EXPECT_LT(out[x * 3], 128) << x;
        } else {
            EXPECT_GE(out[x * 3], 128) << x;
        }
    }
    // The outermost pixels reach only source columns of one value, so they come out exact.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[63 * 3], 255);
}

TEST(Lanczos, AWindowHoldsThePixelsOfTheWholePicture) {
    constexpr std::uint32_t width = 23;
    constexpr std::uint32_t height = 17;
    for (const std::uint8_t channels : {std::uint8_t{3}, std::uint8_t{4}}) {
        std::vector<std::uint8_t> pixels(std::size_t{width} * height * channels);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint8_t>((i * 7919 + i / 5) % 256);
        }
        const struct {
            std::uint32_t target_width, target_height;
            ResampleWindow window;
        } cases[] = {
            {11, 9, {0, 0, 11, 9}},  // the whole picture
            {11, 9, {3, 2, 5, 4}},   // inside, taps clamped at no edge
            {11, 9, {10, 8, 1, 1}},  // the last pixel alone
            {40, 31, {1, 0, 38, 31}}, {40, 31, {0, 29, 40, 2}},
        };
        for (const auto& [target_width, target_height, window] : cases) {
            const auto whole =
                resample_lanczos3(pixels, width, height, target_width, target_height, channels);
            // Sized to the window exactly, with no spare byte for the resampler's four-byte stores
            // of RGB pixels.
            std::vector<std::uint8_t> part(std::size_t{window.width} * window.height * channels);
            resample_lanczos3_window(pixels, width, height, target_width, target_height, window, part,
                                     channels);
            for (std::uint32_t y = 0; y < window.height; ++y) {
                const auto row = whole.begin() + static_cast<std::ptrdiff_t>(
                                                     ((window.y + y) * target_width + window.x) * channels);
                const auto part_row = part.begin() + static_cast<std::ptrdiff_t>(y * window.width * channels);
                // Bytes must match even where the grouping differs: with AVX2, column 7 of the
                // 11-wide picture is computed in a pair, but alone as the last of the window 5
                // wide.
                EXPECT_TRUE(std::equal(part_row, part_row + window.width * channels, row))
                    << target_width << "x" << target_height << " window at " << window.x << "," << window.y
                    << " row " << y << ", " << int{channels} << " channels";
            }
        }
    }
}

}  // namespace
}  // namespace tessaron::tmpl
