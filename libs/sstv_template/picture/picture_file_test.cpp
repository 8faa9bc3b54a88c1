#include "sstv_template/picture/picture_file.hpp"

#include <gtest/gtest.h>

#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;

constexpr std::uint64_t THREE_GIB = 3ull << 30;

Bytes photo_png() {
    return testing::png_file(640, 480, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90,
                                           255};
    });
}

// `bytes` in a file under `folder`, made `length` long with a hole of zeros at its end.
std::filesystem::path padded_file(const testing::TemporaryFolder& folder, const std::string& name,
                                  const Bytes& bytes, std::uint64_t length) {
    const std::filesystem::path path = folder / name;
    testing::write_file(path, bytes);
    std::filesystem::resize_file(path, length);
    return path;
}

TEST(PictureFile, BoundsAFileByWhatItsPictureCanNeed) {
    struct Case {
        ImageDimensions size;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {{1, 1}, 16 + PICTURE_METADATA_ALLOWANCE},
        {{640, 480}, 640 * 480 * 16 + PICTURE_METADATA_ALLOWANCE},
        {{0xffffffff, 0xffffffff}, ~std::uint64_t{0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picture_file_limit(c.size), c.limit) << c.size.width << "×" << c.size.height;
    }
    EXPECT_TRUE(
        check_picture_file_length(640 * 480 * 16 + PICTURE_METADATA_ALLOWANCE, {640, 480}).has_value());
    EXPECT_EQ(check_picture_file_length(THREE_GIB, {640, 480}).error().message,
              "the file holds 3221225472 bytes, far more than a 640×480 picture can need");
}

// A 640 × 480 picture padded to 3 GiB is refused from its length, before a byte past its header
// is read (the template pictures' cache is tested for the same in its own tests).
TEST(PictureFile, RefusesAPictureFileFarLongerThanItsPictureUnread) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path path = padded_file(folder, "photo.png", photo_png(), THREE_GIB);
    const std::string refusal = "the file holds 3221225472 bytes, far more than a 640×480 picture can need";
    EXPECT_EQ(read_picture_file(path, ImageFormat::Png).error().message, refusal);
    EXPECT_EQ(read_picture_file(path, std::nullopt).error().message, refusal);
    EXPECT_EQ(decode_image_file(path, 3).error(), path.string() + ": " + refusal);
}

TEST(PictureFile, ReadsWhatAPictureCanNeedAndNoMore) {
    const testing::TemporaryFolder folder;
    const Bytes png = photo_png();
    // Some tools leave bytes after a picture; within reason they do not matter.
    const std::filesystem::path trailing = padded_file(folder, "trailing.png", png, png.size() + 100'000);
    const auto picture = decode_image_file(trailing, 3);
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->pixels[(479 * 640 + 639) * 3 + 1], 479 % 256);
    // A file with no picture signature is read only as far as it takes to tell.
    const std::filesystem::path text = padded_file(folder, "logo.png", {'h', 'e', 'l', 'l', 'o'}, THREE_GIB);
    const auto start = read_picture_file(text, std::nullopt);
    ASSERT_TRUE(start.has_value()) << start.error().message;
    EXPECT_EQ(start->size(), 16u);
    // So is one whose header does not parse: decoding then reports the fault from what was read.
    Bytes broken = png;
    broken[12] = 'X';
    const std::filesystem::path damaged = padded_file(folder, "damaged.png", broken, THREE_GIB);
    const auto head = read_picture_file(damaged, ImageFormat::Png);
    ASSERT_TRUE(head.has_value()) << head.error().message;
    EXPECT_EQ(head->size(), PICTURE_METADATA_ALLOWANCE);
    EXPECT_EQ(read_image_header(ImageFormat::Png, *head).error().message, "PNG: the header is not valid");
}

}  // namespace
}  // namespace tessaron::tmpl
