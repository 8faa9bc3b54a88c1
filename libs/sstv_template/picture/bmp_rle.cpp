/*
 * Expands run-length codes into a plane of palette indices. decode_run_lengths reads the codes two
 * bytes at a time and checks the input's bounds, while IndexWriter keeps the current position and
 * checks the output's. Neither reports an error: a cut code ends decoding and leaves the pixels
 * written so far.
 */
#include "sstv_template/picture/bmp_rle.hpp"

namespace tessaron::tmpl::codec {
namespace {

constexpr std::uint8_t END_OF_LINE = 0;
constexpr std::uint8_t END_OF_PICTURE = 1;
constexpr std::uint8_t JUMP = 2;

// Position in the plane, which must hold width times height indices. The position may run past a
// row's end or the last row; `put` then writes nothing.
class IndexWriter {
  public:
    IndexWriter(ImageDimensions size, std::span<std::uint8_t> indices) : m_size(size), m_indices(indices) {}

    bool finished() const { return m_row >= m_size.height; }
    void next_line() {
        m_x = 0;
        ++m_row;
    }
    void jump(std::uint8_t right, std::uint8_t up) {
        m_x += right;
        m_row += up;
    }
    void put(std::uint8_t index) {
        if (m_x < m_size.width && m_row < m_size.height) {
            m_indices[m_row * m_size.width + m_x] = index;
        }
        // Advances even when nothing was written, so an overlong run stays in its row instead of
        // wrapping into the next.
        ++m_x;
    }

  private:
    ImageDimensions m_size;
    std::span<std::uint8_t> m_indices;
    std::uint64_t m_x = 0;
    std::uint64_t m_row = 0;
};

// The index of pixel `k` of a run whose bytes start at `bytes`: a whole byte each, or the high
// nibble then the low one.
std::uint8_t run_index(const std::uint8_t* bytes, std::size_t k, unsigned bits) {
    if (bits == 8) {
        return bytes[k];
    }
    const std::uint8_t byte = bytes[k / 2];
    return k % 2 == 0 ? static_cast<std::uint8_t>(byte >> 4) : static_cast<std::uint8_t>(byte & 0x0F);
}

}  // namespace

void decode_run_lengths(std::span<const std::uint8_t> data, unsigned bits, ImageDimensions size,
                        std::span<std::uint8_t> indices) {
    IndexWriter out(size, indices);
    std::size_t at = 0;
    // `at` never exceeds the data's size, so the subtraction cannot wrap.
    while (data.size() - at >= 2 && !out.finished()) {
        const std::uint8_t count = data[at];
        const std::uint8_t code = data[at + 1];
        at += 2;
        if (count > 0) {
            // A run repeats one index, or two nibbles in turn.
            const auto first = static_cast<std::uint8_t>(bits == 8 ? code : code >> 4);
            const auto second = static_cast<std::uint8_t>(bits == 8 ? code : code & 0x0F);
            for (std::size_t k = 0; k < count; ++k) {
                out.put(k % 2 == 0 ? first : second);
            }
        } else if (code == END_OF_LINE) {
            out.next_line();
        } else if (code == END_OF_PICTURE) {
            return;
        } else if (code == JUMP) {
            if (data.size() - at < 2) {
                return;
            }
            out.jump(data[at], data[at + 1]);
            at += 2;
        } else {
            // A literal run of `code` indices, padded to an even number of bytes.
            const std::size_t length = bits == 8 ? code : (code + 1u) / 2;
            // A literal that is cut short is dropped whole, not drawn in part.
            if (data.size() - at < length) {
                return;
            }
            for (std::size_t k = 0; k < code; ++k) {
                out.put(run_index(data.data() + at, k, bits));
            }
            // Skips the padding: at 4 bits, 5 indices take 3 bytes and one of padding.
            at += length + length % 2;
            // The padding byte may be absent at the data's end, which would put `at` one past it
            // and break the loop's subtraction.
            at = at < data.size() ? at : data.size();
        }
    }
}

}  // namespace tessaron::tmpl::codec
