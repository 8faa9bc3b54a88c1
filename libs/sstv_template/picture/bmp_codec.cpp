// BMP through our own reader, for every form the common tools write: the OS/2 core header and
// the Windows headers up to version 5; palette pictures of 1, 2, 4 and 8 bits, uncompressed or
// run-length coded (RLE4, RLE8); 16- and 32-bit pixels with bit fields; 24-bit pixels; rows
// stored bottom-up or top-down.
#include <fmt/format.h>

#include <array>
#include <bit>
#include <climits>
#include <optional>

#include "sstv_template/picture/bmp_rle.hpp"
#include "sstv_template/picture/format_codecs.hpp"

namespace tessaron::tmpl::codec {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Header sizes as the file itself gives them at offset 14. CORE_HEADER selects 16-bit size fields
// and 3-byte palette entries, INFO_HEADER is the least size accepted otherwise, and OS2_HEADER
// rules out bit fields.
constexpr std::uint32_t CORE_HEADER = 12;
constexpr std::uint32_t INFO_HEADER = 40;
constexpr std::uint32_t OS2_HEADER = 64;

// Unscoped over std::uint32_t, so the header's raw number can be kept and compared without a cast;
// read_layout rejects values that are not listed.
enum Compression : std::uint32_t { RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, ALPHA_BITFIELDS = 6 };

// Returns the bare unexpected, which converts to the expected of whichever value type the caller
// returns.
std::unexpected<ImageCodecError> bmp_error(std::string_view reason) {
    return std::unexpected(ImageCodecError{fmt::format("BMP: {}", reason)});
}

// Little-endian fields at fixed offsets; none past the end of the bytes.
class Fields {
  public:
    // Keeps a view only, so the bytes must outlive this object.
    explicit Fields(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::optional<std::uint32_t> u16(std::uint64_t offset) const { return number(offset, 2); }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const { return number(offset, 4); }

  private:
    std::optional<std::uint32_t> number(std::uint64_t offset, int size) const {
        // The offset is compared first so that the subtraction cannot wrap.
        if (offset > m_bytes.size() || m_bytes.size() - offset < static_cast<std::uint64_t>(size)) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        // Goes from the last byte to the first, so bytes 0x10 0x02 give 0x0210.
        for (int i = size; i-- > 0;) {
            value = (value << 8) | m_bytes[static_cast<std::size_t>(offset) + static_cast<std::size_t>(i)];
        }
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
};

// One channel's bits in a 16- or 32-bit pixel, widened to 8 bits.
class ChannelMask {
  public:
    ChannelMask() = default;
    // A zero mask gets shift 0, since countr_zero would give 32 and shifting a 32-bit number that
    // far is undefined.
    explicit ChannelMask(std::uint32_t mask)
        : m_mask(mask),
          m_shift(mask == 0 ? 0 : std::countr_zero(mask)),
          m_largest(mask == 0 ? 0 : mask >> m_shift) {}

    bool present() const { return m_mask != 0; }
    std::uint8_t byte(std::uint32_t pixel) const {
        // 64 bits wide because a mask may cover up to 32 bits, and such a value times 255 no
        // longer fits in 32.
        const std::uint64_t value = (pixel & m_mask) >> m_shift;
        // Scales with rounding to the nearest: for a 5-bit channel, 31 gives 255 and 16 gives
        // (4080 + 15) / 31 = 132. An absent channel gives 0.
        return static_cast<std::uint8_t>(m_largest == 0 ? 0 : (value * 255 + m_largest / 2) / m_largest);
    }

  private:
    std::uint32_t m_mask = 0;
    // Must stay declared before m_largest, whose initializer uses the shift.
    int m_shift = 0;
    std::uint64_t m_largest = 0;
};

// What read_layout learns from the headers. `masks` are set for 16 and 32 bits only and `palette`
// for up to 8 bits only; 24-bit pixels use neither. The height's sign is split off into
// `top_down`, and `pixel_offset` is not yet checked against the file's size.
struct BmpLayout {
    ImageDimensions size;
    bool top_down = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = RGB;
    std::array<ChannelMask, 4> masks;  // red, green, blue, alpha
    std::vector<Rgba> palette;
    std::uint64_t pixel_offset = 0;
};

[[nodiscard]] std::expected<std::array<std::uint32_t, 4>, ImageCodecError> read_masks(
    const Fields& fields, std::uint32_t info_size, std::uint32_t compression, std::uint32_t bits) {
    if (compression == RGB) {
        // Without bit fields a 32-bit pixel's top byte may carry alpha.
        return bits == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                          : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    }
    // The masks follow a 40-byte header, or are its version 2 to 5 successor's own fields.
    const std::size_t count = compression == ALPHA_BITFIELDS || info_size >= 56 ? 4 : 3;
    // Entries not read stay 0, which ChannelMask reports as a channel that is not present.
    std::array<std::uint32_t, 4> masks{};
    for (std::size_t i = 0; i < count; ++i) {
        // 54 is the 14-byte file header plus 40, so one offset serves both masks that follow a
        // 40-byte header and masks that are fields of a longer one.
        const auto mask = fields.u32(54 + 4 * i);
        if (!mask) {
            return bmp_error("the header ends early");
        }
        masks[i] = *mask;
    }
    return masks;
}

[[nodiscard]] std::expected<std::vector<Rgba>, ImageCodecError> read_palette(
    std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint32_t entry_size, std::uint32_t bits,
    std::uint32_t used) {
    // At most 256, since palettes are read only for pixels of up to 8 bits.
    const std::uint32_t largest = 1u << bits;
    // A count of 0 means a full palette, and larger counts are cut: at 8 bits both 0 and 300 give
    // 256. The result is at least 1, which palette_colour relies on.
    const std::uint32_t count = used == 0 || used > largest ? largest : used;
    // Dividing the remaining bytes by the entry size checks the whole table before the loop reads
    // through a raw pointer.
    if (offset > bytes.size() || (bytes.size() - offset) / entry_size < count) {
        return bmp_error("the palette ends early");
    }
    std::vector<Rgba> palette;
    palette.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes.data() + offset + std::uint64_t{i} * entry_size;
        // Entries are stored blue, green, red. A fourth byte, where there is one, is ignored and
        // the colour is opaque.
        palette.push_back({entry[2], entry[1], entry[0], 255});
    }
    return palette;
}

// Reads every header field as an optional and tests them together, so a cut header fails before
// any value is used. A layout it returns has both sides above 0, a supported pair of bits and
// compression, and a palette or masks where the pixels need them.
[[nodiscard]] std::expected<BmpLayout, ImageCodecError> read_layout(std::span<const std::uint8_t> bytes) {
    const Fields fields(bytes);
    const auto offset = fields.u32(10);
    const auto info_size = fields.u32(14);
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M' || !offset || !info_size) {
        return bmp_error("the header is not valid");
    }
    BmpLayout layout;
    layout.pixel_offset = *offset;
    const bool core = *info_size == CORE_HEADER;
    if (!core && *info_size < INFO_HEADER) {
        return bmp_error("the header is not valid");
    }
    // The core header packs width, height and bits into 16-bit fields at 18, 20 and 24; the longer
    // ones hold 32-bit sides at 18 and 22, which moves the bit count to 28.
    const auto width = core ? fields.u16(18) : fields.u32(18);
    const auto height = core ? fields.u16(20) : fields.u32(22);
    const auto bits = core ? fields.u16(24) : fields.u16(28);
    const auto compression = core ? std::optional<std::uint32_t>(RGB) : fields.u32(30);
    const auto used = core ? std::optional<std::uint32_t>(0) : fields.u32(46);
    if (!width || !height || !bits || !compression || !used) {
        return bmp_error("the header ends early");
    }
    const auto signed_width = static_cast<std::int32_t>(*width);
    const auto signed_height = static_cast<std::int32_t>(*height);
    // INT32_MIN is refused because its negation below would overflow. Core sizes come from 16
    // bits, so they are never negative here and such pictures are always bottom-up.
    if (signed_width <= 0 || signed_height == 0 || signed_height == INT32_MIN) {
        return bmp_error("the header gives no picture size");
    }
    layout.size = {static_cast<std::uint32_t>(signed_width),
                   static_cast<std::uint32_t>(signed_height < 0 ? -signed_height : signed_height)};
    layout.top_down = signed_height < 0;
    layout.bits = *bits;
    layout.compression = *compression;

    const bool palette_bits = layout.bits == 1 || layout.bits == 2 || layout.bits == 4 || layout.bits == 8;
    const bool field_bits = layout.bits == 16 || layout.bits == 32;
    if (!palette_bits && !field_bits && layout.bits != 24) {
        return bmp_error(fmt::format("{}-bit pixels are not supported", layout.bits));
    }
    // OS/2's 64-byte header gives compressions 3 and 4 other meanings (Huffman, RLE24).
    const bool known = layout.compression == RGB || (layout.compression == RLE8 && layout.bits == 8) ||
                       (layout.compression == RLE4 && layout.bits == 4) ||
                       ((layout.compression == BITFIELDS || layout.compression == ALPHA_BITFIELDS) &&
                        field_bits && *info_size != OS2_HEADER);
    if (!known) {
        return bmp_error(
            fmt::format("compression {} of {}-bit pixels is not supported", layout.compression, layout.bits));
    }
    // The 14-byte file header comes before the info header, so a core palette starts at 26 and one
    // after a 40-byte header at 54. The sum is 64-bit because the size field may hold any 32-bit
    // number.
    std::uint64_t after_header = 14 + std::uint64_t{*info_size};
    if (field_bits) {
        const auto masks = read_masks(fields, *info_size, layout.compression, layout.bits);
        if (!masks) {
            return std::unexpected(masks.error());
        }
        for (std::size_t i = 0; i < 4; ++i) {
            layout.masks[i] = ChannelMask((*masks)[i]);
        }
        if (*info_size == INFO_HEADER && layout.compression != RGB) {
            after_header += layout.compression == ALPHA_BITFIELDS ? 16 : 12;
        }
    }
    if (palette_bits) {
        auto palette = read_palette(bytes, after_header, core ? 3 : 4, layout.bits, *used);
        if (!palette) {
            return std::unexpected(palette.error());
        }
        layout.palette = std::move(*palette);
    }
    return layout;
}

// Bytes from one stored row to the next, padded to a multiple of 4: 3 pixels of 24 bits are 72
// bits, (72 + 31) / 32 * 4 = 12 bytes. Widening first keeps the product from overflowing.
std::uint64_t row_stride(const BmpLayout& layout) {
    return (std::uint64_t{layout.size.width} * layout.bits + 31) / 32 * 4;
}

// A 16- or 32-bit pixel as one number.
std::uint32_t field_value(const BmpLayout& layout, const std::uint8_t* pixel) {
    std::uint32_t value = std::uint32_t{pixel[0]} | (std::uint32_t{pixel[1]} << 8);
    if (layout.bits == 32) {
        value |= (std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[3]} << 24);
    }
    return value;
}

// Many writers leave the alpha bits of every pixel 0 in a picture that is meant to be opaque, so
// alpha counts only when some pixel's alpha is not 0.
bool alpha_from_pixels(const BmpLayout& layout, std::span<const std::uint8_t> pixels) {
    // Reads with no bounds check, so bmp_decode must first have found all rows present.
    const std::uint64_t stride = row_stride(layout);
    for (std::uint64_t row = 0; row < layout.size.height; ++row) {
        for (std::uint64_t x = 0; x < layout.size.width; ++x) {
            if (layout.masks[3].byte(
                    field_value(layout, pixels.data() + row * stride + x * (layout.bits / 8))) != 0) {
                return true;
            }
        }
    }
    return false;
}

// Where stored row `row` lies in the picture.
std::uint64_t picture_row(const BmpLayout& layout, std::uint64_t row) {
    // In a bottom-up picture of 480 rows, stored row 0 is picture row 479.
    return layout.top_down ? row : layout.size.height - 1 - row;
}

// `index` counts pixels, not bytes. With 3 channels the alpha is dropped without blending.
void put(DecodedImage& image, std::uint64_t index, Rgba colour) {
    std::uint8_t* out = image.pixels.data() + index * image.channels;
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    if (image.channels == 4) {
        out[3] = colour[3];
    }
}

Rgba palette_colour(const BmpLayout& layout, std::uint32_t index) {
    // An index past the palette takes its first colour.
    return layout.palette[index < layout.palette.size() ? index : 0];
}

Rgba field_colour(const BmpLayout& layout, const std::uint8_t* pixel, bool alpha) {
    // 24-bit pixels have no masks in the layout, so their blue, green, red bytes are taken
    // directly.
    if (layout.bits == 24) {
        return {pixel[2], pixel[1], pixel[0], 255};
    }
    const std::uint32_t value = field_value(layout, pixel);
    return {layout.masks[0].byte(value), layout.masks[1].byte(value), layout.masks[2].byte(value),
            alpha ? layout.masks[3].byte(value) : std::uint8_t{255}};
}

// Expects `pixels` to hold height times row_stride bytes, which bmp_decode checks beforehand.
void decode_rows(const BmpLayout& layout, std::span<const std::uint8_t> pixels, bool alpha,
                 DecodedImage& image) {
    const std::uint64_t stride = row_stride(layout);
    const std::uint64_t width = layout.size.width;
    for (std::uint64_t row = 0; row < layout.size.height; ++row) {
        const std::uint8_t* in = pixels.data() + row * stride;
        const std::uint64_t y = picture_row(layout, row);
        for (std::uint64_t x = 0; x < width; ++x) {
            Rgba colour{};
            if (layout.bits <= 8) {
                const std::uint64_t bit = x * layout.bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8
                // and shifts byte 1 by 4, while x = 3 starts at bit 12 and shifts it by 0.
                const unsigned shift = 8 - layout.bits - static_cast<unsigned>(bit % 8);
                colour = palette_colour(layout, (in[bit / 8] >> shift) & ((1u << layout.bits) - 1));
            } else {
                colour = field_colour(layout, in + x * (layout.bits / 8), alpha);
            }
            put(image, y * width + x, colour);
        }
    }
}

// Reads the layout, checks that the pixels are there, settles the channels, allocates, then
// decodes. The order matters: the alpha scan needs the size check, and the allocation needs the
// final channel count.
[[nodiscard]] std::expected<DecodedImage, ImageCodecError> bmp_decode(std::span<const std::uint8_t> bytes,
                                                                      std::uint8_t channels) {
    auto layout = read_layout(bytes);
    if (!layout) {
        return std::unexpected(layout.error());
    }
    // Must come before subspan, which is undefined for an offset past the end. An offset equal to
    // the size passes and leaves no data.
    if (layout->pixel_offset > bytes.size()) {
        return bmp_error("the file is too short for its pixels");
    }
    const std::span<const std::uint8_t> data = bytes.subspan(static_cast<std::size_t>(layout->pixel_offset));
    const bool run_length = layout->compression == RLE8 || layout->compression == RLE4;
    // Whole stored rows are counted, the last row's padding included: 3 × 2 pixels of 24 bits need
    // 24 bytes, and 23 / 12 = 1 row is too few. Coded data has no size known ahead, so
    // decode_run_lengths does its own bounds checks.
    if (!run_length && data.size() / row_stride(*layout) < layout->size.height) {
        return bmp_error("the file is too short for its pixels");
    }
    // Palette and 24-bit pictures have no alpha mask, so the scan, which needs fixed-size pixels,
    // is skipped for them and for run-length data.
    const bool alpha = layout->masks[3].present() && alpha_from_pixels(*layout, data);
    // Replaces STORED_CHANNELS, which is 0, before the memory check divides by the channel count.
    if (channels == STORED_CHANNELS) {
        channels = alpha ? 4 : 3;
    }
    const std::uint64_t pixels = std::uint64_t{layout->size.width} * layout->size.height;
    // Run-length data is decoded into a plane of palette indices first: codes may jump over pixels.
    auto image = allocate_decoded(layout->size, channels, run_length ? pixels : 0);
    if (!image) {
        return image;
    }
    if (run_length) {
        // Created only after allocate_decoded has counted its bytes against the limit. It starts
        // at 0, so pixels that no code reaches take the palette's first colour.
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(pixels), 0);
        decode_run_lengths(data, layout->compression == RLE4 ? 4 : 8, layout->size, indices);
        for (std::uint64_t row = 0; row < layout->size.height; ++row) {
            // The indices are in stored order; only here are the rows turned to picture order.
            const std::uint64_t y = picture_row(*layout, row);
            for (std::uint64_t x = 0; x < layout->size.width; ++x) {
                put(*image, y * layout->size.width + x,
                    palette_colour(*layout, indices[row * layout->size.width + x]));
            }
        }
    } else {
        decode_rows(*layout, data, alpha, *image);
    }
    return image;
}

}  // namespace

const FormatReader BMP_READER{bmp_decode};

}  // namespace tessaron::tmpl::codec
