/*
 * Makes and decodes reference pictures for tests. ImageMagick runs as an external tool, and its
 * PAM output is parsed into a DecodedImage. The BMP helpers take the row geometry from a file's
 * header, rearrange or recode its rows and patch the header fields that change. CMYK JPEGs are
 * written directly through libjpeg.
 */
#include "sstv_template/picture/testing/reference_pictures.hpp"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/testing/tool_run.hpp"

namespace tessaron::tmpl::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// BMP fields are little-endian and not aligned, so they are assembled byte by byte: 36 00 00 00 in
// hex is 54. There is no bounds check; all four bytes must exist.
std::uint32_t le32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
           (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

struct BmpRows {
    std::size_t offset;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t stride;
};

// Reads the pixel offset at 10, width at 18, height at 22 and bits per pixel at 28. Rows are
// padded to four bytes: 9 pixels of 4 bits are 36 bits, (36 + 31) / 32 × 4 = 8 bytes. The height
// is taken as unsigned, so the input must be bottom-up.
BmpRows bmp_rows(const Bytes& bmp) {
    const std::uint32_t width = le32(bmp, 18);
    const std::uint32_t bits = bmp[28] | (std::uint32_t{bmp[29]} << 8);
    return {le32(bmp, 10), width, le32(bmp, 22), (std::size_t{width} * bits + 31) / 32 * 4};
}

// One pixel's index in a row of 4-bit indices.
std::uint8_t nibble(const std::uint8_t* row, std::uint32_t x) {
    return x % 2 == 0 ? static_cast<std::uint8_t>(row[x / 2] >> 4)
                      : static_cast<std::uint8_t>(row[x / 2] & 0x0F);
}

// A row of 4-bit indices as RLE4 codes: a run of three or more equal pixels becomes one code,
// anything shorter joins a literal run (at least three pixels) or becomes one-pixel runs.
void code_rle4_row(const std::uint8_t* row, std::uint32_t width, Bytes& out) {
    std::uint32_t x = 0;
    const auto run_at = [&](std::uint32_t from) {
        std::uint32_t end = from + 1;
        // The count is stored in one byte, hence the cap of 255.
        while (end < width && end - from < 255 && nibble(row, end) == nibble(row, from)) {
            ++end;
        }
        return end - from;
    };
    while (x < width) {
        const std::uint32_t run = run_at(x);
        if (run >= 3) {
            const std::uint8_t index = nibble(row, x);
            out.insert(out.end(),
                       {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(index << 4 | index)});
            x += run;
            continue;
        }
        std::uint32_t end = x;
        // The literal grows pixel by pixel until a run worth coding begins. The first pass always
        // succeeds, because the run at x is shorter than three, so the outer loop always advances.
        while (end < width && end - x < 254 && run_at(end) < 3) {
            ++end;
        }
        const std::uint32_t length = end - x;
        // After a zero byte, the values 0, 1 and 2 mean end of line, end of bitmap and a position
        // jump, so literals this short must be written as runs of one.
        if (length < 3) {
            for (; x < end; ++x) {
                // A run alternates between the high and low index, so a single pixel uses the high
                // half.
                out.insert(out.end(), {1, static_cast<std::uint8_t>(nibble(row, x) << 4)});
            }
            continue;
        }
        out.insert(out.end(), {0, static_cast<std::uint8_t>(length)});
        Bytes packed((length + 1) / 2, 0);
        for (std::uint32_t k = 0; k < length; ++k) {
            packed[k / 2] |= static_cast<std::uint8_t>(nibble(row, x + k) << (k % 2 == 0 ? 4 : 0));
        }
        out.insert(out.end(), packed.begin(), packed.end());
        // Literals are padded to an even byte count: 5 pixels pack into 3 bytes and get one zero
        // more.
        if (packed.size() % 2 != 0) {
            out.push_back(0);
        }
        x = end;
    }
}

}  // namespace

std::optional<Bytes> imagemagick(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{TESSARON_IMAGEMAGICK_CONVERT};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Arguments are passed as separate words, and any output of a run with a non-zero status is
    // discarded.
    const base::testing::ToolRun run = base::testing::run_tool(std::move(words));
    if (run.status != 0) {
        return std::nullopt;
    }
    return Bytes(run.output.begin(), run.output.end());
}

std::optional<DecodedImage> imagemagick_decode(const std::filesystem::path& file) {
    const auto pam = imagemagick({file.string(), "-colorspace", "sRGB", "-alpha", "on", "-type",
                                  "TrueColorAlpha", "-depth", "8", "PAM:-"});
    if (!pam) {
        return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(pam->data()), pam->size());
    const std::size_t end = text.find("ENDHDR\n");
    // Finds a number in the text header. A name first met after the header's end lies in pixel
    // data and counts as missing, giving 0, which the checks below turn into a refusal or an empty
    // size.
    const auto field = [&](std::string_view name) -> std::uint32_t {
        const std::size_t at = text.find(name);
        return at < end
                   ? static_cast<std::uint32_t>(std::strtoul(text.data() + at + name.size(), nullptr, 10))
                   : 0;
    };
    DecodedImage image{field("WIDTH "), field("HEIGHT "), 4, {}};
    const std::size_t size = std::size_t{image.width} * image.height * 4;
    // The missing-end test comes first so that end + 7, the length of the end marker, is
    // meaningful in the size test. The pixel bytes must match the size exactly.
    if (end == std::string_view::npos || field("DEPTH ") != 4 || field("MAXVAL ") != 255 ||
        pam->size() - (end + 7) != size) {
        return std::nullopt;
    }
    image.pixels.assign(pam->begin() + static_cast<std::ptrdiff_t>(end + 7), pam->end());
    return image;
}

// Rows are copied from the untouched original into a second buffer, so none is overwritten before
// it is read. Headers and palette come along with the copy.
Bytes top_down_bmp(Bytes bottom_up) {
    const BmpRows rows = bmp_rows(bottom_up);
    Bytes flipped = bottom_up;
    for (std::uint32_t row = 0; row < rows.height; ++row) {
        std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>(rows.offset + row * rows.stride),
                    rows.stride,
                    flipped.begin() +
                        static_cast<std::ptrdiff_t>(rows.offset + (rows.height - 1 - row) * rows.stride));
    }
    // The negated height is stored in two's complement: 4 becomes 0xFFFFFFFC.
    put_le32(flipped, 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(rows.height)));
    return flipped;
}

Bytes rle4_bmp(const Bytes& four_bit) {
    const BmpRows rows = bmp_rows(four_bit);
    Bytes codes;
    for (std::uint32_t row = 0; row < rows.height; ++row) {
        code_rle4_row(four_bit.data() + rows.offset + row * rows.stride, rows.width, codes);
        // The pair 0 0 ends a row and 0 1 ends the bitmap; the last row gets only the latter.
        codes.insert(codes.end(), {0, static_cast<std::uint8_t>(row + 1 == rows.height ? 1 : 0)});
    }
    Bytes out(four_bit.begin(), four_bit.begin() + static_cast<std::ptrdiff_t>(rows.offset));
    out.insert(out.end(), codes.begin(), codes.end());
    // File size, compression and image size sit at 2, 30 and 34, and must describe the coded data
    // instead of the original rows.
    put_le32(out, 2, static_cast<std::uint32_t>(out.size()));
    put_le32(out, 30, 2);  // RLE4
    put_le32(out, 34, static_cast<std::uint32_t>(codes.size()));
    return out;
}

Bytes cmyk_jpeg(std::uint32_t width, std::uint32_t height, const Bytes& inks, bool adobe) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be set before jpeg_create_compress, which may already report through
    // it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself; the pointer and size are final only after
    // jpeg_finish_compress, and the caller frees it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_set_colorspace(&info, JCS_CMYK);
    // Must follow jpeg_set_colorspace, which turns the marker on for CMYK and would undo this
    // choice.
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    for (int i = 0; i < info.num_components; ++i) {
        info.comp_info[i].h_samp_factor = 1;
        info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    Bytes row(std::size_t{width} * 4);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own. With
    // the marker, ink 0 is stored as 255.
    while (info.next_scanline < height) {
        const std::uint8_t* in = inks.data() + std::size_t{info.next_scanline} * row.size();
        std::transform(in, in + row.size(), row.begin(),
                       [&](std::uint8_t ink) { return adobe ? static_cast<std::uint8_t>(255 - ink) : ink; });
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

}  // namespace tessaron::tmpl::testing
