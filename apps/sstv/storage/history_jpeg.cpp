/*
 * Compresses a picture to JPEG in memory and splices the XMP packet into the result. The pixels
 * lose their alpha, go to libjpeg row by row, and come out through callbacks that fill a growing
 * vector. A libjpeg error returns by longjmp, so the buffers and the error text belong to the
 * outer function, which outlives the jump and releases the codec on both outcomes.
 */
#include "storage/history_jpeg.hpp"

#include "storage/history_packet.hpp"

#include <jerror.h>
#include <jpeglib.h>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <csetjmp>

namespace tessaron::app {
namespace {

constexpr int JPEG_QUALITY = 90;

// libjpeg's default error_exit ends the process; this one keeps the text and jumps back to the
// one setjmp in compress_rgb.
struct JpegErrors {
    // Must stay the first member: on_error_exit casts libjpeg's pointer to it back to the whole
    // struct.
    jpeg_error_mgr manager{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

// A destination that grows a vector, so libjpeg never owns the buffer an error would strand.
struct VectorDestination {
    // First member for the same reason, here for the three destination callbacks.
    jpeg_destination_mgr manager{};
    std::vector<std::uint8_t> bytes;
};

// Must not return, as libjpeg does not expect to continue after an error. The text is formatted
// before the jump, while the codec still holds the error's details.
void on_error_exit(j_common_ptr codec) {
    auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
    (*codec->err->format_message)(codec, errors->message);
    std::longjmp(errors->jump, 1);
}

// Keeps libjpeg's messages off standard error, where its default prints them.
void on_output_message(j_common_ptr) {}

// Turns an exception into false, since none may pass through libjpeg's C frames. Doubling needs a
// buffer that is not empty.
bool grow(std::vector<std::uint8_t>& bytes) noexcept {
    try {
        bytes.resize(bytes.size() * 2);
        return true;
    } catch (...) {
        return false;
    }
}

void init_destination(j_compress_ptr codec) {
    auto* destination = reinterpret_cast<VectorDestination*>(codec->dest);
    destination->manager.next_output_byte = destination->bytes.data();
    destination->manager.free_in_buffer = destination->bytes.size();
}

boolean empty_output_buffer(j_compress_ptr codec) {
    auto* destination = reinterpret_cast<VectorDestination*>(codec->dest);
    // libjpeg calls this with the buffer full, so the whole old size counts as used: 65,536 bytes
    // grow to 131,072, with writing resumed at offset 65,536. The pointer is set anew because
    // resizing may move the bytes.
    const std::size_t used = destination->bytes.size();
    if (!grow(destination->bytes)) {
        ERREXIT1(codec, JERR_OUT_OF_MEMORY, 0);
    }
    destination->manager.next_output_byte = destination->bytes.data() + used;
    destination->manager.free_in_buffer = destination->bytes.size() - used;
    return TRUE;
}

void term_destination(j_compress_ptr codec) {
    auto* destination = reinterpret_cast<VectorDestination*>(codec->dest);
    // Cuts the unused tail: 131,072 bytes with 31,072 free leave a stream of 100,000.
    destination->bytes.resize(destination->bytes.size() - destination->manager.free_in_buffer);
}

// Holds no object with a destructor, since an error leaves it by longjmp.
bool compress_rgb(jpeg_compress_struct& codec, JpegErrors& errors, VectorDestination& destination,
                  const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
    // Set before the codec is created, as creation can already fail. An error in any call below
    // makes setjmp return a second time, with 1.
    if (setjmp(errors.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&codec);
    codec.dest = &destination.manager;
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = 3;
    codec.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first; it also resets the quality, so jpeg_set_quality
    // follows.
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, JPEG_QUALITY, TRUE);
    // A width or height of 0 ends here in libjpeg's error, not in an empty file.
    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < codec.image_height) {
        // The cast only satisfies libjpeg's non-const parameter; the row is read, not written.
        // jpeg_write_scanlines advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t{codec.next_scanline} * width * 3);
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    return true;
}

// Alpha is discarded, not blended: a fully transparent pixel keeps its stored colour.
std::vector<std::uint8_t> drop_alpha(const rx::RgbaImage& image) {
    const std::size_t pixels = image.pixels.size() / 4;
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[i * 3] = image.pixels[i * 4];
        rgb[i * 3 + 1] = image.pixels[i * 4 + 1];
        rgb[i * 3 + 2] = image.pixels[i * 4 + 2];
    }
    return rgb;
}

// Writes 300 as 01 2C. Higher bits are lost, so the caller bounds the value first.
void append_big_endian16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, HistoryError> encode_history_jpeg(const rx::RgbaImage& image,
                                                                           std::string_view packet) {
    const std::vector<std::uint8_t> rgb = drop_alpha(image);
    jpeg_compress_struct codec{};
    JpegErrors errors;
    // Fills in all the default handlers, so the two replacements must come after it.
    codec.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_error_exit;
    errors.manager.output_message = on_output_message;
    VectorDestination destination;
    destination.bytes.resize(64 * 1024);
    destination.manager.init_destination = init_destination;
    destination.manager.empty_output_buffer = empty_output_buffer;
    destination.manager.term_destination = term_destination;

    const bool compressed = compress_rgb(codec, errors, destination, rgb.data(), image.width, image.height);
    // Also right after a failed creation, because `codec` began zeroed.
    jpeg_destroy_compress(&codec);
    if (!compressed) {
        return std::unexpected(HistoryError::of(HistoryErrorKind::EncoderMessage, errors.message));
    }
    if (packet.size() > MAX_JPEG_XMP_PACKET) {
        return std::unexpected(HistoryError::of(HistoryErrorKind::JpegPacketTooLarge));
    }

    // The segment length counts its own two bytes and the signature with its zero byte.
    const std::size_t signature = XMP_BASIC_NAMESPACE.size() + 1;
    const std::vector<std::uint8_t>& stream = destination.bytes;
    std::vector<std::uint8_t> file;
    file.reserve(stream.size() + 4 + signature + packet.size());
    file.insert(file.end(), stream.begin(), stream.begin() + 2);
    file.push_back(0xFF);
    file.push_back(0xE1);
    // With the longest packet allowed, 65,504 bytes, this comes to 65,535, the most that the
    // two-byte field holds.
    append_big_endian16(file, 2 + signature + packet.size());
    file.insert(file.end(), XMP_BASIC_NAMESPACE.begin(), XMP_BASIC_NAMESPACE.end());
    file.push_back(0);
    file.insert(file.end(), packet.begin(), packet.end());
    file.insert(file.end(), stream.begin() + 2, stream.end());
    return file;
}

}  // namespace tessaron::app
