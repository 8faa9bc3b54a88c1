#include "sstv_template/renderer/asset_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/saturating.hpp"
#include "sstv_template/picture/lanczos.hpp"
#include "sstv_template/picture/overlay_composite.hpp"

namespace tessaron::tmpl {
namespace {

ImageFormat format_of(ImageKind kind) {
    switch (kind) {
        case ImageKind::Jpeg:
            return ImageFormat::Jpeg;
        case ImageKind::WebP:
            return ImageFormat::WebP;
        case ImageKind::Png:
            break;
    }
    return ImageFormat::Png;
}

// The pixels of `picture` at `size`; a picture with alpha is premultiplied in place and resampled
// so, as the rasteriser would scale it, so that no colour bleeds out of transparent pixels.
std::vector<std::uint8_t> resampled(DecodedImage& picture, ImageDimensions size) {
    if (picture.channels == 3) {
        return resample_lanczos3(picture.pixels, picture.width, picture.height, size.width, size.height, 3);
    }
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        const unsigned alpha = picture.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            picture.pixels[i + c] = static_cast<std::uint8_t>((picture.pixels[i + c] * alpha + 127) / 255);
        }
    }
    std::vector<std::uint8_t> pixels =
        resample_lanczos3(picture.pixels, picture.width, picture.height, size.width, size.height, 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const Rgba straight =
            straight_from_premultiplied({pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]});
        std::copy(straight.begin(), straight.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return pixels;
}

// The picture `registered` for `entry` at `size`, made once and kept in the entry.
[[nodiscard]] std::expected<RegisteredImage, TemplateError> fitted_picture(const AssetEntry& entry,
                                                                           const RegisteredImage& registered,
                                                                           ImageDimensions size) {
    if (auto kept = entry.fitted->find(size.width, size.height)) {
        return std::move(*kept);
    }
    auto picture = decode_image(format_of(registered.kind), *registered.bytes, STORED_CHANNELS);
    if (!picture) {
        return std::unexpected(TemplateError::image_processing(picture.error().message));
    }
    if (size != ImageDimensions{picture->width, picture->height}) {
        picture->pixels = resampled(*picture, size);
        picture->width = size.width;
        picture->height = size.height;
    }
    auto png = encode_png(size.width, size.height, picture->channels, picture->pixels);
    if (!png) {
        return std::unexpected(TemplateError::image_processing(png.error().message));
    }
    return entry.fitted->store({std::make_shared<const std::vector<std::uint8_t>>(std::move(*png)),
                                size.width, size.height, ImageKind::Png});
}

static_assert(sizeof(sstv::Rgb) == 3, "pixels packed three bytes apiece");

// Whether two pictures hold the same pixels, compared as bytes.
bool same_pixels(const sstv::RgbPicture& a, const sstv::RgbPicture& b) {
    return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
           (a.pixels.empty() || std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * 3) == 0);
}

// The received picture as PNG at `size`, encoded once per picture and size where the inputs keep it.
[[nodiscard]] std::expected<RegisteredImage, TemplateError> fitted_received_picture(
    const RenderInputs& inputs, ImageDimensions size) {
    const std::shared_ptr<const sstv::RgbPicture>& picture = inputs.received_picture;
    // Without a keeper the picture is kept for this rendering alone.
    std::optional<EncodedReceivedPicture> this_rendering;
    std::optional<EncodedReceivedPicture>& kept =
        inputs.received_encoded != nullptr ? *inputs.received_encoded : this_rendering;
    if (kept && kept->image.width == size.width && kept->image.height == size.height &&
        (kept->picture == picture || same_pixels(*kept->picture, *picture))) {
        kept->picture = picture;
        return kept->image;
    }
    const std::span<const std::uint8_t> pixels(reinterpret_cast<const std::uint8_t*>(picture->pixels.data()),
                                               picture->pixels.size() * 3);
    const auto width = static_cast<std::uint32_t>(picture->width);
    const auto height = static_cast<std::uint32_t>(picture->height);
    const std::vector<std::uint8_t> resampled =
        size != ImageDimensions{width, height}
            ? resample_lanczos3(pixels, width, height, size.width, size.height, 3)
            : std::vector<std::uint8_t>();
    auto png = encode_png(size.width, size.height, 3,
                          resampled.empty() ? pixels : std::span<const std::uint8_t>(resampled));
    if (!png) {
        return std::unexpected(TemplateError::image_processing(png.error().message));
    }
    kept = EncodedReceivedPicture{picture,
                                  {std::make_shared<const std::vector<std::uint8_t>>(std::move(*png)),
                                   size.width, size.height, ImageKind::Png}};
    return kept->image;
}

}  // namespace

double drawn_scale(const LayerBox& box, ImageDimensions picture, Fit fit) {
    const double across = box.width / picture.width;
    const double down = box.height / picture.height;
    // Contain and preserve fit the whole picture in the box; cover and stretch fill it.
    const bool whole = fit == Fit::Contain || fit == Fit::Preserve;
    return whole ? std::min(across, down) : std::max(across, down);
}

ImageDimensions fitted_picture_size(ImageDimensions native, double scale) {
    if (!(scale < 1.0)) {  // NaN as well: the picture as it is
        return native;
    }
    const std::uint32_t shorter = std::min(native.width, native.height);
    const std::uint32_t longer = std::max(native.width, native.height);
    const auto fitted_shorter = std::clamp(
        base::saturating_ceil<std::uint32_t>(shorter * std::max(scale, 0.0)), std::uint32_t{1}, shorter);
    if (fitted_shorter == shorter) {
        return native;
    }
    // Rounded from the shorter side, the proportions err by at most half a pixel of the shorter side
    // on the longer: under half a pixel wherever the picture is drawn no larger than this.
    const auto fitted_longer = std::clamp(
        base::saturating_round<std::uint32_t>(static_cast<double>(fitted_shorter) * longer / shorter),
        std::uint32_t{1}, longer);
    return native.width <= native.height ? ImageDimensions{fitted_shorter, fitted_longer}
                                         : ImageDimensions{fitted_longer, fitted_shorter};
}

void note_drawn_scale(RenderContext& context, const std::string& href, double scale) {
    // A scale that is no number keeps the picture whole.
    const auto larger = [scale](double noted) {
        return std::isnan(scale) ? INFINITY : std::max(noted, scale);
    };
    if (const auto drawn = context.drawn_assets.find(href); drawn != context.drawn_assets.end()) {
        drawn->second.scale = larger(drawn->second.scale);
    } else if (context.rximage_href == href) {
        context.rximage_scale = larger(context.rximage_scale);
    }
}

std::expected<void, TemplateError> fit_drawn_pictures(RenderContext& context) {
    if (context.rximage_href) {
        RegisteredImage& registered = context.images.at(*context.rximage_href);
        const ImageDimensions size =
            fitted_picture_size({registered.width, registered.height}, context.rximage_scale);
        auto fitted = fitted_received_picture(context.render_inputs, size);
        if (!fitted) {
            return std::unexpected(std::move(fitted.error()));
        }
        registered = std::move(*fitted);
    }
    for (const auto& [href, drawn] : context.drawn_assets) {
        RegisteredImage& registered = context.images.at(href);
        const ImageDimensions size = fitted_picture_size({registered.width, registered.height}, drawn.scale);
        auto fitted = fitted_picture(drawn.entry, registered, size);
        if (!fitted) {
            return std::unexpected(std::move(fitted.error()));
        }
        registered = std::move(*fitted);
    }
    return {};
}

}  // namespace tessaron::tmpl
