// PNG through libpng. libpng reports errors by longjmp, so every call into it happens inside a
// small function that sets the jump point and touches only the session behind a pointer.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sstv_template/picture/format_codecs.hpp"

namespace tessaron::tmpl::codec {
namespace {

// State of one PNG read. libpng holds the session's address as both its error and its input
// pointer, so a session must not move once open_png has set it up. The input bytes are borrowed
// and must outlive it.
struct PngSession {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};

    // Also runs after a failed read, since the jump lands in a helper that returns normally to the
    // owner; libpng accepts pointers that are still null.
    ~PngSession() { png_destroy_read_struct(&png, &info, nullptr); }
};

// libpng requires that an error handler never return. The text is saved first, cut to 255
// characters if longer, then control jumps to the setjmp of the helper now running, which returns
// false.
void on_png_error(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    std::snprintf(session->message, sizeof session->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped and work goes on; the writer uses this handler too.
void on_png_warning(png_structp, png_const_charp) {}

void read_png_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    // Comparing with the remaining length avoids the overflow that offset + length could have. The
    // offset moves only after this check, so it never passes the end and the subtraction cannot
    // wrap. png_error does not return.
    if (length > session->bytes.size() - session->offset) {
        png_error(png, "PNG data ends early");
    }
    std::memcpy(out, session->bytes.data() + session->offset, length);
    session->offset += length;
}

// Reads the chunks ahead of the pixel data into info. A jump point is valid only while the
// function that set it is running, so read_png_rows sets its own. The limits and the read function
// must be in place before png_read_info, which uses both.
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

// Transparency may come from an alpha channel or from a tRNS chunk, as in a palette picture with
// clear entries; png_set_expand turns the latter into a real channel.
bool png_has_alpha(const PngSession& session) {
    return (png_get_color_type(session.png, session.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
           png_get_valid(session.png, session.info, PNG_INFO_tRNS) != 0;
}

bool read_png_rows(PngSession* session, std::uint8_t channels, png_bytepp rows) {
    if (setjmp(png_jmpbuf(session->png))) {
        return false;
    }
    png_structp png = session->png;
    png_infop info = session->info;
    // Colour type and alpha are taken before png_read_update_info, which rewrites info to describe
    // the transformed rows.
    const int color_type = png_get_color_type(png, info);
    const bool has_alpha = png_has_alpha(*session);
    // These bring every input to 8-bit samples: 16-bit ones are scaled down, palettes become RGB,
    // small grey depths widen and tRNS becomes alpha. Grey is then spread to RGB, and alpha
    // dropped or added to reach the wanted channels.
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
    // Makes png_read_image run all passes of an interlaced picture; it must be requested before
    // the update below.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The caller spaced the row pointers width × channels apart, so a longer row would write into
    // its neighbour or past the buffer. The error jumps back to the setjmp above.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(png_get_image_width(png, info)) * channels) {
        png_error(png, "unexpected PNG row layout");
    }
    png_read_image(png, rows);
    return true;
}

[[nodiscard]] std::expected<std::unique_ptr<PngSession>, ImageCodecError> open_png(
    std::span<const std::uint8_t> bytes) {
    // The session lives on the heap so that its address stays the same when the pointer is
    // returned.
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

// Opens the session, settles the channel count, allocates the picture and lets libpng fill it row
// by row. A failure at any step returns an error, and the session is freed on every path.
[[nodiscard]] std::expected<DecodedImage, ImageCodecError> png_decode(std::span<const std::uint8_t> bytes,
                                                                      std::uint8_t channels) {
    auto session = open_png(bytes);
    if (!session) {
        return std::unexpected(session.error());
    }
    // The file's own layout is resolved before allocation, because the channel count sizes the
    // buffer and the stride.
    if (channels == STORED_CHANNELS) {
        channels = png_has_alpha(**session) ? 4 : 3;
    }
    // The rows go straight into the picture: libpng keeps no whole-picture buffer of its own.
    auto image = allocate_decoded(png_dimensions(**session), channels);
    if (!image) {
        return image;
    }
    // The pointer table lives here rather than in read_png_rows, so a longjmp never skips its
    // destructor. For a 640-pixel RGB picture the stride is 1920 and row 2 starts at byte 3840.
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

const FormatReader PNG_READER{png_decode};

}  // namespace tessaron::tmpl::codec

namespace tessaron::tmpl {
namespace {

// State of one PNG write: the output collected so far and the last error text. libpng keeps its
// address, so it stays in place in encode_png until the data is complete.
struct PngWriter {
    std::vector<std::uint8_t> out;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};

    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

void on_png_write_error(png_structp png, png_const_charp message) {
    auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
    std::snprintf(writer->message, sizeof writer->message, "%s", message);
    png_longjmp(png, 1);
}

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto& out = static_cast<PngWriter*>(png_get_io_ptr(png))->out;
    out.insert(out.end(), data, data + length);
}

// The bytes are already in the vector, so there is nothing to flush. With a null callback libpng
// would fall back to its stdio flush, which takes the output pointer for a FILE.
void flush_png_bytes(png_structp) {}

// Settings come first, then header, rows and end chunk, in the order libpng demands. An error in
// any of them lands at the setjmp and returns false, leaving its text in the writer.
bool write_png_rows(PngWriter* writer, std::uint32_t width, std::uint32_t height, std::uint8_t channels,
                    png_bytepp rows) {
    if (setjmp(png_jmpbuf(writer->png))) {
        return false;
    }
    png_set_write_fn(writer->png, writer, append_png_bytes, flush_png_bytes);
    png_set_IHDR(writer->png, writer->info, width, height, 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // These PNGs are read back at once by the SVG reader: one cheap filter and the fastest
    // compression, matching runs only, cost a fraction of the defaults to write and to read and
    // keep the data small enough to parse quickly.
    png_set_filter(writer->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(writer->png, 1);
    png_set_compression_strategy(writer->png, Z_RLE);
    png_write_info(writer->png, writer->info);
    png_write_image(writer->png, rows);
    png_write_end(writer->png, nullptr);
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ImageCodecError> encode_png(std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     std::uint8_t channels,
                                                                     std::span<const std::uint8_t> pixels) {
    // The buffer must match exactly, with no row padding: 2 × 2 RGB takes 12 bytes. This keeps the
    // row pointers built below inside the span.
    if ((channels != 3 && channels != 4) ||
        pixels.size() != static_cast<std::size_t>(width) * height * channels) {
        return std::unexpected(ImageCodecError{"PNG: pixel buffer does not match the picture size"});
    }
    PngWriter writer;
    writer.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, on_png_write_error, codec::on_png_warning);
    writer.info = writer.png != nullptr ? png_create_info_struct(writer.png) : nullptr;
    if (writer.info == nullptr) {
        return std::unexpected(ImageCodecError{"cannot create a PNG writer"});
    }
    std::vector<png_bytep> rows(height);
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // libpng only reads the rows it is given to write.
        rows[row] = const_cast<png_bytep>(pixels.data() + row * stride);
    }
    if (!write_png_rows(&writer, width, height, channels, rows.data())) {
        return std::unexpected(ImageCodecError{std::string("PNG: ") + writer.message});
    }
    // A member of a local is not moved implicitly, so without std::move the whole file would be
    // copied.
    return std::move(writer.out);
}

}  // namespace tessaron::tmpl
