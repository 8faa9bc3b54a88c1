#include "sstv_template/renderer/asset_cache.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;
using testing::TemporaryFolder;

Bytes tiny_png(std::uint8_t red) {
    return testing::png_file(2, 2, [=](auto, auto) { return std::array<std::uint8_t, 4>{red, 0, 0, 255}; });
}

class AssetLoading : public ::testing::Test {
  protected:
    AssetLoadOutcome load(std::string_view reference, std::uint64_t revision = 1) {
        TemplateAssetSource source(m_root / "tpl", m_root / "assets", m_cache, revision);
        return source.load(reference);
    }
    // The entry's bytes, failing the test for any other outcome.
    SharedBytes found(std::string_view reference, std::uint64_t revision = 1) {
        AssetLoadOutcome outcome = load(reference, revision);
        if (auto* failure = std::get_if<AssetReadFailure>(&outcome)) {
            ADD_FAILURE() << reference << ": " << failure->message;
        }
        EXPECT_TRUE(std::holds_alternative<AssetEntry>(outcome)) << reference;
        return std::holds_alternative<AssetEntry>(outcome) ? std::get<AssetEntry>(outcome).bytes : nullptr;
    }
    std::string failure(std::string_view reference) {
        AssetLoadOutcome outcome = load(reference);
        EXPECT_TRUE(std::holds_alternative<AssetReadFailure>(outcome)) << reference;
        return std::holds_alternative<AssetReadFailure>(outcome) ? std::get<AssetReadFailure>(outcome).message
                                                                 : "";
    }
    void put(const std::filesystem::path& relative, const Bytes& bytes) {
        testing::write_file(m_root / relative, bytes);
    }
    std::string shown(const std::filesystem::path& relative) const { return (m_root / relative).string(); }

    TemporaryFolder m_root;
    AssetCache m_cache;
};

TEST_F(AssetLoading, LooksInTheTemplateFolderThenTheAssetsFolder) {
    put("assets/logo.png", tiny_png(1));
    put("tpl/assets/logo.png", tiny_png(2));
    put("assets/only.png", tiny_png(3));
    EXPECT_EQ(*found("assets/logo.png"), tiny_png(2));
    EXPECT_EQ(*found("logo.png"), tiny_png(1));
    EXPECT_EQ(*found("assets/only.png"), tiny_png(3));
    EXPECT_EQ(*found("./only.png"), tiny_png(3));
    EXPECT_TRUE(std::holds_alternative<AssetMissing>(load("assetsX/only.png")));
    EXPECT_TRUE(std::holds_alternative<AssetMissing>(load("nowhere.png")));
}

TEST_F(AssetLoading, ReadsEachFileOncePerRevisionAndRemembersMissingFiles) {
    put("assets/logo.png", tiny_png(1));
    const SharedBytes first = found("logo.png");
    // The template-folder candidate is recorded missing, and the assets file is kept: neither is
    // looked at again in this revision.
    put("tpl/logo.png", tiny_png(2));
    std::filesystem::remove(m_root / "assets/logo.png");
    EXPECT_EQ(found("logo.png"), first);
    EXPECT_EQ(found("assets/./logo.png"), first);
    // A new revision forgets both.
    EXPECT_EQ(*found("logo.png", 2), tiny_png(2));
    m_cache.prepare(3);
    std::filesystem::remove(m_root / "tpl/logo.png");
    EXPECT_TRUE(std::holds_alternative<AssetMissing>(load("logo.png", 3)));
    put("tpl/logo.png", tiny_png(4));
    EXPECT_TRUE(std::holds_alternative<AssetMissing>(load("logo.png", 3)));
    EXPECT_EQ(*found("logo.png", 4), tiny_png(4));
}

TEST_F(AssetLoading, FailsAtOnceOnAnUnreadableFileAndTriesItAgainNextTime) {
    put("assets/logo.png", tiny_png(1));
    std::filesystem::create_directories(m_root / "tpl/logo.png");
    EXPECT_EQ(failure("logo.png"), "failed to read " + shown("tpl/logo.png") + ": Is a directory");
    std::filesystem::remove(m_root / "tpl/logo.png");
    put("tpl/logo.png", tiny_png(2));
    EXPECT_EQ(*found("logo.png"), tiny_png(2));
    // A link out of the folders is refused, not remembered: the file put in its place is read.
    std::filesystem::remove(m_root / "tpl/logo.png");
    put("elsewhere.png", tiny_png(3));
    std::filesystem::create_symlink(m_root / "elsewhere.png", m_root / "tpl/other.png");
    EXPECT_EQ(failure("other.png"), "failed to read " + shown("tpl/other.png") +
                                        ": a symbolic link leads outside the template's folders");
    std::filesystem::remove(m_root / "tpl/other.png");
    put("tpl/other.png", tiny_png(4));
    EXPECT_EQ(*found("other.png"), tiny_png(4));
    // "assets" alone names the assets folder itself as the second candidate.
    EXPECT_EQ(failure("assets"), "failed to read " + shown("assets/") + ": Is a directory");
}

TEST_F(AssetLoading, RefusesWhatCouldHangOrLeaveTheFolder) {
    put("x.png", tiny_png(1));
    put("tpl/a", tiny_png(2));
    put("assets/x.png", tiny_png(3));
    std::filesystem::create_directories(m_root / "tpl/folder");
    ASSERT_EQ(::mkfifo((m_root / "tpl/pipe.png").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(m_root / "tpl/folder", m_root / "tpl/link.png");
    std::filesystem::create_symlink(m_root / "x.png", m_root / "tpl/out.png");
    struct Case {
        std::string reference;
        std::string text;
    };
    const Case cases[] = {
        {"pipe.png", "failed to read " + shown("tpl/pipe.png") + ": not a regular file"},
        {"link.png", "failed to read " + shown("tpl/link.png") + ": Is a directory"},
        {"out.png",
         "failed to read " + shown("tpl/out.png") + ": a symbolic link leads outside the template's folders"},
        {"../x.png",
         "failed to read " + shown("tpl/../x.png") + ": the reference leaves the template folder"},
        {"sub/../../x.png",
         "failed to read " + shown("tpl/sub/../../x.png") + ": the reference leaves the template folder"},
        {shown("x.png"),
         "failed to read " + shown("x.png") + ": the reference is not relative to the template folder"},
        {std::string("a\0b.png", 7), "failed to read " + shown("tpl/a") + "\\0b.png: Invalid argument"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(c.reference), c.text);
    }
}

TEST_F(AssetLoading, HandsTheDecoderThePicturesBytesWhateverTheName) {
    put("tpl/logo.jpg", tiny_png(9));
    put("tpl/bomb.png", testing::with_png_size(tiny_png(1), 30000, 30000));
    AssetLoadOutcome logo = load("logo.jpg");
    ASSERT_TRUE(std::holds_alternative<AssetEntry>(logo));
    const auto image = decode_template_asset(std::get<AssetEntry>(logo), "logo.jpg");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->kind, ImageKind::Png);
    AssetLoadOutcome bomb = load("bomb.png");
    ASSERT_TRUE(std::holds_alternative<AssetEntry>(bomb));
    EXPECT_EQ(decode_template_asset(std::get<AssetEntry>(bomb), "bomb.png").error().kind,
              TemplateErrorKind::ImageProcessing);
}

// A 640 × 480 picture padded to 3 GiB is refused from its length before a byte past its header is
// read, and a file with no picture signature is read only as far as it takes to tell.
TEST_F(AssetLoading, ReadsAPictureFileOnlyAsFarAsItsPictureCanNeed) {
    constexpr std::uint64_t THREE_GIB = 3ull << 30;
    put("tpl/photo.png",
        testing::png_file(640, 480, [](auto, auto) { return std::array<std::uint8_t, 4>{}; }));
    put("tpl/logo.png", {'h', 'e', 'l', 'l', 'o'});
    std::filesystem::resize_file(m_root / "tpl/photo.png", THREE_GIB);
    std::filesystem::resize_file(m_root / "tpl/logo.png", THREE_GIB);
    EXPECT_EQ(failure("photo.png"),
              "failed to read " + shown("tpl/photo.png") +
                  ": the file holds 3221225472 bytes, far more than a 640×480 picture can need");
    const SharedBytes start = found("logo.png");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->size(), 16u);
    EXPECT_EQ(to_string(decode_template_asset(AssetEntry{start}, "logo.png").error()),
              "template asset `logo.png` is not a PNG, JPEG, BMP, or WebP image");
}

}  // namespace
}  // namespace tessaron::tmpl
