#include "base/utf8_lossy.hpp"

#include <cstdint>

namespace tessaron::base {
namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// The byte range a continuation byte may take at position 1 of a sequence led by `lead`
// (Unicode table 3-7); the later continuation bytes always take 0x80..0xBF.
struct SecondByteRange {
    std::uint8_t low;
    std::uint8_t high;
};

SecondByteRange second_byte_range(std::uint8_t lead) {
    switch (lead) {
        case 0xE0:
            return {0xA0, 0xBF};
        case 0xED:
            return {0x80, 0x9F};
        case 0xF0:
            return {0x90, 0xBF};
        case 0xF4:
            return {0x80, 0x8F};
        default:
            return {0x80, 0xBF};
    }
}

std::size_t sequence_length(std::uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The sequence at the front of `bytes`: whether it is well formed, and its length, or on failure
// the length of the maximal subpart that one U+FFFD replaces (at least 1).
struct FrontSequence {
    bool valid;
    std::size_t length;
};

FrontSequence front_sequence(std::string_view bytes) {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    const std::size_t length = sequence_length(lead);
    if (length == 0) {
        return {false, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            return {false, i};
        }
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        const SecondByteRange range = i == 1 ? second_byte_range(lead) : SecondByteRange{0x80, 0xBF};
        if (byte < range.low || byte > range.high) {
            return {false, i};
        }
    }
    return {true, length};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const FrontSequence sequence = front_sequence(bytes);
        text.append(sequence.valid ? bytes.substr(0, sequence.length) : REPLACEMENT_CHARACTER);
        bytes.remove_prefix(sequence.length);
    }
    return text;
}

}  // namespace tessaron::base
