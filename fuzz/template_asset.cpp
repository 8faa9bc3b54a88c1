// libFuzzer target: any bytes handed over as a template picture either become a registered
// picture within the memory limit or fail with an error, and the second call returns the first
// call's stored result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/renderer/asset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaron::tmpl;
    const AssetEntry entry{std::make_shared<const std::vector<std::uint8_t>>(data, data + size)};
    const auto first = decode_template_asset(entry, "fuzz");
    const auto second = decode_template_asset(entry, "fuzz");
    if (first.has_value() != second.has_value()) {
        std::abort();
    }
    if (!first) {
        return 0;
    }
    if (first->bytes != second->bytes || !check_image_memory({first->width, first->height})) {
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
