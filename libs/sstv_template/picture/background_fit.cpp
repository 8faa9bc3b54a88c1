/*
 * Turns a stock picture file into a background of exactly the transmit mode's size, repeating only
 * the stages whose inputs changed. fit_background compares the request with the cache, reads and
 * decodes if needed, and hands the cached source to fit_to_frame, which takes size and crop from
 * cover_fit and then copies or resamples the pixels. The cache is the only state carried between
 * calls, and the returned pointer leads into it.
 */
#include "sstv_template/picture/background_fit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "sstv_template/path_key.hpp"
#include "sstv_template/picture/lanczos.hpp"
#include "sstv_template/regular_file.hpp"

namespace tessaron::tmpl {
namespace {

// Adding the remainder's 1 after dividing avoids the sum a + b - 1, which could wrap; b must not
// be zero. For 163840 and 480 it gives 341 + 1 = 342.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Both resampling buffers (a row of sw pixels of four floats, nw × nh of three bytes) stay within
// the decode limit, so a freakishly elongated picture fails instead of exhausting memory.
bool resampling_fits(ImageDimensions source, ImageDimensions scaled) {
    const std::uint64_t result = std::uint64_t{scaled.width} * scaled.height;
    return source.width <= IMAGE_MEMORY_LIMIT / (4 * sizeof(float)) && result <= IMAGE_MEMORY_LIMIT / 3;
}

[[nodiscard]] std::expected<sstv::RgbPicture, std::string> fit_to_frame(const StockSource& source,
                                                                        sstv::SstvMode mode) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    const ImageDimensions frame{spec.width, spec.height};
    const ImageDimensions original{source.picture.width, source.picture.height};
    const auto fit = cover_fit(frame, original);
    if (!fit || !resampling_fits(original, fit->scaled)) {
        return std::unexpected(fmt::format("{}: a {}×{} picture cannot be scaled to cover {}×{}",
                                           display_path(source.path), original.width, original.height,
                                           frame.width, frame.height));
    }
    // The frame's pixels are resampled in place, the cropped-away margins never computed.
    static_assert(sizeof(sstv::Rgb) == 3, "the frame's pixels are written as packed bytes");
    std::vector<sstv::Rgb> pixels(std::size_t{frame.width} * frame.height);
    // A byte view of the vector's own storage, to be used only until pixels is moved into the
    // picture below.
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size() * 3);
    // At scale 1 nothing needs filtering, but a crop may remain: a 400×256 picture for a 320×256
    // frame has crop_x 40, so its first row is copied from byte 120.
    if (fit->scaled == original) {
        const std::size_t row_bytes = std::size_t{frame.width} * 3;
        for (std::uint32_t y = 0; y < frame.height; ++y) {
            const std::uint8_t* row = source.picture.pixels.data() +
                                      ((std::size_t{fit->crop_y} + y) * original.width + fit->crop_x) * 3;
            std::copy_n(row, row_bytes, bytes.begin() + static_cast<std::ptrdiff_t>(y * row_bytes));
        }
    } else {
        resample_lanczos3_window(source.picture.pixels, original.width, original.height, fit->scaled.width,
                                 fit->scaled.height, {fit->crop_x, fit->crop_y, frame.width, frame.height},
                                 bytes);
    }
    auto picture = sstv::RgbPicture::from_pixels(frame.width, frame.height, std::move(pixels));
    if (!picture) {
        return std::unexpected(sstv::to_string(picture.error()));
    }
    return std::move(*picture);
}

}  // namespace

std::optional<CoverFit> cover_fit(ImageDimensions frame, ImageDimensions source) {
    if (source.width == 0 || source.height == 0) {
        return std::nullopt;
    }
    const std::uint64_t w = frame.width;
    const std::uint64_t h = frame.height;
    std::uint64_t scaled_width = w;
    std::uint64_t scaled_height = h;
    // Compares w / source.width with h / source.height by cross-multiplying, which is exact
    // because the product of two 32-bit factors fits 64 bits. The side with the larger ratio
    // matches the frame and the other is rounded up, so neither falls short and the crop
    // subtractions below cannot wrap. For 640×480 into 320×256, 153600 < 163840 gives width 342
    // and crop_x 11.
    if (w * source.height >= h * source.width) {
        scaled_height = ceil_div(w * source.height, source.width);
    } else {
        scaled_width = ceil_div(h * source.width, source.height);
    }
    constexpr std::uint64_t MAX_SIDE = std::numeric_limits<std::uint32_t>::max();
    if (scaled_width > MAX_SIDE || scaled_height > MAX_SIDE) {
        return std::nullopt;
    }
    return CoverFit{{static_cast<std::uint32_t>(scaled_width), static_cast<std::uint32_t>(scaled_height)},
                    static_cast<std::uint32_t>((scaled_width - w) / 2),
                    static_cast<std::uint32_t>((scaled_height - h) / 2)};
}

std::expected<const sstv::RgbPicture*, std::string> fit_background(BackgroundCache& cache,
                                                                   const std::filesystem::path& stock_path,
                                                                   std::uint64_t stock_revision,
                                                                   sstv::SstvMode mode) {
    const bool source_hit = cache.source && path_key(cache.source->path) == path_key(stock_path) &&
                            cache.source->revision == stock_revision;
    if (source_hit && cache.fitted && cache.fitted->mode == mode) {
        return &cache.fitted->picture;
    }
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    const ImageDimensions frame{spec.width, spec.height};
    // Holds a new file apart from the cache until it has decoded, so a failed read or decode
    // leaves the cached source and fit intact.
    std::optional<StockSource> read;
    if (!source_hit) {
        auto file = read_image_file(stock_path);
        if (!file) {
            return std::unexpected(std::move(file.error()));
        }
        read = StockSource{stock_path, stock_revision, file->format, std::move(file->bytes), {}, {}};
    }
    const StockSource& known = read ? *read : *cache.source;
    // Frame sizes are compared, not modes: Martin1 and Scottie1 are both 320×256 and share one
    // decoding, though each is fitted anew.
    if (read || (known.format == ImageFormat::Jpeg && known.frame != frame)) {
        auto picture = decode_image_reduced(known.format, known.bytes, 3, frame);
        if (!picture) {
            // The decoder's message lacks the path, while the one from read_image_file already
            // starts with it.
            return std::unexpected(fmt::format("{}: {}", display_path(stock_path), picture.error().message));
        }
        if (read) {
            // known refers to read here, so it must not be used after this move; the code below
            // goes through the cache instead.
            cache.source = std::move(*read);
            if (cache.source->format != ImageFormat::Jpeg) {
                cache.source->bytes = {};
            }
        }
        cache.source->frame = frame;
        cache.source->picture = std::move(*picture);
        // The old fit came from the previous picture. If fitting fails below, the cache holds the
        // new source and no fit.
        cache.fitted.reset();
    }
    auto fitted = fit_to_frame(*cache.source, mode);
    if (!fitted) {
        return std::unexpected(std::move(fitted.error()));
    }
    cache.fitted = FittedBackground{mode, std::move(*fitted)};
    return &cache.fitted->picture;
}

}  // namespace tessaron::tmpl
