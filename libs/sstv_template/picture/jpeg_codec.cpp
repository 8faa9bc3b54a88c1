// JPEG through libjpeg-turbo. Its errors leave by longjmp from the error manager, so each call
// into the library sits in a small function that sets the jump point over the session alone.
// CMYK and YCCK pictures come out of the library as CMYK and are turned into RGB here.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <memory>
#include <optional>
#include <vector>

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

bool is_cmyk(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// The coefficients a picture with several scans (progressive ones above all) keeps for the whole
// picture until its last scan, as the library's coefficient buffer lays them out.
std::uint64_t coefficient_bytes(jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(&info)) {
        return 0;
    }
    const auto round_up = [](std::uint64_t value, std::uint64_t step) {
        return (value + step - 1) / step * step;
    };
    std::uint64_t total = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        total += round_up(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
                 round_up(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
                 sizeof(JBLOCK);
    }
    return total;
}

// The light one channel keeps under its ink and the black ink: (255 − ink) · (255 − black) / 255.
// Adobe's writers store every ink inverted, as 255 − ink.
std::uint8_t ink_to_light(std::uint8_t ink, std::uint8_t black, bool inverted) {
    const unsigned light = inverted ? ink : 255u - ink;
    const unsigned black_light = inverted ? black : 255u - black;
    return static_cast<std::uint8_t>((light * black_light + 127u) / 255u);
}

void cmyk_row_to_rgb(const std::uint8_t* cmyk, std::uint32_t width, bool inverted, std::uint8_t channels,
                     std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, out += channels) {
        out[0] = ink_to_light(cmyk[0], cmyk[3], inverted);
        out[1] = ink_to_light(cmyk[1], cmyk[3], inverted);
        out[2] = ink_to_light(cmyk[2], cmyk[3], inverted);
        if (channels == 4) {
            out[3] = 255;
        }
    }
}

// The picture's size when decoded at `eighths` eighths of it, each side rounded up.
ImageDimensions reduced_size(const jpeg_decompress_struct& info, std::uint32_t eighths) {
    return {(info.image_width * eighths + 7) / 8, (info.image_height * eighths + 7) / 8};
}

// `cmyk_row` holds one row of four samples when the picture is CMYK or YCCK. The library may use
// what the limit leaves beside the picture's pixels. The library itself reduces the picture to
// `eighths` eighths of its size in its inverse transform.
bool read_jpeg_rows(JpegSession* session, std::uint8_t channels, std::uint32_t eighths,
                    std::uint64_t pixel_bytes, std::uint8_t* pixels, std::uint8_t* cmyk_row) {
    if (setjmp(session->jump)) {
        return false;
    }
    jpeg_decompress_struct& info = session->info;
    const bool cmyk = is_cmyk(info);
    info.out_color_space = cmyk ? JCS_CMYK : channels == 4 ? JCS_EXT_RGBA : JCS_RGB;
    info.scale_num = eighths;
    info.scale_denom = 8;
    info.mem->max_memory_to_use = static_cast<long>(IMAGE_MEMORY_LIMIT - pixel_bytes);
    jpeg_start_decompress(&info);
    const ImageDimensions size = reduced_size(info, eighths);
    if (info.output_components != (cmyk ? 4 : channels) || info.output_width != size.width ||
        info.output_height != size.height) {
        info.err->msg_code = JERR_BAD_J_COLORSPACE;
        info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
    }
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * channels;
    while (info.output_scanline < info.output_height) {
        std::uint8_t* out = pixels + static_cast<std::size_t>(info.output_scanline) * stride;
        JSAMPROW row = cmyk ? cmyk_row : out;
        if (jpeg_read_scanlines(&info, &row, 1) == 1 && cmyk) {
            cmyk_row_to_rgb(cmyk_row, info.output_width, info.saw_Adobe_marker != 0, channels, out);
        }
    }
    jpeg_abort_decompress(&info);
    return true;
}

[[nodiscard]] std::expected<std::unique_ptr<JpegSession>, ImageCodecError> open_jpeg(
    std::span<const std::uint8_t> bytes) {
    auto session = std::make_unique<JpegSession>();
    if (!read_jpeg_header(session.get()) || !start_jpeg(session.get(), bytes)) {
        return std::unexpected(ImageCodecError{std::string("JPEG: ") + session->message});
    }
    return session;
}

[[nodiscard]] std::expected<DecodedImage, ImageCodecError> jpeg_decode(std::span<const std::uint8_t> bytes,
                                                                       std::uint8_t channels) {
    return decode_jpeg_reduced(bytes, channels, std::nullopt);
}

}  // namespace

const FormatReader JPEG_READER{jpeg_decode};

std::expected<DecodedImage, ImageCodecError> decode_jpeg_reduced(std::span<const std::uint8_t> bytes,
                                                                 std::uint8_t channels,
                                                                 std::optional<ImageDimensions> least) {
    auto session = open_jpeg(bytes);
    if (!session) {
        return std::unexpected(session.error());
    }
    if (channels == STORED_CHANNELS) {
        channels = 3;
    }
    jpeg_decompress_struct& info = (*session)->info;
    // The whole picture's size is held to the limit, reduced or not, so that a reduction never
    // lets through a picture that is refused whole.
    const std::uint64_t coefficients = coefficient_bytes(info);
    if (auto fits = check_image_memory({info.image_width, info.image_height}, channels, coefficients);
        !fits) {
        return std::unexpected(fits.error());
    }
    const std::uint32_t eighths = least ? jpeg_eighths({info.image_width, info.image_height}, *least) : 8;
    auto image = allocate_decoded(reduced_size(info, eighths), channels, coefficients);
    if (!image) {
        return image;
    }
    std::vector<std::uint8_t> cmyk_row(is_cmyk(info) ? std::size_t{image->width} * 4 : 0);
    if (!read_jpeg_rows(session->get(), channels, eighths, image->pixels.size(), image->pixels.data(),
                        cmyk_row.data())) {
        return std::unexpected(ImageCodecError{std::string("JPEG: ") + (*session)->message});
    }
    return image;
}

}  // namespace tessaron::tmpl::codec
