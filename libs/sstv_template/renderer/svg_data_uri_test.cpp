/*
 * Checks the base64 encoder against known pairs, and the href replacement against one small
 * document that mixes registered, unregistered and unterminated values.
 */
#include "sstv_template/renderer/svg_data_uri.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaron::tmpl {
namespace {

TEST(SvgDataUri, EncodesBase64WithPadding) {
    // The inputs leave zero, one or two bytes after the last full group, so each padding form
    // occurs. The last one has bytes above 0x7F and a NUL, hence the explicit length 3.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\0", 3), "//4A"},
    };
    for (const auto& [plain, encoded] : cases) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(base64_encode(bytes), encoded);
    }
}

TEST(SvgDataUri, EmbedsRegisteredPicturesAndEmptiesEveryOtherHref) {
    // All three entries share these bytes, so only the MIME type may differ between their data
    // URIs.
    const auto bytes =
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'f', 'o', 'o'});
    const ImageRegistry registry{
        {"tessaron-asset:0", {bytes, 1, 1, ImageKind::Png}},
        {"tessaron-rximage:1", {bytes, 1, 1, ImageKind::Jpeg}},
        {"tessaron-asset:2", {bytes, 1, 1, ImageKind::WebP}},
    };
    // The href inside the text element follows ">" rather than a space, so it must survive as
    // plain character data.
    EXPECT_EQ(
        embed_registered_images(
            "<image href=\"tessaron-asset:0\" x=\"1\"/><image href=\"tessaron-rximage:1\"/>"
            "<image href=\"tessaron-asset:2\"/><image href=\"/etc/passwd\"/>"
            "<text>href=\"tessaron-asset:0\"</text>",
            registry),
        "<image href=\"data:image/png;base64,Zm9v\" x=\"1\"/><image href=\"data:image/jpeg;base64,Zm9v\"/>"
        "<image href=\"data:image/webp;base64,Zm9v\"/><image href=\"\"/>"
        "<text>href=\"tessaron-asset:0\"</text>");
    // Without a closing quote there is no value to replace, and the input comes back as it was.
    EXPECT_EQ(embed_registered_images("<image href=\"unterminated", registry), "<image href=\"unterminated");
}

}  // namespace
}  // namespace tessaron::tmpl
