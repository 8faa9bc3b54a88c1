#include "sstv_template/renderer/asset.hpp"

#include <utility>

#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl {
namespace {

[[nodiscard]] std::expected<RegisteredImage, TemplateError> examine(const AssetEntry& entry,
                                                                    std::string_view reference) {
    const std::vector<std::uint8_t>& bytes = *entry.bytes;
    const auto format = sniff_image_format(bytes);
    if (!format) {
        return std::unexpected(TemplateError::unsupported_asset(std::string(reference)));
    }
    if (*format == ImageFormat::Bmp) {
        const auto decoded = decode_image(ImageFormat::Bmp, bytes, STORED_CHANNELS);
        if (!decoded) {
            return std::unexpected(TemplateError::image_processing(decoded.error().message));
        }
        auto png = encode_png(decoded->width, decoded->height, decoded->channels, decoded->pixels);
        if (!png) {
            return std::unexpected(TemplateError::image_processing(png.error().message));
        }
        return RegisteredImage{std::make_shared<const std::vector<std::uint8_t>>(std::move(*png)),
                               decoded->width, decoded->height, ImageKind::Png};
    }
    const auto header = read_image_header(*format, bytes);
    if (!header) {
        return std::unexpected(TemplateError::image_processing(header.error().message));
    }
    const ImageKind kind = *format == ImageFormat::Png    ? ImageKind::Png
                           : *format == ImageFormat::Jpeg ? ImageKind::Jpeg
                                                          : ImageKind::WebP;
    return RegisteredImage{entry.bytes, header->width, header->height, kind};
}

}  // namespace

const RegisteredImage& DecodedImageSlot::fill(RegisteredImage image) {
    const std::lock_guard lock(m_mutex);
    if (!m_filled.load(std::memory_order_relaxed)) {
        m_image = std::move(image);
        m_filled.store(true, std::memory_order_release);
    }
    return *m_image;
}

std::optional<RegisteredImage> FittedImages::find(std::uint32_t width, std::uint32_t height) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_images.find({width, height});
    if (found == m_images.end()) {
        return std::nullopt;
    }
    return found->second;
}

RegisteredImage FittedImages::store(RegisteredImage image) {
    const std::lock_guard lock(m_mutex);
    return m_images.try_emplace({image.width, image.height}, std::move(image)).first->second;
}

std::expected<RegisteredImage, TemplateError> decode_template_asset(const AssetEntry& entry,
                                                                    std::string_view reference) {
    if (const RegisteredImage* stored = entry.decoded->get()) {
        return *stored;
    }
    auto image = examine(entry, reference);
    if (!image) {
        return image;
    }
    return entry.decoded->fill(std::move(*image));
}

}  // namespace tessaron::tmpl
