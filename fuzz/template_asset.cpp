// libFuzzer target: any bytes handed over as a template picture either become a registered
// picture within the memory limit or fail with an error, and the second call returns the first
// call's stored result. The header reader and the decoders agree on the size of every picture
// both accept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/renderer/asset.hpp"

namespace {

using namespace tessaron::tmpl;

// Small pictures only: a header claiming hundreds of MiB would have each run clear that much.
// A larger picture within the memory limit is decoded by the same code, only slower, and
// run-length coded BMP makes one of a few bytes; such inputs are left out.
constexpr std::uint64_t MAX_DECODED_PIXELS = 1 << 20;

bool too_slow(const std::vector<std::uint8_t>& bytes) {
    const auto format = sniff_image_format(bytes);
    if (!format) {
        return false;
    }
    const auto header = read_image_header(*format, bytes);
    return header && std::uint64_t{header->width} * header->height > MAX_DECODED_PIXELS;
}

void check_header_against_decoder(const std::vector<std::uint8_t>& bytes) {
    const auto format = sniff_image_format(bytes);
    if (!format) {
        return;
    }
    const auto header = read_image_header(*format, bytes);
    if (!header) {
        return;
    }
    // Both as RGBA and as the picture stores it, which is what a template picture is fitted from.
    for (const std::uint8_t channels : {std::uint8_t{4}, STORED_CHANNELS}) {
        const auto decoded = decode_image(*format, bytes, channels);
        if (decoded &&
            (decoded->width != header->width || decoded->height != header->height ||
             (decoded->channels != 3 && decoded->channels != 4) ||
             decoded->pixels.size() != std::size_t{decoded->width} * decoded->height * decoded->channels)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AssetEntry entry{std::make_shared<const std::vector<std::uint8_t>>(data, data + size)};
    if (too_slow(*entry.bytes)) {
        return 0;
    }
    check_header_against_decoder(*entry.bytes);
    const auto first = decode_template_asset(entry, "fuzz");
    const auto second = decode_template_asset(entry, "fuzz");
    if (first.has_value() != second.has_value()) {
        std::abort();
    }
    if (!first) {
        return 0;
    }
    if (first->bytes != second->bytes || !check_image_memory({first->width, first->height}, 3)) {
        std::abort();
    }
    // A converted BMP must read back as a PNG of the same size.
    if (first->bytes != entry.bytes) {
        const auto size_back = read_image_header(ImageFormat::Png, *first->bytes);
        if (!size_back || size_back->width != first->width || size_back->height != first->height) {
            std::abort();
        }
    }
    return 0;
}
