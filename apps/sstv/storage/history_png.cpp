/*
 * Encodes an RGBA picture to a PNG in memory through libpng, with the packet as its one text
 * chunk. One session serves as both error pointer and write target, so the callbacks share its
 * buffer, message and jump point. encode_history_png owns the strings, row pointers and libpng
 * structs, while write_png makes the writing calls, so an error there still passes through the
 * cleanup.
 */
#include "storage/history_png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace tessaron::app {
namespace {

// libpng reports errors by calling back, and its callbacks must not return: they jump back to
// the one setjmp in write_png.
struct PngSession {
    std::vector<std::uint8_t> bytes;
    std::jmp_buf jump;
    char message[256] = {};
};

// Turns a failed allocation into false, so that no C++ exception travels through libpng's C frames
// and png_error jumps only after the handler has ended.
bool append_bytes(std::vector<std::uint8_t>& bytes, const png_byte* data, std::size_t length) noexcept {
    try {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    } catch (...) {
        return false;
    }
}

void on_error(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    // Copies at most 255 bytes into a zeroed array, so the last byte stays a terminator even for a
    // longer message.
    std::strncpy(session->message, message, sizeof session->message - 1);
    std::longjmp(session->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    if (!append_bytes(static_cast<PngSession*>(png_get_io_ptr(png))->bytes, data, length)) {
        png_error(png, "out of memory");
    }
}

void on_flush(png_structp) {}

// Holds no object with a destructor, since an error leaves it by longjmp.
bool write_png(png_structp png, png_infop info, const rx::RgbaImage& image, png_text* xmp, png_bytepp rows,
               PngSession& session) {
    if (setjmp(session.jump) != 0) {
        return false;
    }
    png_set_write_fn(png, &session, on_write, on_flush);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Must come before png_write_info, which writes the text ahead of the image data;
    // png_write_end gets no info struct and would not add it.
    png_set_text(png, info, xmp, 1);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, HistoryError> encode_history_png(const rx::RgbaImage& image,
                                                                          std::string_view packet) {
    PngSession session;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // Covers both failures, since a null write struct leaves `info` null too.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected(HistoryError::of(HistoryErrorKind::PngEncoderMissing));
    }

    std::vector<png_bytep> rows(image.height);
    const std::size_t stride = std::size_t{image.width} * 4;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // libpng takes rows as mutable pointers but only reads them when writing.
        rows[y] = const_cast<png_bytep>(image.pixels.data() + y * stride);
    }
    // png_text wants mutable, zero-terminated strings, which a string_view does not promise, hence
    // the owned copies.
    std::string key = "XML:com.adobe.xmp";
    std::string text(packet);
    std::string empty;
    png_text xmp{};
    xmp.compression = PNG_ITXT_COMPRESSION_NONE;
    xmp.key = key.data();
    xmp.text = text.data();
    xmp.itxt_length = text.size();
    xmp.lang = empty.data();
    xmp.lang_key = empty.data();

    const bool written = write_png(png, info, image, &xmp, rows.data(), session);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        return std::unexpected(HistoryError::of(HistoryErrorKind::EncoderMessage, session.message));
    }
    return std::move(session.bytes);
}

}  // namespace tessaron::app
