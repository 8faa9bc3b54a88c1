// PNG through libpng. libpng reports errors by longjmp, so every call into it happens inside a
// small function that sets the jump point and touches only the session behind a pointer.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sstv_template/picture/format_codecs.hpp"

namespace tessaron::tmpl::codec {
namespace {

struct PngSession {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};

    ~PngSession() { png_destroy_read_struct(&png, &info, nullptr); }
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    std::snprintf(session->message, sizeof session->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void read_png_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    if (length > session->bytes.size() - session->offset) {
        png_error(png, "PNG data ends early");
    }
    std::memcpy(out, session->bytes.data() + session->offset, length);
    session->offset += length;
}

bool read_png_info(PngSession* session) {
    if (setjmp(png_jmpbuf(session->png))) {
        return false;
    }
    // No limit on the sides: the memory check on width × height decides.
    png_set_user_limits(session->png, 0x7fffffff, 0x7fffffff);
    png_set_read_fn(session->png, session, read_png_bytes);
    png_read_info(session->png, session->info);
    return true;
}

bool read_png_rows(PngSession* session, std::uint8_t channels, png_bytepp rows) {
    if (setjmp(png_jmpbuf(session->png))) {
        return false;
    }
    png_structp png = session->png;
    png_infop info = session->info;
    const int color_type = png_get_color_type(png, info);
    const bool has_alpha =
        (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_scale_16(png);
    png_set_expand(png);
    if ((color_type & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    if (channels == 3 && has_alpha) {
        png_set_strip_alpha(png);
    } else if (channels == 4 && !has_alpha) {
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(png_get_image_width(png, info)) * channels) {
        png_error(png, "unexpected PNG row layout");
    }
    png_read_image(png, rows);
    return true;
}

std::expected<std::unique_ptr<PngSession>, ImageCodecError> open_png(std::span<const std::uint8_t> bytes) {
    auto session = std::make_unique<PngSession>();
    session->bytes = bytes;
    session->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, session.get(), on_png_error, on_png_warning);
    if (session->png == nullptr) {
        return std::unexpected(ImageCodecError{"cannot create a PNG reader"});
    }
    session->info = png_create_info_struct(session->png);
    if (session->info == nullptr || !read_png_info(session.get())) {
        return std::unexpected(ImageCodecError{std::string("PNG: ") + session->message});
    }
    return session;
}

ImageDimensions png_dimensions(const PngSession& session) {
    return {png_get_image_width(session.png, session.info), png_get_image_height(session.png, session.info)};
}

std::expected<ImageDimensions, ImageCodecError> png_header(std::span<const std::uint8_t> bytes) {
    const auto session = open_png(bytes);
    if (!session) {
        return std::unexpected(session.error());
    }
    return png_dimensions(**session);
}

std::expected<DecodedImage, ImageCodecError> png_decode(std::span<const std::uint8_t> bytes,
                                                        std::uint8_t channels) {
    auto session = open_png(bytes);
    if (!session) {
        return std::unexpected(session.error());
    }
    auto image = allocate_decoded(png_dimensions(**session), channels);
    if (!image) {
        return image;
    }
    std::vector<png_bytep> rows(image->height);
    const std::size_t stride = static_cast<std::size_t>(image->width) * channels;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = image->pixels.data() + row * stride;
    }
    if (!read_png_rows(session->get(), channels, rows.data())) {
        return std::unexpected(ImageCodecError{std::string("PNG: ") + (*session)->message});
    }
    return image;
}

}  // namespace

const FormatReader PNG_READER{png_header, png_decode};

}  // namespace tessaron::tmpl::codec

namespace tessaron::tmpl {

std::expected<std::vector<std::uint8_t>, ImageCodecError> encode_png(std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     std::uint8_t channels,
                                                                     std::span<const std::uint8_t> pixels) {
    if ((channels != 3 && channels != 4) ||
        pixels.size() != static_cast<std::size_t>(width) * height * channels) {
        return std::unexpected(ImageCodecError{"PNG: pixel buffer does not match the picture size"});
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> out;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) != 0) {
        out.resize(size);
        if (png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr) != 0) {
            out.resize(size);
            return out;
        }
    }
    ImageCodecError error{std::string("PNG: ") + image.message};
    png_image_free(&image);
    return std::unexpected(std::move(error));
}

}  // namespace tessaron::tmpl
