// JPEG through libjpeg-turbo. Its errors leave by longjmp from the error manager, so each call
// into the library sits in a small function that sets the jump point over the session alone.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <memory>

#include "sstv_template/picture/format_codecs.hpp"

namespace tessaron::tmpl::codec {
namespace {

struct JpegSession {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    bool created = false;
    char message[JMSG_LENGTH_MAX] = {};

    ~JpegSession() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

void on_jpeg_error(j_common_ptr info) {
    auto* session = static_cast<JpegSession*>(info->client_data);
    (*info->err->format_message)(info, session->message);
    std::longjmp(session->jump, 1);
}

// Warnings about damaged data are not printed; the decoder goes on as it can.
void on_jpeg_message(j_common_ptr, int) {}
void on_jpeg_output(j_common_ptr) {}

bool read_jpeg_header(JpegSession* session) {
    session->info.err = jpeg_std_error(&session->errors);
    session->errors.error_exit = on_jpeg_error;
    session->errors.emit_message = on_jpeg_message;
    session->errors.output_message = on_jpeg_output;
    session->info.client_data = session;
    if (setjmp(session->jump)) {
        return false;
    }
    jpeg_create_decompress(&session->info);
    session->created = true;
    return true;
}

bool start_jpeg(JpegSession* session, std::span<const std::uint8_t> bytes) {
    if (setjmp(session->jump)) {
        return false;
    }
    jpeg_mem_src(&session->info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&session->info, TRUE);
    return true;
}

bool read_jpeg_rows(JpegSession* session, std::uint8_t channels, std::uint8_t* pixels) {
    if (setjmp(session->jump)) {
        return false;
    }
    jpeg_decompress_struct& info = session->info;
    info.out_color_space = channels == 4 ? JCS_EXT_RGBA : JCS_RGB;
    info.mem->max_memory_to_use = static_cast<long>(IMAGE_MEMORY_LIMIT);
    jpeg_start_decompress(&info);
    if (info.output_components != channels || info.output_width != info.image_width ||
        info.output_height != info.image_height) {
        info.err->msg_code = JERR_BAD_J_COLORSPACE;
        info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
    }
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * channels;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<std::size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_abort_decompress(&info);
    return true;
}

std::expected<std::unique_ptr<JpegSession>, ImageCodecError> open_jpeg(std::span<const std::uint8_t> bytes) {
    auto session = std::make_unique<JpegSession>();
    if (!read_jpeg_header(session.get()) || !start_jpeg(session.get(), bytes)) {
        return std::unexpected(ImageCodecError{std::string("JPEG: ") + session->message});
    }
    return session;
}

std::expected<DecodedImage, ImageCodecError> jpeg_decode(std::span<const std::uint8_t> bytes,
                                                         std::uint8_t channels) {
    auto session = open_jpeg(bytes);
    if (!session) {
        return std::unexpected(session.error());
    }
    auto image = allocate_decoded({(*session)->info.image_width, (*session)->info.image_height}, channels);
    if (image && !read_jpeg_rows(session->get(), channels, image->pixels.data())) {
        return std::unexpected(ImageCodecError{std::string("JPEG: ") + (*session)->message});
    }
    return image;
}

}  // namespace

const FormatReader JPEG_READER{jpeg_decode};

}  // namespace tessaron::tmpl::codec
