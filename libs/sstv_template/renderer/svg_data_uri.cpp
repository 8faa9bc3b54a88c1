/*
 * Turns a finished SVG text into a self-contained one by a single left-to-right scan over its href
 * attributes. Each value found is looked up in the registry, and the picture behind it is written
 * in its place as a MIME type and base64 text. The registry must already hold the encoded bytes of
 * the pictures the document uses, because they are read here through their pointer.
 */
#include "sstv_template/renderer/svg_data_uri.hpp"

namespace tessaron::tmpl {
namespace {

// The return after the switch covers a value outside the three enumerators, so the data URI still
// gets a type.
std::string_view mime_type(ImageKind kind) {
    switch (kind) {
        case ImageKind::Png:
            return "image/png";
        case ImageKind::Jpeg:
            return "image/jpeg";
        case ImageKind::WebP:
            return "image/webp";
    }
    return "application/octet-stream";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each group of up to three bytes takes four characters, so the size is rounded up first: 4
    // bytes give (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The first byte goes highest, so shifts 18, 12, 6 and 0 read the characters in order:
        // "foo" is 0x666F6F, which splits into 25, 38, 61, 47 and gives "Zm9v".
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            text += ALPHABET[(group >> shift) & 63];
        }
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // Missing bytes count as zero bits, and bytes[i + 1] is read only when it exists. One
        // leftover "f" gives 25 and 32, so "Zg" and two "=".
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        text += ALPHABET[(group >> 18) & 63];
        text += ALPHABET[(group >> 12) & 63];
        text += rest == 2 ? ALPHABET[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string embed_registered_images(std::string_view svg, const ImageRegistry& registry) {
    // The leading space is part of the match, so text such as ">href=" is not taken for an
    // attribute.
    static constexpr std::string_view OPENING = " href=\"";
    std::string out;
    out.reserve(svg.size());
    std::size_t position = 0;
    while (true) {
        const std::size_t start = svg.find(OPENING, position);
        // When nothing was found this sum wraps around, which does no harm: end is then npos and
        // value goes unused.
        const std::size_t value = start + OPENING.size();
        const std::size_t end = start == std::string_view::npos ? start : svg.find('"', value);
        // No further attribute, or one without a closing quote: the remainder is copied unchanged.
        if (end == std::string_view::npos) {
            out += svg.substr(position);
            return out;
        }
        // Copies up to and including the opening quote. An unregistered href adds nothing after
        // it, which leaves the value empty.
        out += svg.substr(position, value - position);
        if (const auto image = resolve_image_href(registry, svg.substr(value, end - value))) {
            out += "data:";
            out += mime_type(image->kind);
            out += ";base64,";
            out += base64_encode(*image->bytes);
        }
        // Resumes on the closing quote, so the next copy writes it, and embedded base64 is never
        // scanned.
        position = end;
    }
}

}  // namespace tessaron::tmpl
