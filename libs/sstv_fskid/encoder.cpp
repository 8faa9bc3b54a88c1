/*
 * Builds the symbol list of a frame and plays it back as tones with their durations.
 * encode_fskid_frame fills the frame through SymbolWriter; next_tone then walks it by position,
 * while tone_at works out a single tone from its step without changing the frame. Durations are
 * whole picoseconds, so their sum is exact.
 */
#include "sstv_fskid/encoder.hpp"

#include <string_view>

namespace tessaron::fskid {
namespace {

constexpr std::uint64_t PS_PER_MS = 1'000'000'000;
constexpr std::uint64_t LEAD_PS = 100 * PS_PER_MS;
constexpr std::uint64_t BIT_PS = 22 * PS_PER_MS;
constexpr std::uint8_t START_SYMBOL = 0x2A;
constexpr std::uint8_t END_SYMBOL = 0x01;
constexpr std::uint8_t NUMBER_SYMBOL = 0x02;
constexpr std::uint8_t SIX_BITS = 0x3F;

// Writes through a reference, so the frame must outlive it and have room for each symbol appended.
class SymbolWriter {
  public:
    explicit SymbolWriter(FskIdFrame& frame) : m_frame(frame) {}

    void append(std::uint8_t symbol) { m_frame.symbols[m_frame.count++] = symbol & SIX_BITS; }

    // Each byte minus 0x20, then the end symbol and the XOR of the text symbols.
    void append_text(std::string_view text) {
        std::uint8_t check = 0;
        for (char c : text) {
            const auto symbol = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) - 0x20);
            append(symbol);
            check ^= symbol;
        }
        append(END_SYMBOL);
        append(check);
    }

  private:
    FskIdFrame& m_frame;
};

// The value of an extension sent in numeric form: three digits for 0 to 999, or any run of three or
// more digits whose value lies in 1,000 to 4,095.
std::optional<std::uint32_t> numeric_value(std::string_view text) {
    if (text.size() < 3) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');  // at most nine digits
    }
    // Digits of another length with a small value stay text: 0007 sent as a number would come back
    // as 007.
    if (value > 4095 || (text.size() != 3 && value < 1000)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

FskTone FskIdFrame::tone_at(std::uint16_t step) const {
    if (step == 0 || step + 1 == tone_count()) {
        return {FSKID_SPACE_HZ, LEAD_PS};
    }
    if (step == 1) {
        return {FSKID_MARK_HZ, BIT_PS};
    }
    // Steps 0 and 1 are the lead and the start element, so step 9 is bit index 7: bit 1 of
    // symbols[1], least significant first.
    const unsigned bit_index = step - 2u;
    const bool bit = (unsigned{symbols[bit_index / 6]} >> (bit_index % 6)) & 1u;
    return {bit ? FSKID_MARK_HZ : FSKID_SPACE_HZ, BIT_PS};
}

std::optional<FskTone> FskIdFrame::next_tone() {
    if (position >= tone_count()) {
        return std::nullopt;
    }
    return tone_at(position++);
}

std::uint64_t FskIdFrame::duration_ps() const {
    // Nine symbols take 200 + 22 + 1,188 = 1,410 ms.
    return 2 * LEAD_PS + BIT_PS + 6 * BIT_PS * count;
}

FskIdFrame encode_fskid_frame(const FskIdValue& value, const std::optional<FskIdExtension>& extension) {
    FskIdFrame frame;
    SymbolWriter writer(frame);
    writer.append(START_SYMBOL);
    writer.append_text(value.text());
    if (!extension) {
        return frame;
    }
    if (const auto number = numeric_value(extension->text())) {
        const auto high = static_cast<std::uint8_t>(*number >> 6);
        const auto low = static_cast<std::uint8_t>(*number & SIX_BITS);
        // 1234 splits into 0x13 and 0x12 with the check 0x03. No end symbol follows, since the
        // decoder counts two number symbols.
        writer.append(NUMBER_SYMBOL);
        writer.append(high);
        writer.append(low);
        writer.append(high ^ low ^ NUMBER_SYMBOL);
    } else {
        writer.append_text(extension->text());
    }
    return frame;
}

}  // namespace tessaron::fskid
