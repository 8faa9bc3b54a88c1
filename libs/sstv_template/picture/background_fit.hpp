// The transmit frame's background: the stock picture decoded once, scaled with Lanczos3 until it
// covers the transmit mode's raster, and cropped about its centre. The compose worker owns the
// cache and calls fit_background on its own thread once per composition.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl {

// A JPEG is decoded for each frame size it covers, reduced by libjpeg as far as the frame lets
// (decode_image_reduced), from the bytes it keeps; other formats are decoded once, whole.
struct StockSource {
    std::filesystem::path path;
    std::uint64_t revision = 0;
    ImageFormat format = ImageFormat::Png;
    std::vector<std::uint8_t> bytes;  // the file's, kept for a JPEG only
    ImageDimensions frame;            // the frame size `picture` was decoded for
    DecodedImage picture;             // 8-bit RGB
};

struct FittedBackground {
    sstv::SstvMode mode{};
    sstv::RgbPicture picture;
};

// `fitted`, when present, was made from the current `source` for its mode.
struct BackgroundCache {
    std::optional<StockSource> source;
    std::optional<FittedBackground> fitted;
};

// The scaled size that covers `frame` with the aspect ratio of `source`, and where the frame's
// top-left corner lies in it. Fails when a side would exceed 32 bits.
struct CoverFit {
    ImageDimensions scaled;
    std::uint32_t crop_x = 0;
    std::uint32_t crop_y = 0;
    friend bool operator==(const CoverFit&, const CoverFit&) = default;
};
std::optional<CoverFit> cover_fit(ImageDimensions frame, ImageDimensions source);

// The stock picture at `stock_path` fitted to `mode`'s width × height. The file is read and decoded
// only when the path (compared component by component) or the revision differs from the cached
// one, and resampled only when the mode differs too; a JPEG is decoded again from its kept bytes
// for a mode of another size. A failure gives "{path}: {codec error}" and leaves the
// cache as it was. The result is borrowed from the cache until the next call. Compose thread only.
[[nodiscard]] std::expected<const sstv::RgbPicture*, std::string> fit_background(
    BackgroundCache& cache, const std::filesystem::path& stock_path, std::uint64_t stock_revision,
    sstv::SstvMode mode);

}  // namespace tessaron::tmpl
