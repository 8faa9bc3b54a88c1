/*
 * Runs fit_background on picture files written to a temporary folder and checks cover_fit by its
 * numbers alone. Several tests pass one BackgroundCache through a series of calls, so their order
 * matters: a call meets what the earlier ones left. Replacing or removing the file between calls
 * shows whether a result came from disk or from the cache, and ramps or flat colours show which
 * source pixels reached the frame.
 */
#include "sstv_template/picture/background_fit.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "sstv_template/picture/testing/reference_pictures.hpp"
#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using sstv::SstvMode;
using testing::TemporaryFolder;

TEST(BackgroundFit, CoversTheFrameAndCentresTheCrop) {
    struct Case {
        ImageDimensions frame;
        ImageDimensions source;
        CoverFit fit;
    };
    // For 1000×1000, 320 × 1000 exceeds 256 × 1000, so the width is matched: the height becomes
    // 320000 / 1000 = 320 and crop_y (320 - 256) / 2 = 32.
    const Case cases[] = {
        {{320, 256}, {640, 480}, {{342, 256}, 11, 0}}, {{320, 256}, {320, 240}, {{342, 256}, 11, 0}},
        {{320, 256}, {320, 256}, {{320, 256}, 0, 0}},  {{320, 256}, {1000, 1000}, {{320, 320}, 0, 32}},
        {{320, 256}, {5, 4}, {{320, 256}, 0, 0}},  // equal aspect ratio: full width
        {{800, 616}, {1, 3}, {{800, 2400}, 0, 892}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cover_fit(c.frame, c.source), c.fit) << c.source.width << "×" << c.source.height;
    }
    // The height would be 320 × 0xffffffff, past 32 bits, and must be refused rather than
    // truncated.
    EXPECT_EQ(cover_fit({320, 256}, {1, 0xffffffff}), std::nullopt);
}

// Writes a PNG whose red rises evenly from 0 to 255 along one axis, so the red of a fitted pixel
// tells which source position it came from: column 320 of 640 gets 320 / 639 × 255, rounded to
// 128. The side along the ramp must be longer than one pixel, or the division is by zero.
std::filesystem::path ramp_picture(const TemporaryFolder& folder, const char* name, std::uint32_t width,
                                   std::uint32_t height, bool along_x) {
    const std::filesystem::path path = folder / name;
    testing::write_file(
        path, testing::png_file(width, height, [&](std::uint32_t x, std::uint32_t y) {
            const double t = along_x ? x / double(width - 1) : y / double(height - 1);
            return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(std::lround(t * 255)), 90, 40, 255};
        }));
    return path;
}

TEST(BackgroundFit, CropsTheScaledPictureAboutItsCentre) {
    TemporaryFolder folder;
    BackgroundCache cache;
    // 640 × 480 scales to 342 × 256; frame column 0 is scaled column 11, source x ≈ 21.
    const auto wide =
        fit_background(cache, ramp_picture(folder, "wide.png", 640, 480, true), 1, SstvMode::Martin1);
    ASSERT_TRUE(wide.has_value()) << wide.error();
    ASSERT_EQ((*wide)->size(), (sstv::ImageSize{320, 256}));
    // Positions map between pixel centres: scaled column 11 has its centre at 11.5, and 11.5 × 640
    // / 342 - 0.5 ≈ 21.0. Frame column 319 is scaled column 330, which gives 330.5 × 640 / 342 -
    // 0.5 ≈ 618.0.
    EXPECT_NEAR((*wide)->at(0, 100)[0], 21.0 * 255 / 639, 1.5);
    EXPECT_NEAR((*wide)->at(319, 100)[0], 618.0 * 255 / 639, 1.5);
    // Green is flat in the source, so scaling must not change it. The checks on wide end here
    // because the next call on this cache replaces the picture it points to.
    EXPECT_EQ((*wide)->at(160, 100)[1], 90);
    // 1000 × 1000 scales to 320 × 320 and keeps rows 32 to 287.
    const auto square =
        fit_background(cache, ramp_picture(folder, "square.png", 1000, 1000, false), 1, SstvMode::Martin1);
    ASSERT_TRUE(square.has_value()) << square.error();
    // One scaled row spans 1000 / 320 = 3.125 source rows, so row 32 falls at 101.06 (red about
    // 25.8) and row 287 at 897.94 (red about 229.2).
    EXPECT_NEAR((*square)->at(10, 0)[0], (32.5 * 3.125 - 0.5) * 255 / 999, 1.5);
    EXPECT_NEAR((*square)->at(10, 255)[0], (287.5 * 3.125 - 0.5) * 255 / 999, 1.5);
}

TEST(BackgroundFit, CopiesASameSizePictureAndKeepsColoursUnderTransparency) {
    TemporaryFolder folder;
    // Neighbouring pixels differ and odd columns are fully transparent, so filtering, blending or
    // premultiplying by alpha would show. Pixel (1, 0) has alpha 0 and must still arrive as 7, 1,
    // 0.
    const auto colour = [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 7 + y * 13),
                                           static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(y),
                                           static_cast<std::uint8_t>(x % 2 ? 0 : 255)};
    };
    testing::write_file(folder / "exact.png", testing::png_file(320, 256, colour));
    BackgroundCache cache;
    const auto fitted = fit_background(cache, folder / "exact.png", 1, SstvMode::Scottie1);
    ASSERT_TRUE(fitted.has_value()) << fitted.error();
    for (std::uint32_t y = 0; y < 256; ++y) {
        for (std::uint32_t x = 0; x < 320; ++x) {
            const auto expected = colour(x, y);
            // ASSERT ends the test at the first wrong pixel instead of reporting up to 81,920 of
            // them.
            ASSERT_EQ((*fitted)->at(x, y), (sstv::Rgb{expected[0], expected[1], expected[2]}))
                << x << "," << y;
        }
    }
}

TEST(BackgroundFit, DecodesOncePerPathAndRevisionAndRefitsPerMode) {
    TemporaryFolder folder;
    // The red value marks which version of the file was decoded; a flat colour survives any
    // scaling.
    const auto solid = [](std::uint8_t red) {
        return testing::png_file(64, 48, [=](auto, auto) {
            return std::array<std::uint8_t, 4>{red, 0, 0, 255};
        });
    };
    const std::filesystem::path path = folder / "stock.png";
    testing::write_file(path, solid(10));
    BackgroundCache cache;
    ASSERT_TRUE(fit_background(cache, path, 1, SstvMode::Martin1).has_value());
    // Replaced on disk: the same revision, even under an equal spelling of the path, keeps the old picture...
    testing::write_file(path, solid(250));
    // path_key drops the "." component, so this meets the cached path and returns the fitted
    // picture without touching the disk.
    const auto same = fit_background(cache, folder.path() / "." / "stock.png", 1, SstvMode::Martin1);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ((*same)->at(0, 0)[0], 10);
    // ...and so does a mode change, which resamples the cached picture without reading the file.
    std::filesystem::remove(path);
    // With the file gone a read would fail, so success means the 64×48 picture came from the
    // cache. It is scaled to 822×616 and cropped by 11 columns.
    const auto other_mode = fit_background(cache, path, 1, SstvMode::Pd290);
    ASSERT_TRUE(other_mode.has_value()) << other_mode.error();
    EXPECT_EQ((*other_mode)->size(), (sstv::ImageSize{800, 616}));
    EXPECT_EQ((*other_mode)->at(400, 300)[0], 10);
    // A new revision reads again; a failed read leaves the cache as it was.
    const auto missing = fit_background(cache, path, 2, SstvMode::Pd290);
    EXPECT_EQ(missing.error(), path.string() + ": No such file or directory");
    // The file is still missing, so this succeeds only if the failed call left source and fit at
    // revision 1.
    EXPECT_TRUE(fit_background(cache, path, 1, SstvMode::Pd290).has_value());
    testing::write_file(path, solid(250));
    // Revision 2 was never stored, because its first read failed, so it still differs from the
    // cached one and the file is read.
    const auto fresh = fit_background(cache, path, 2, SstvMode::Pd290);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ((*fresh)->at(0, 0)[0], 250);
}

TEST(BackgroundFit, AJpegIsDecodedForEachFrameSizeFromItsKeptBytesAsAFreshCacheDecodesIt) {
    TemporaryFolder folder;
    const std::filesystem::path path = folder / "stock.jpg";
    const auto jpeg = testing::imagemagick({"-size", "640x480", "plasma:fractal", "-seed", "3", "JPEG:-"});
    ASSERT_TRUE(jpeg.has_value());
    testing::write_file(path, *jpeg);
    // Gives the reference result of a first decoding, with a cache of its own. The picture is
    // returned by value because the pointer from fit_background ends with that local cache. EXPECT
    // is used because ASSERT cannot return from a function that yields a value.
    const auto fresh = [&](SstvMode mode) {
        BackgroundCache cache;
        const auto fitted = fit_background(cache, path, 1, mode);
        EXPECT_TRUE(fitted.has_value()) << fitted.error();
        return fitted ? **fitted : sstv::RgbPicture{};
    };
    // Both references read the file, so they must be made before it is removed.
    const sstv::RgbPicture martin = fresh(SstvMode::Martin1);
    const sstv::RgbPicture pd290 = fresh(SstvMode::Pd290);
    BackgroundCache cache;
    ASSERT_TRUE(fit_background(cache, path, 1, SstvMode::Martin1).has_value());
    std::filesystem::remove(path);
    // Martin 1 decodes it at five eighths, PD290 whole and Martin 1 again at five eighths, none
    // of them from the file, each as a first decoding gives it.
    for (const auto& [mode, expected] :
         {std::pair{SstvMode::Pd290, &pd290}, std::pair{SstvMode::Martin1, &martin}}) {
        // At four eighths the 640×480 picture would be 320×240, too low for 256 rows, hence five
        // eighths, 400×300. The return to Martin1 would differ if it were fitted from the whole
        // decoding made for Pd290.
        const auto fitted = fit_background(cache, path, 1, mode);
        ASSERT_TRUE(fitted.has_value()) << fitted.error();
        EXPECT_TRUE(**fitted == *expected) << sstv::mode_spec(mode).name;
    }
}

TEST(BackgroundFit, ChoosesTheDecoderByExtensionAndReportsFailures) {
    TemporaryFolder folder;
    testing::write_file(folder / "photo.JPG", testing::sample_file("picture.jpg"));
    testing::write_file(folder / "photo.webp", testing::sample_file("picture-lossy.webp"));
    testing::write_file(folder / "photo.bmp", testing::bmp_file(40, 30, [](auto, auto) {
                            return std::array<std::uint8_t, 3>{1, 2, 3};
                        }));
    BackgroundCache cache;
    for (const char* name : {"photo.JPG", "photo.webp", "photo.bmp"}) {
        const auto fitted = fit_background(cache, folder / name, 1, SstvMode::Robot36);
        ASSERT_TRUE(fitted.has_value()) << name << ": " << fitted.error();
        EXPECT_EQ((*fitted)->size(), (sstv::ImageSize{320, 240}));
    }
    // The BMP came last, so the cache holds its fit. Three different channel values would reveal
    // swapped channels.
    EXPECT_EQ(cache.fitted->picture.at(5, 5), (sstv::Rgb{1, 2, 3}));

    // JPEG data under a PNG name must reach the PNG decoder and fail there: the name decides, not
    // the content.
    testing::write_file(folder / "photo.png", testing::sample_file("picture.jpg"));
    testing::write_file(folder / "photo.gif", testing::sample_file("picture.gif"));
    testing::write_file(folder / "bomb.png",
                        testing::with_png_size(testing::sample_file("picture.png"), 30000, 30000));
    // This one decodes. Its covering height of 12,800,000 also fits 32 bits, so cover_fit accepts
    // it and resampling_fits refuses: 320 × 12,800,000 pixels of three bytes are about 12 GB.
    testing::write_file(folder / "needle.png", testing::png_file(1, 40000, [](auto, auto) {
                            return std::array<std::uint8_t, 4>{};
                        }));
    std::filesystem::create_directory(folder / "folder.png");
    // A plain open for reading waits on a pipe that has no writer, so a reader that did not refuse
    // it could hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string detail;
    };
    // The order matters for the checks at the end: needle.png is the only case that decodes and so
    // replaces the cached source, and pipe.png after it must leave that alone.
    const Case cases[] = {
        {"photo.png", "PNG: Not a PNG file"},
        {"photo.gif", "the file name gives no picture format that can be read"},
        {"bomb.png", "a picture of 30000×30000 pixels exceeds the memory limit of 512 MiB"},
        {"folder.png", "Is a directory"},
        // Covering the frame would take a 320 × 12,800,000 picture.
        {"needle.png", "a 1×40000 picture cannot be scaled to cover 320×240"},
        {"pipe.png", "not a regular file"},
    };
    for (const Case& c : cases) {
        const auto failed = fit_background(cache, folder / c.name, 2, SstvMode::Robot36);
        ASSERT_FALSE(failed.has_value()) << c.name;
        EXPECT_EQ(failed.error(), (folder / c.name).string() + ": " + c.detail);
    }
    // A NUL would cut the name short at the system call, which would then open "photo.bmp".
    const auto nul = fit_background(cache, folder / std::string("photo.bmp\0.png", 14), 2, SstvMode::Robot36);
    // The length 14 counts nine characters, the NUL and ".png"; without it the string would end at
    // the NUL. The message spells the NUL as a backslash and a zero.
    EXPECT_EQ(nul.error(), (folder / "photo.bmp").string() + "\\0.png: Invalid argument");
    // Every failed read kept the last good picture; the needle was read, but never fitted.
    ASSERT_TRUE(cache.source.has_value());
    EXPECT_EQ(cache.source->path, folder / "needle.png");
    // Decoding the needle dropped the BMP's fit, and no later call made a new one.
    EXPECT_FALSE(cache.fitted.has_value());
}

}  // namespace
}  // namespace tessaron::tmpl
